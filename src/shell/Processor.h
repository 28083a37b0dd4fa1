#pragma once
// The audio component: buses, sample sizes, processing setup and activation, the connection to
// the controller, the saved state, and the processing call the host makes on its audio thread.
//
// Threads: process runs on the audio thread; everything else on the host's main thread, which
// VST 3 allows to save and restore state while blocks are being processed. The engine and the
// fields below marked "audio" are touched by whoever holds the EngineGuard: the audio thread
// for the length of a block (it never waits: a block that finds the guard taken plays
// silence), or the main thread for a setup, activation or a restore made while not
// processing. A restore made while processing goes through the StateHandOver, which the next
// block picks up at its start. Readers on the main thread only read published data.

#include "engine/Blocks.h"
#include "engine/Engine.h"
#include "engine/Level.h"
#include "model/ParameterCodec.h"
#include "presets/ProgramSound.h"
#include "runtime/Spectrum.h"
#include "shell/ProcessorState.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tovik {

class Processor final : public Steinberg::Vst::IComponent,
                        public Steinberg::Vst::IAudioProcessor,
                        public Steinberg::Vst::IProcessContextRequirements,
                        public Steinberg::Vst::IConnectionPoint {
  public:
    Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // FUnknown, shared by all four faces.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                            Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                              Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

  private:
    ~Processor();

    // Main thread: holds the guard for its lifetime, first applies a restore still waiting in
    // the hand-over, and publishes the sound when done.
    class EngineAccess;

    // Starts every module from silence with the chain that is current; runs on activation.
    void reseat();
    void releaseHostReferences();
    // A new chain from the current seed, chaos (chaosArgument when 0 or more), character and
    // locked slots is requested from the engine.
    void requestRegeneration(float chaosArgument);
    void primeChangeDetector();
    void applyRestoredState(const RestoredState& state);
    // Main thread: returns once every posted restore has reached the engine.
    void settleRestores();
    void sendChainMessage();
    // Whoever holds the guard: makes the sound getState saves visible to the main thread.
    void publishSound();
    SoundSnapshot currentSound() const;

    // The processing loop (audio thread).
    Steinberg::tresult processBlocks(Steinberg::Vst::ProcessData& data);
    // The audio part of a block: buses, chunks, the chain and the mix.
    Steinberg::tresult processAudio(Steinberg::Vst::ProcessData& data);
    // The host's tempo and position (any of it may be missing) for the synced modules.
    void readTransport(const Steinberg::Vst::ProcessContext* context);
    void applyParameterChanges(Steinberg::Vst::IParameterChanges& changes);
    void applyParameter(Steinberg::int32 id, float value);
    void reportOutputParameters(Steinberg::Vst::IParameterChanges& changes);
    template <typename Sample> void processChunks(Steinberg::Vst::ProcessData& data);
    void setMuteMask(Steinberg::int32 mask);

    // Morph (ProcessorMorph.cpp). RANDOM, and the draw note, draw the sound while MORPH is at 0
    // and a new target above it.
    void drawSound();
    // Before a new sound replaces the one playing while MORPH is at 0: the playing one becomes
    // the target, so that MORPH leads back to it. Once per replacement, whatever asks first.
    void keepSoundAsTarget();
    void drawMorphTarget();
    void applyMorphTarget(const MorphTarget& target, bool atOnce);
    // A target from the controller: kept (its default) or chosen, which puts MORPH in use.
    void takeMorphTarget(const MorphTarget& target, bool kept, bool atOnce);
    void useMorph();
    // Main thread: a target the controller chose (the browser, SWAP), for the next block.
    void postMorphTarget(const MorphTarget& target, bool kept);
    void takePostedMorphTarget();
    // Main thread: the controller's message naming a target.
    Steinberg::tresult takeMorphTargetMessage(Steinberg::Vst::IAttributeList& attributes);

    // Programs (ProcessorPrograms.cpp): the presets a program change selects, factory presets
    // first, then the controller's user presets. The main thread builds a new table whenever the
    // user list changes; the audio thread announces the table it reads (programsInUse) and the
    // main thread frees only tables that are neither current nor announced.
    struct ProgramTable {
        std::vector<ProgramSound> sounds;
    };
    // Main thread.
    void installPrograms(const std::vector<ProgramSound>& userSounds);
    // Audio thread: plays the program a normalized program-change value selects, exactly as the
    // controller's edits of that preset would.
    void applyProgram(float value);

    // Note triggers from the event input (NoteTriggers.cpp, audio thread). The block's note-ons
    // that trigger are gathered first, in frame order; the engine then runs up to each one's
    // frame, the draw is requested there, and the rest of the chunk follows.
    void gatherTriggers(Steinberg::Vst::IEventList* events, Steinberg::int32 frames);
    // The engine over frames start .. start + n - 1 of the block, held in left and right.
    void runEngine(float* left, float* right, Steinberg::int32 start, Steinberg::int32 n);
    // Triggers the audio did not reach (no frames, no input, bypass) act at the block's end.
    void fireRemainingTriggers();
    void fireTrigger(Steinberg::int32 note);

    std::atomic<Steinberg::int32> refCount{1};
    Steinberg::Vst::IHostApplication* hostApplication = nullptr;
    Steinberg::Vst::IConnectionPoint* peer = nullptr;
    Steinberg::Vst::ProcessSetup setup{};
    Steinberg::Vst::SpeakerArrangement inputArrangement = Steinberg::Vst::SpeakerArr::kStereo;
    Steinberg::Vst::SpeakerArrangement outputArrangement = Steinberg::Vst::SpeakerArr::kStereo;
    bool active = false;
    std::atomic<bool> processing{false};
    bool prepared = false; // audio
    bool bypass = false;   // audio
    std::vector<float> left;
    std::vector<float> right;
    // The tamed input of a chunk, mixed back in after the chain.
    std::vector<float> dryLeft;
    std::vector<float> dryRight;
    Engine engine; // audio
    // Audio, all of them.
    uint32_t seed = 0;
    Smoother mixSmoother;
    bool armed = false;
    float chaos = 0.5f;
    float mix = 1.0f;
    Steinberg::int32 character = 1;
    Steinberg::int32 lockMask = 0;
    Steinberg::int32 muteMask = 0;
    ExtraSettings extras{};
    Level level;
    Chain restoredChain{};
    bool restoredChainValid = false;
    SpectrumAnalyser spectrum;
    struct Detector {
        bool seen = false;
        float last = 0.0f;
    };
    Detector changeDetector[kTrackedParamCount];
    uint32_t lastPublishedSeed = 0;
    // Audio: the sound the last requested generation names (its chain is the engine's).
    uint32_t drawnSeed = 0;
    int32_t drawnCharacter = 1;
    float drawnChaos = 0.5f;
    uint32_t reportedTargetSeed = 0; // audio: the target seed the host last heard of
    // Audio: the target the engine holds. A project saves it (in extras.target) only once MORPH
    // is in use (moved off 0, a target drawn or chosen), so that projects that never use it save
    // the bytes they always did.
    MorphTarget morphTarget{};
    bool morphUsed = false;
    struct PostedTarget {
        MorphTarget target;
        uint32_t kept = 0;
    };
    SeqLocked<PostedTarget> postedTarget;
    std::atomic<uint32_t> targetPosts{0};
    uint32_t targetPostsTaken = 0; // audio
    struct NoteTrigger {
        Steinberg::int32 frame = 0;
        Steinberg::int32 note = 0;
    };
    // More triggers in one block than this are dropped: nobody plays 64 pads within a block.
    static constexpr int kMaxTriggers = 64;
    NoteTrigger triggers[kMaxTriggers]{};
    int triggerCount = 0;         // audio
    int nextTrigger = 0;          // audio
    bool reportCharacter = false; // audio: a note changed the character; the host hears of it
    uint32_t lastSentPublishCount = 0;
    bool engineReady = false;

    std::vector<std::unique_ptr<ProgramTable>> programTables; // main thread owns them all
    std::atomic<ProgramTable*> programs{nullptr};
    std::atomic<ProgramTable*> programsInUse{nullptr};
    bool programValueSeen = false; // audio
    float lastProgramValue = 0.0f; // audio

    // Crossings between the threads.
    EngineGuard guard;
    StateHandOver handOver;
    RestoredState incoming{};                 // audio: the restore taken this block
    std::atomic<uint32_t> restoresPosted{0};  // main thread counts posted restores
    std::atomic<uint32_t> restoresApplied{0}; // ticket of the last restore that reached the engine
    std::atomic<bool> primeRequested{false};  // connect asks the next block to prime the detector
    SeqLocked<SoundSnapshot> publishedSound;
    SoundSnapshot lastSound{};                    // audio: what publishedSound holds
    uint32_t lastSoundPublishCount = 0xFFFFFFFFu; // audio: engine publish count behind lastSound
};

// Smoother stepped once per processed block rather than per frame: the coefficient covers a
// whole block of blockSize frames (44100 Hz and 512 frames stand in for unset values).
void initBlockSmoother(Smoother& smoother, double timeMs, double sampleRate, Steinberg::int32 blockSize,
                       float value);

} // namespace tovik
