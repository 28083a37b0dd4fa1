// The editor over a session face that is not the VST 3 controller: what it shows comes from the
// face alone, and every control arrives at the face as the intent it stands for.

#include "EditorFixture.h"

#include "editor/EditorView.h"
#include "editor/LevelControls.h"
#include "editor/Panel.h"
#include "editor/SyncControls.h"
#include "model/Catalogue.h"
#include "model/Parameters.h"
#include "session/SoundSession.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tovik;
using namespace tovik::editor;
using namespace tovik::test;
using namespace Steinberg;

namespace {

// Shows what its fields hold and writes down every intent, changing nothing.
class FakeSession final : public SoundSession {
  public:
    // Gives the face a one-slot chain of type 6, factory presets parsed from presetText(3), and
    // two history entries with ids 7 and 9, both of character 2. The panel test finds
    // moduleName(6) and "INSPIRATIONS  2" from these, and the browser cases press cards for
    // entries 9 and 7.
    FakeSession() {
        chain.count = 1;
        chain.slots[0].type = 6;
        factory.loadText(presetText(3));
        for (uint32_t id : {7u, 9u}) {
            HistoryEntry entry;
            entry.id = id;
            entry.sound.character = 2;
            history.push_back(entry);
        }
    }

    // holds rises on each retain and falls on each release, so it reads 1 while one view keeps the
    // session and 0 once every holder has let go.
    void retainSession() override { ++holds; }
    void releaseSession() override { --holds; }

    // Values come straight from the public params array, which the tests set by hand; nothing here
    // changes it.
    double parameter(int32_t id) const override { return params[id]; }
    const Chain& currentChain() const override { return chain; }
    int32_t currentCharacter() const override { return character; }
    uint32_t lockMask() const override { return locks; }
    uint32_t muteMask() const override { return 0; }
    int32_t changeCount() const override { return changes; }
    bool canUndo() const override { return undoable; }
    bool canRedo() const override { return redoable; }
    int historySize() const override { return static_cast<int>(history.size()); }
    // Only positions 0 up to historySize() - 1 give an entry; with the two entries built above, 0
    // and 1 do, and anything else gives null.
    const HistoryEntry* historyEntryAt(int position) const override {
        return position >= 0 && position < historySize() ? &history[static_cast<std::size_t>(position)]
                                                         : nullptr;
    }
    // Fixed at 9, the id of the second history entry, so the browser treats that card as the one
    // playing; pressing MORPH TO on it is expected to audition 9 rather than morph.
    uint32_t currentEntryId() const override { return 9; }
    // The panel test expects this 0.7 to appear as "AMOUNT 70%".
    double currentEvolveAmount() const override { return 0.7; }
    const PresetLibrary& factoryPresetList() const override { return factory; }
    const PresetLibrary& userPresetList() const override { return user; }
    // Factory presets come first and user presets follow. With three factory presets, index 4
    // gives user[1]; negative or past-the-end indices give null.
    const Preset* programAt(int index) const override {
        if (index >= 0 && index < factory.size()) return &factory[index];
        const int u = index - factory.size();
        return u >= 0 && u < user.size() ? &user[u] : nullptr;
    }
    const std::string& presetName() const override { return name; }
    int32_t hostProgram() const override { return -1; }
    // Counts calls, so the tests can tell how often the editor asked the face to bring itself up
    // to date.
    void update() override { ++updates; }

