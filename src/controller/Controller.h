#pragma once
// The edit controller: the host's view of the parameters and of the preset list, the connection
// to the processor, and the model (chain, seed, character) behind the session face the editor
// reads and changes it through.

#include "model/Chain.h"
#include "model/ParameterCodec.h"
#include "presets/PresetLibrary.h"
#include "session/Sound.h"
#include "session/SoundSession.h"
#include "session/StateCodec.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

using UndoStack = std::array<Sound, kUndoSteps>;

class Controller;

// Makes the editor view for createView("editor") over the controller's session face; the view finds
// the host's run loop through the host context when its frame offers none. The plug-in module
// sets it because it links the editor; without it (tests and tools that link only the controller)
// there is no view.
using EditorViewFactory = Steinberg::IPlugView* (*)(SoundSession& session, Steinberg::FUnknown* hostContext);
inline EditorViewFactory editorViewFactory = nullptr;

class Controller final : public Steinberg::Vst::IEditController,
                         public Steinberg::Vst::IEditController2,
                         public Steinberg::Vst::IConnectionPoint,
                         public Steinberg::Vst::IUnitInfo,
                         public Steinberg::Vst::IMidiMapping,
                         public SoundSession {
  public:
    Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // FUnknown, shared by all four faces.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    normalizedParamToPlain(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API
    plainParamToNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp(Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                              Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // IUnitInfo (Programs.cpp): one root unit holding one program list, the presets in the
    // editor's order.
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex,
                                              Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                     Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId,
                                                 Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId,
                                                 Steinberg::int32 programIndex,
                                                 Steinberg::Vst::CString attributeId,
                                                 Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId,
                                                      Steinberg::int32 programIndex,
                                                      Steinberg::int16 midiPitch,
                                                      Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type,
                                               Steinberg::Vst::BusDirection dir, Steinberg::int32 busIndex,
                                               Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId,
                                                     Steinberg::int32 programIndex,
                                                     Steinberg::IBStream* data) override;

    // ---- Model operations (user-interface thread; those marked override are the editor's intents) ----

    void resetModel();
    // Stores a clamped value and reports it to the host as one edit.
    void setParameter(int32_t id, double value);
    // setParameter, and the controller's chain follows slot fields at once.
    void editParameter(int32_t id, double value) override;
    // A drag of one parameter: the host hears beginEdit here, only performEdit for each edit of
    // that id until endGesture, then endEdit, so its automation records one continuous gesture.
    // Beginning another gesture ends the open one first.
    void beginGesture(int32_t id) override;
    void endGesture() override;
    int32_t gestureParameter() const { return gestureId; }
    // Slot 0..5; index 0 sets the module type, 1..5 the values P1..P5.
    void applySlotParameter(int slot, int index, float value);
    void newRandomSound(int32_t newCharacter) override;
    void rerollSound() override;
    // Lock, mute and bypass fields of a Sound passed here are ignored; applySound uses them.
    void applyPreset(const Preset& preset) override;
    void applySound(const Sound& sound);
    Sound snapshotSound() const;
    Preset makePresetFromCurrent(const std::string& name) const;
    // Adds or replaces the user preset of that name and rewrites the user file, keeping what
    // other instances have saved to it meanwhile. A factory preset's name is never taken: the
    // preset is saved under the next free one ("... 2"). Returns the index in the user list,
    // -1 when nothing was saved.
    int saveUserPreset(const std::string& name) override;
    // Gives user preset index a new name (a free one when a factory or another user preset
    // holds it) and rewrites the user file as saving does. Returns its index in the user list
    // afterwards, -1 when it is no longer there.
    int renameUserPreset(int index, const std::string& name) override;
    // Removes user preset index (0-based within the user list) and rewrites the user file, as
    // saving does.
    bool deleteUserPreset(int index) override;
    // Factory presets, then user presets: the editor's browse order and the host's program list.
    int programCount() const;
    // Null outside 0..programCount()-1.
    const Preset* programAt(int index) const override;
    // The program a normalized value of the program parameter selects (index / (count - 1)).
    int programFromValue(double value) const;
    double valueOfProgram(int index) const;
    // Applies the preset the program parameter now selects, as the preset bar applies one.
    void applyProgram(int index);
    void toggleSlotLock(int slot) override;
    void markDirty();
    // The lock mask that params[43] stands for, 0..63.
    uint32_t lockMask() const override;
    // Bit i set when slot i's mute parameter is on.
    uint32_t muteMask() const override;

    // Chain maintenance.
    void regenerateChain(uint32_t seed, float chaos, int32_t generationCharacter);
    void refreshChainFromParameters();
    void syncSlotParameters();

    // ---- Sound history, auditioning, favourites and variations (History.cpp) ----

    void pushUndo();
    void addToHistory(const Sound& sound);
    void restoreUndo(int index);
    void undo() override;
    void redo() override;
    bool canUndo() const override;
    bool canRedo() const override;
    bool auditionSound(uint32_t id) override;
    bool toggleFavourite(uint32_t id) override;
    void setEvolveAmount(double amount) override;
    // seed 0 draws a fresh one. True when the sound changed.
    bool evolve(EvolveKind kind, uint32_t seed = 0) override;
    // The entry at position 0..size-1 (oldest first), nullptr outside.
    const HistoryEntry* historyEntryAt(int position) const override;
    // The history section of the controller state. Reading takes the section whole or leaves
    // everything as it was (false); writing stops at the first write the stream refuses.
    bool readHistorySection(Steinberg::IBStream* stream);
    void writeHistorySection(Steinberg::IBStream* stream);
    // A section that read whole becomes the history; the current sound its only undo step.
    void takeHistorySection(HistorySection&& section);

    // ---- The rest of the session face (SessionFace.cpp) ----

    void retainSession() override { addRef(); }
    void releaseSession() override { release(); }
    double parameter(int32_t id) const override { return id >= 0 && id < kParameterCount ? params[id] : 0.0; }
    const Chain& currentChain() const override { return chain; }
    int32_t currentCharacter() const override { return character; }
    int32_t changeCount() const override { return changeCounter; }
    int historySize() const override { return static_cast<int>(history.size()); }
    uint32_t currentEntryId() const override { return currentSoundId; }
    double currentEvolveAmount() const override { return evolveAmount; }
    const PresetLibrary& factoryPresetList() const override { return factoryPresets; }
    const PresetLibrary& userPresetList() const override { return userPresets; }
    const std::string& presetName() const override { return currentPresetName; }
    int32_t hostProgram() const override { return extras.program; }
    void update() override { refreshChainFromParameters(); }
    void pickModule(int slot, int module) override;
    void toggleSetting(int32_t id) override;
    void captureEdits() override;

    // ---- Morph (Morph.cpp) ----

    // The target the processor holds: one it was given or drew, or (until MORPH is first used)
    // the history's entry before the current one, which the processor is told of.
    const MorphTarget* morphTarget() const override;
    bool morphTo(uint32_t id) override;
    bool swapMorph() override;
    // A target seed the processor reports: a sound it drew, recorded in the history as a draw is,
    // or one the history already holds.
    void followReportedTarget();
    // The processor's target becomes target; kept: the processor's own choice, which a project
    // saves only once MORPH is in use.
    void sendMorphTarget(const MorphTarget& target, bool kept);
    // After a state of ours: the entry before the current one is the target, unless one is set.
    void offerDefaultTarget();
    // MORPH moved off 0 for the first time: the target shown becomes the processor's.
    void startUsingMorph();
    void takeTarget(const MorphTarget& target, bool inUse);
    // The target as a whole sound: the sound's mix, locks and mutes with the target's chain.
    Sound soundOfTarget(const MorphTarget& target) const;
    // Into the history beside the sound (its child), which stays the current entry.
    void recordTargetBeside(const MorphTarget& target, SoundOrigin origin);
    // The variation evolve makes of a sound's slots, in place; slots in keptSlots stay. False when
    // nothing could vary.
    bool varySound(EvolveKind kind, uint32_t seed, uint32_t keptSlots, Sound& sound) const;
    // evolve while MORPH stands nearer the target: the target varies, the sound stays.
    bool evolveTarget(EvolveKind kind, uint32_t seed);
    // Until MORPH is in use the target shown is the history's entry before the current one.
    void refreshDefaultTarget() const;
    mutable MorphTarget shownTarget{};
    bool targetInUse = false;

    // ---- Model ----

    double params[kParameterCount] = {};
    Chain chain{};
    uint32_t currentSeed = 0; // 0: no chain yet
    float lastChaos = -1.0f;  // -1 forces the next regeneration
    uint32_t localSeed = 0;
    bool localChainPending = false; // the chain is ours until the processor confirms it
    PresetLibrary factoryPresets;
    PresetLibrary userPresets;
    bool presetsLoaded = false;
    std::string currentPresetName; // empty: unsaved
    int32_t character = 1;

    UndoStack undoStack{};
    int32_t undoCount = 0;
    int32_t undoIndex = -1;
    bool restoring = false;
    std::vector<HistoryEntry> history; // oldest first
    uint32_t nextSoundId = 1;
    uint32_t currentSoundId = 0;
    uint32_t protectedSoundId = 0;
    SoundOrigin pendingOrigin = SoundOrigin::Random;
    bool suppressHistory = false;
    int32_t changeCounter = 0;
    float evolveAmount = 0.45f;
    // Settings saved after the original state fields (see StateExtension.h).
    ExtraSettings extras{};

    // True while the shown sound is only the controller's own first draw: the processor has not
    // yet said what it plays. Such a sound is never recorded in the history.
    bool soundProvisional() const { return provisional; }

  private:
    void takeUpUserPresetFile();
    // takeUpUserPresetFile, and where user preset index (0..size-1) of the list before it is in
    // the list now: by name, and among equal names by how many came before it. -1 when gone.
    int takeUpUserPresetFileFinding(int index);
    ~Controller();

    // The user list changed: the program parameter points at selectedProgram (none: -1), its
    // range and names change, and the host is told so it can read them again.
    void programListChanged(int selectedProgram);
    // The processor plays program changes the host hands it directly: it gets our user presets.
    void sendUserPrograms();
    // A message for the processor with that id, made by the host (the caller sends and releases
    // it); null without a peer or when the host makes none.
    Steinberg::Vst::IMessage* newPeerMessage(const char* id);

    void releaseHostReferences();
    // One beginEdit/performEdit/endEdit of the cached value; nothing without a handler.
    void reportEdit(int32_t id);
    // The seed that params[3] and params[4] stand for.
    uint32_t seedFromParameters() const;
    void setSeedParameters(uint32_t seed);
    // newRandomSound and rerollSound; the reroll keeps the character and reports no change of it.
    void startRandomSound(int32_t newCharacter, bool keepCharacter);
    // fromComponent: the processor's state (setComponentState) rather than our own.
    Steinberg::tresult readState(Steinberg::IBStream* state, bool fromComponent);
    void writeState(Steinberg::IBStream* state);
    // Asks the host to read every value again when the cache differs from before; the host
    // does not hear of values that change without an edit otherwise.
    void tellHostOfChanges(const double (&before)[kParameterCount]);

    // What is heard, at the precision the processor keeps it.
    struct HeardSound {
        Chain chain{};
        uint32_t seed = 0;
        float chaos = 0.0f;
        float mix = 0.0f;
        bool bypass = false;
        int32_t character = -1;
        uint32_t locks = 0;
        uint32_t mutes = 0;
        bool same(const HeardSound& other) const;
    };
    HeardSound heardSound() const;

    // The current entry takes the lock mask of sound, which differs from it in nothing else.
    void takeLocksIntoCurrentEntry(const Sound& sound);
    // The first draw of initialize; see soundProvisional.
    void drawProvisionalSound();
    // Until the user acts, the history's first entry is whatever the processor plays: a sound that
    // arrives from the host replaces it rather than adding an entry.
    void followHeardSound();
    // The user changed the sound in place: the first entry no longer follows the processor.
    void noteUserEdit();

    bool provisional = false;
    bool openingLive = false;    // the user has not acted since initialize
    uint32_t openingSoundId = 0; // the entry followHeardSound keeps up to date; 0 none
    bool quietHistory = false;   // markDirty tells the editor only

    // The sound as the last complete processor state left it. A state of our own read while that
    // sound still stands must not replace it: the processor plays what its state holds, and our
    // copy is older when the host never passed the processor's seeds on to us.
    HeardSound componentSound{};
    bool componentSoundKept = false;

    int32_t gestureId = -1; // the parameter being dragged, -1 for none
    int reportDepth = 0;    // above 0 while the host is being told of an edit

    std::atomic<Steinberg::int32> refCount{1};
    Steinberg::Vst::IComponentHandler* componentHandler = nullptr;
    Steinberg::Vst::IHostApplication* hostApplication = nullptr;
    Steinberg::Vst::IConnectionPoint* peer = nullptr;
};

} // namespace tovik