    // Every intent below only records its name and numbers through note and changes no state the
    // getters return.
    void newRandomSound(int32_t c) override { note("newRandomSound", c); }
    void rerollSound() override { note("rerollSound"); }
    void undo() override { note("undo"); }
    void redo() override { note("redo"); }
    void editParameter(int32_t id, double value) override { note("editParameter", id, value); }
    void beginGesture(int32_t id) override { note("beginGesture", id); }
    void endGesture() override { note("endGesture"); }
    void pickModule(int slot, int module) override { note("pickModule", slot, module); }
    void toggleSlotLock(int slot) override { note("toggleSlotLock", slot); }
    void toggleSetting(int32_t id) override { note("toggleSetting", id); }
    bool auditionSound(uint32_t id) override {
        note("auditionSound", id);
        return true;
    }
    bool toggleFavourite(uint32_t id) override {
        note("toggleFavourite", id);
        return true;
    }
    void setEvolveAmount(double amount) override { note("setEvolveAmount", amount); }
    bool evolve(EvolveKind kind, uint32_t seed) override {
        note("evolve", static_cast<int>(kind), seed);
        return true;
    }
    void captureEdits() override { note("captureEdits"); }
    // A morph target exists only while target.present is set; otherwise the panel gets null and
    // shows "NO TARGET".
    const MorphTarget* morphTarget() const override { return target.present ? &target : nullptr; }
    bool morphTo(uint32_t id) override {
        note("morphTo", static_cast<double>(id));
        return true;
    }
    // Records the intent and reports success only when a target is present.
    bool swapMorph() override {
        note("swapMorph");
        return target.present;
    }
    // Preset names are strings, which note cannot format, so the text is built here and pushed
    // directly.
    void applyPreset(const Preset& preset) override { intents.push_back("applyPreset " + preset.name); }
    // Saving and renaming report -1 after recording the intent and the name they were given.
    int saveUserPreset(const std::string& n) override {
        intents.push_back("saveUserPreset " + n);
        return -1;
    }
    int renameUserPreset(int index, const std::string& n) override {
        intents.push_back("renameUserPreset " + std::to_string(index) + " " + n);
        return -1;
    }
    bool deleteUserPreset(int index) override {
        note("deleteUserPreset", index);
        return true;
    }

    // These fields are public so a test can set what the face shows before painting and read what
    // it recorded afterwards.
    double params[kParameterCount] = {};
    Chain chain{};
    MorphTarget target{};
    int32_t character = 2;
    uint32_t locks = 0;
    int32_t changes = 0;
    bool undoable = false;
    bool redoable = false;
    std::vector<HistoryEntry> history;
    PresetLibrary factory;
    PresetLibrary user;
    std::string name;

    int holds = 0;
    int updates = 0;
    // Each recorded intent is one string: its name, then its arguments printed with %g, so 3 reads
    // "3" and 0.5 reads "0.5".
    std::vector<std::string> intents;

  private:
    // A negative argument counts as absent, so a negative value cannot be recorded. For example,
    // note("undo") gives "undo" and note("evolve", 1, 0) gives "evolve 1 0". Text longer than the
    // 96-char buffer is cut by snprintf.
    void note(const char* what, double a = -1.0, double b = -1.0) {
        char text[96];
        if (a < 0.0)
            std::snprintf(text, sizeof text, "%s", what);
        else if (b < 0.0)
            std::snprintf(text, sizeof text, "%s %g", what, a);
        else
            std::snprintf(text, sizeof text, "%s %g %g", what, a, b);
        intents.emplace_back(text);
    }
};

// Members are built in declaration order: view needs state, and input needs state, session and
// view, so that order must stay.
struct FaceFixture {
    FakeSession session;
    EditorState state;
    FakeView view{state};
    Input input{state, &session, view};

    // Clears earlier intents so the result holds only what this button-down sent. The button stays
    // down until the caller releases it.
    std::vector<std::string> press(int x, int y) {
        session.intents.clear();
        input.buttonDown(x, y);
        return session.intents;
    }
};

using Intents = std::vector<std::string>;

} // namespace

TEST(SessionFace, PanelShowsWhatTheFaceHoldsAndAsksNothingOfIt) {
    FakeSession session;
    session.name = "P1";
    session.undoable = true;
    EditorState state;
    // The snapshot is taken from the face alone, with no controller behind it.
    refreshSnapshot(state, &session);
    EXPECT_EQ(session.updates, 1) << "the snapshot brings the session up to date once, then reads it";

    RecordingCanvas canvas;
    paintPanel(canvas, state, &session);
    EXPECT_NE(canvas.find("INSPIRATIONS  2"), nullptr);
    EXPECT_NE(canvas.find("AMOUNT 70%"), nullptr);
    EXPECT_NE(canvas.find(moduleName(6)), nullptr);
    EXPECT_EQ(state.snapshot.shownPresetName, "P1");
    // The name "P1" is found at index 1 of the factory list parsed from presetText(3).
    EXPECT_EQ(state.snapshot.presetPosition, 1);
    // Enabled buttons are filled, disabled ones only outlined.
    const Rect undo{566, 874, 598, 900}, redo{606, 874, 638, 900};
    EXPECT_NE(canvas.fillOf(undo), nullptr);
    EXPECT_EQ(canvas.fillOf(redo), nullptr);

    // The flags change with no refresh in between, and the repaint still follows them. The
    // buttons' enabled state is therefore read from the session while painting, not from the
    // snapshot.
    session.undoable = false;
    session.redoable = true;
    RecordingCanvas again;
    paintPanel(again, state, &session);
    EXPECT_EQ(again.fillOf(undo), nullptr);
    EXPECT_NE(again.fillOf(redo), nullptr);

    // MORPH's row: without a target it says so; with one it names the target's chain, and the
    // slider stands where the parameter does.
    EXPECT_NE(again.find("NO TARGET"), nullptr);
    // A two-slot target chain; its summary names both modules joined by " + ".
    session.target.present = true;
    session.target.chain.count = 2;
    session.target.chain.slots[0].type = kModuleChop;
    session.target.chain.slots[1].type = kModuleReverb;
    // The morph parameter reaches the panel through the snapshot, hence the refresh before
    // painting.
    session.params[kParamMorph] = 1.0;
    refreshSnapshot(state, &session);
    RecordingCanvas morphing;
    paintPanel(morphing, state, &session);
    EXPECT_EQ(morphing.find("NO TARGET"), nullptr);
    const auto* summary =
        morphing.find(std::string(moduleName(kModuleChop)) + " + " + moduleName(kModuleReverb));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->rect, kDetailsLayout.morphTarget);
    EXPECT_FLOAT_EQ(state.snapshot.morph, 1.0f);

    // Neither refreshing nor painting may send an intent.
    EXPECT_TRUE(session.intents.empty()) << session.intents.front();
    // One update came from each of the two refreshSnapshot calls; the three paints added none.
    EXPECT_EQ(session.updates, 2) << "painting only reads";
}

TEST(SessionFace, EveryControlArrivesAsItsIntent) {
    // Top of the first slot row; the slot controls are pressed 12 px below it on the top line and
    // 40 px below it on the value bar.
    const int slotTop = 494;
    struct Case {
        const char* control;
        int x, y;
        bool browserOpen;
        Intents expected;
    };
    // Each case presses one point on a fresh fixture, with or without the browser overlay open,
    // and lists the exact intents the press must send. Character cards lie 184 px apart from x 24,
    // and evolve buttons 154 px apart. A press at the middle of the AMOUNT or MORPH slider sets
    // 0.5. Slot mute and remove arrive as plain parameter edits, and slot values and INTENSITY
    // begin a gesture before their edit.
    const Case cases[] = {
        {"RANDOM", 480, 200, false, {"rerollSound"}},
        {"character card 3", 24 + 184 * 3 + 88, 319, false, {"newRandomSound 3"}},
        {"SYNC", 720, 360, false, {"toggleSetting " + std::to_string(kParamSync)}},
        {"LEVEL", 640, 360, false, {"toggleSetting " + std::to_string(kParamLevel)}},
        {"INSPIRATIONS", 850, 360, false, {"captureEdits"}},
        {"the open overlay over INSPIRATIONS", 850, 360, true, {}},
        {"evolve WIDER", 24 + 154 + 70, 465, false, {"evolve 1 0"}},
        {"AMOUNT", 770 + 83, 466, false, {"setEvolveAmount 0.5"}},
        {"slot lock", 70, slotTop + 12, false, {"toggleSlotLock 0"}},
        {"slot mute", 850, slotTop + 12, false, {"editParameter 44 1"}},
        {"slot remove", 910, slotTop + 12, false, {"editParameter 7 0"}},
        {"slot value", 66 + 77, slotTop + 40, false, {"beginGesture 8", "editParameter 8 0.5"}},
        {"INTENSITY", 170 + 271, 426, false, {"beginGesture 1", "editParameter 1 0.5"}},
        {"preset >", 536, 887, false, {"applyPreset P0"}},
        {"UNDO", 582, 887, false, {"undo"}},
        {"REDO", 622, 887, false, {"redo"}},
        {"MORPH",
         (kDetailsLayout.morphSlider.left + kDetailsLayout.morphSlider.right) / 2,
         391,
         false,
         {"beginGesture " + std::to_string(kParamMorph),
          "editParameter " + std::to_string(kParamMorph) + " 0.5"}},
        {"SWAP", 906, 391, false, {"swapMorph"}},
        {"MORPH TO's place on the card playing (none there)", 421, 481, true, {"auditionSound 9"}},
        {"MORPH TO on the oldest card", 448 + 421, 481, true, {"morphTo 7"}},
        {"newest card", 256, 440, true, {"auditionSound 9"}},
        {"star of the oldest", 447 + 448, 436, true, {"toggleFavourite 7"}},
    };
    // A new fixture per case keeps intents, gestures and open state from leaking between cases.
    for (const Case& c : cases) {
        FaceFixture f;
        f.state.browserOpen = c.browserOpen;
        EXPECT_EQ(f.press(c.x, c.y), c.expected) << c.control;
        // Only the release's intents are checked: every release sends endGesture, even after a
        // press that began no gesture, such as RANDOM.
        f.session.intents.clear();
        f.input.buttonUp();
        EXPECT_EQ(f.session.intents, Intents{"endGesture"}) << c.control << ": the release ends any gesture";
    }
}

TEST(SessionFace, KeysMenusAndNamingReachTheFace) {
    FaceFixture f;
    f.session.intents.clear();
    // Z with the first flag set gives undo; Z with both flags set, and Y with the first flag set,
    // give redo.
    f.input.keyDown(Key::Z, true, false);
    f.input.keyDown(Key::Z, true, true);
    f.input.keyDown(Key::Y, true, false);
    EXPECT_EQ(f.session.intents, (Intents{"undo", "redo", "redo"}));

    // The module picker: the menu's choice is one intent, after the press that opened it ends.
    f.press(300, 494 + 12);
    // Pressing the module name of slot 0 opens the picker menu on the view instead of sending an
    // intent.
    ASSERT_TRUE(f.view.menu.has_value());
    f.session.intents.clear();
    // The command kCommandFirstModule + 4 becomes pickModule for slot 0 and module 4. endGesture
    // comes first because choosing ends the press that opened the menu.
    f.view.choose(kCommandFirstModule + 4);
    EXPECT_EQ(f.session.intents, (Intents{"endGesture", "pickModule 0 4"}));

    // SAVE AS offers the user list's default name; typing replaces it and Enter saves.
    f.press(690, 887);
    // SAVE AS opens name editing with the user list's default name already in the buffer.
    EXPECT_TRUE(f.state.nameEditing);
    EXPECT_EQ(f.state.nameEditBuffer, f.session.user.defaultName());
    f.session.intents.clear();
    for (char ch : std::string("Mine"))
        f.input.characterInput(static_cast<uint32_t>(ch));
    // The first typed character replaced the default text, so Enter saves exactly "Mine".
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_EQ(f.session.intents, Intents{"saveUserPreset Mine"});

    // A user preset playing: NAME renames it, DEL deletes it, both by their place in the user list.
    f.session.user.loadText(presetText(1));
    // The user list now holds one preset named "Mine". Because it is also the current preset's
    // name, NAME and DEL act on user index 0, not on its program index after the three factory
    // presets.
    f.session.user.setName(0, "Mine");
    f.session.name = "Mine";
    // NAME fills the edit buffer with the current preset's name.
    f.press(790, 887);
    EXPECT_EQ(f.state.nameEditBuffer, "Mine");
    f.session.intents.clear();
    for (char ch : std::string("Ours"))
        f.input.characterInput(static_cast<uint32_t>(ch));
    f.input.keyDown(Key::Enter, false, false);
    EXPECT_EQ(f.session.intents, Intents{"renameUserPreset 0 Ours"});
    // DEL sends its intent on the press itself, with no confirmation.
    EXPECT_EQ(f.press(893, 887), Intents{"deleteUserPreset 0"});
}

TEST(SessionFace, TheViewHoldsTheSessionAndReadsItOnEveryTick) {
    FakeSession session;
    {
        // Creating the view retains the session once; owned() adopts the new view without adding a
        // reference to it.
        IPtr<IPlugView> plugView = owned(createEditorView(session));
        EXPECT_EQ(session.holds, 1);
        auto& view = static_cast<EditorView&>(*plugView);
        EXPECT_EQ(view.session(), &session);
        const int before = session.updates;
        // Each timer tick updates the session once and sends no intent.
        view.timerTick(1000);
        EXPECT_EQ(session.updates, before + 1);
        EXPECT_TRUE(session.intents.empty());
    }
    // Leaving the scope drops the last IPtr to the view, and the view releases the session.
    EXPECT_EQ(session.holds, 0) << "the view lets go of the session when it goes";
}
