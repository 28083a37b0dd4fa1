// Saved projects and preset files written by an earlier version, loaded through the built
// bundle: they must read back to the same bytes and play the same sound.

#include "Fingerprint.h"
#include "GoldenRender.h"
#include "HistoryEntries.h"

#include "hostlib/PluginInstance.h"
#include "presets/PresetLibrary.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tovik::golden;

namespace {

// The bundle at TOVIK_BUNDLE_PATH is loaded on first use and the same module goes to every later
// caller. A load error is reported through ADD_FAILURE with its message.
const tovik::host::Module& bundle() {
    static std::unique_ptr<tovik::host::Module> module = [] {
        std::string error;
        auto m = tovik::host::Module::load(TOVIK_BUNDLE_PATH, error);
        if (!m) ADD_FAILURE() << error;
        return m;
    }();
    return *module;
}

// renders.txt is read once and the fingerprints are cached by render name; a read failure is
// flagged in whichever test first asks for them.
const FingerprintSet& goldenRenders() {
    static const FingerprintSet set = [] {
        FingerprintSet s;
        EXPECT_TRUE(readFingerprints(dataDir() + "/renders.txt", s));
        return s;
    }();
    return set;
}

// An empty result is flagged with the file name and is still returned, so the caller's own checks
// fail as well.
std::vector<char> golden(const char* name) {
    const std::vector<char> bytes = readBytes(dataDir() + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// An empty render stops the test with its error text, and so does a name missing from renders.txt.
// A non-empty string from compare means a mismatch and is printed with the name.
void expectSound(const std::string& name, const Stereo& out, const std::string& error) {
    ASSERT_FALSE(out.left.empty()) << name << ": " << error;
    const auto it = goldenRenders().find(name);
    ASSERT_NE(it, goldenRenders().end()) << "no golden render named " << name;
    EXPECT_EQ(compare(it->second, fingerprintOf(out.left, out.right)), "") << name;
}

// Saves either the controller's or the component's state into a fresh memory stream and returns
// the bytes written. A failing getState is flagged, but the bytes are still returned.
std::vector<char> save(FUnknown* object, bool controller) {
    IPtr<tovik::host::MemoryStream> stream = owned(new tovik::host::MemoryStream());
    const tresult result = controller ? FUnknownPtr<IEditController>(object)->getState(stream.get())
                                      : FUnknownPtr<IComponent>(object)->getState(stream.get());
    EXPECT_EQ(result, kResultOk);
    return stream->data;
}

// With component true the bytes go to setComponentState, as when a host hands the controller the
// processor's state; otherwise they go to setState, the controller's own state.
tresult load(IEditController* controller, const std::vector<char>& bytes, bool component) {
    IPtr<tovik::host::MemoryStream> stream = owned(new tovik::host::MemoryStream(bytes));
    return component ? controller->setComponentState(stream.get()) : controller->setState(stream.get());
}

// Reads a 4-byte word at pos in host byte order; the caller must keep pos+4 within bytes.
uint32_t readWordAt(const std::vector<char>& bytes, size_t pos) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + pos, 4);
    return v;
}

// A controller as a host makes one: created from the factory and initialised, nothing else.
IPtr<IEditController> newController() {
    TUID cid;
    // A missing controller class or a failed creation returns null, which the tests assert
    // against.
    if (!bundle().findClass(kVstComponentControllerClass, cid)) return nullptr;
    IEditController* raw = nullptr;
    if (bundle().factory()->createInstance(cid, IEditController::iid, reinterpret_cast<void**>(&raw)) !=
        kResultOk)
        return nullptr;
    // owned adopts the reference that createInstance handed out, so the IPtr does not add a second
    // one.
    IPtr<IEditController> controller = owned(raw);
    // One host application object serves every controller made here and lives for the whole test
    // run.
    static IPtr<tovik::host::HostApplication> host = owned(new tovik::host::HostApplication());
    if (controller->initialize(static_cast<IHostApplication*>(host.get())) != kResultOk) return nullptr;
    return controller;
}

} // namespace

// Runs twice, restoring the state before start and then after it; the saved bytes must come back
// identical in either order.
TEST(GoldenProcessorState, ReadsBackToTheSameBytesBeforeAndAfterSetup) {
    const std::vector<char> state = golden("processor-state.bin");
    for (bool beforeSetup : {true, false}) {
        std::string error;
        auto plugin = tovik::host::PluginInstance::create(bundle(), error);
        ASSERT_TRUE(plugin) << error;
        if (!beforeSetup) {
            ASSERT_TRUE(plugin->start(kSampleRate, kBlock));
        }
        IPtr<tovik::host::MemoryStream> stream = owned(new tovik::host::MemoryStream(state));
        ASSERT_EQ(plugin->component->setState(stream.get()), kResultOk);
        if (beforeSetup) {
            ASSERT_TRUE(plugin->start(kSampleRate, kBlock));
        }
        // Saving the component straight after restoring must reproduce the golden bytes exactly.
        EXPECT_EQ(save(plugin->component.get(), false), state)
            << (beforeSetup ? "before setup" : "after setup");
    }
}

TEST(GoldenProcessorState, PlaysTheSameSound) {
    std::string error;
    const Stereo out = renderState(bundle(), golden("processor-state.bin"), error);
    expectSound("processor-state", out, error);
}

// The check must not be so loose that a different sound passes: the same state with its mix
// moved from 0.8 to 0.75, or one slot value moved by 0.01, is another sound.
TEST(GoldenProcessorState, ASlightlyDifferentStateIsNotTheSameSound) {
    const std::vector<char> state = golden("processor-state.bin");
    std::vector<char> otherMix = state, otherValue = state;
    const float mix = 0.75f;
    std::memcpy(otherMix.data() + 16, &mix, 4);
    float value;
    // Slot records start at byte 28 (readHistory places them there too, 36 bytes each) and begin
    // with a 4-byte type, so byte 32 is the first value of the first slot.
    std::memcpy(&value, otherValue.data() + 28 + 4, 4);
    // The nudge goes toward the middle of 0..1 so the value stays in range: 0.7 becomes 0.69 and
    // 0.3 becomes 0.31.
    value = value > 0.5f ? value - 0.01f : value + 0.01f;
    std::memcpy(otherValue.data() + 28 + 4, &value, 4);
    for (const auto& changed : {otherMix, otherValue}) {
        std::string error;
        const Stereo out = renderState(bundle(), changed, error);
        ASSERT_FALSE(out.left.empty()) << error;
        // Each changed state must still render, and it must fail the comparison against the
        // unchanged state's fingerprint.
        EXPECT_NE(compare(goldenRenders().at("processor-state"), fingerprintOf(out.left, out.right)), "");
    }
}

// The controller, handed the processor's saved state, shows exactly that sound: its own state
// starts with the same fields, byte for byte.
TEST(GoldenProcessorState, TheControllerTakesItWhole) {
    const std::vector<char> state = golden("processor-state.bin");
    std::string error;
    auto plugin = tovik::host::PluginInstance::create(bundle(), error);
    ASSERT_TRUE(plugin) << error;
    // The processor state reaches the controller through setComponentState, as when a host loads a
    // project.
    ASSERT_EQ(load(plugin->controller.get(), state, true), kResultOk);
    const std::vector<char> own = save(plugin->controller.get(), true);
    // The controller's own state may carry more after the processor's fields, so only its leading
    // state.size() bytes are compared.
    ASSERT_GE(own.size(), state.size());
    EXPECT_EQ(std::vector<char>(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(state.size())), state);
}

TEST(GoldenControllerState, ReadsBackToTheSameBytesWithTheWholeHistory) {
    const std::vector<char> state = golden("controller-state.bin");
    HistoryFile history;
    // The golden file is parsed with the independent reader in HistoryEntries so that the counts
    // below can be checked.
    ASSERT_TRUE(readHistory(state, history));
    // What the file was made to hold, so that a regenerated file cannot quietly hold less.
    ASSERT_EQ(history.entries.size(), 48u);
    int favourites = 0;
    for (const HistoryRecord& e : history.entries)
        favourites += e.favourite ? 1 : 0;
    // Five or more favourites let the later render test expect at least five history sounds.
    EXPECT_GE(favourites, 5);
    // Because the current entry is not the newest one, a restore has to honour currentId rather
    // than fall back on the last entry.
    EXPECT_NE(history.currentId, history.entries.back().id) << "saved after an undo";

    // A host that restores the controller alone, and one that hands it the processor's part of
    // the same project first (the leading section is the processor's layout).
    const std::vector<char> leading(
        state.begin(), state.begin() + 40 + 36 * static_cast<std::ptrdiff_t>(readWordAt(state, 24)));
    // leading is 40 bytes of fixed fields plus 36 bytes per slot, with the slot count read at byte
    // 24; 3 slots, for example, give 148 bytes. Each pass uses a fresh controller, restored alone
    // or after that leading part, and it must save back the same bytes.
    for (bool withComponent : {false, true}) {
        IPtr<IEditController> controller = newController();
        ASSERT_TRUE(controller);
        if (withComponent) {
            ASSERT_EQ(load(controller.get(), leading, true), kResultOk);
        }
        ASSERT_EQ(load(controller.get(), state, false), kResultOk);
        EXPECT_EQ(save(controller.get(), true), state)
            << (withComponent ? "after the processor's part" : "alone");
        // terminate balances the initialize done in newController.
        controller->terminate();
    }
}

// The current sound and every favourite go through the same parameter path a preset uses, each
// with the mute mask stored in its history entry.
TEST(GoldenControllerState, TheCurrentSoundAndTheFavouritesPlayAsBefore) {
    HistoryFile history;
    ASSERT_TRUE(readHistory(golden("controller-state.bin"), history));
    const std::vector<HistorySound> sounds = soundsToRender(history);
    ASSERT_GE(sounds.size(), 5u);
    for (const HistorySound& s : sounds) {
        std::string error;
        expectSound(s.label, renderPreset(bundle(), s.preset, s.muteMask, error), error);
    }
}

// Loading and saving the preset file must reproduce its bytes exactly.
TEST(GoldenPresets, TheFileReadsAndIsWrittenBackUnchanged) {
    const std::vector<char> text = golden("presets.txt");
    tovik::PresetLibrary presets;
    ASSERT_TRUE(presets.loadFile(dataDir() + "/presets.txt"));
    bool labelled = false;
    for (const tovik::Preset& p : presets.all())
        labelled = labelled || !p.instrument.empty();
    // At least one preset must name an instrument, so the round trip covers that field.
    EXPECT_TRUE(labelled) << "the file was made with one preset that names its instrument";

    // mkstemp fills in the six X characters in place and creates the file. The descriptor is
    // closed at once because saveFile works from the path.
    char path[] = "/tmp/dicewright-golden-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(presets.saveFile(path));
    EXPECT_EQ(readBytes(path), text);
    // The temporary file is removed only when none of the assertions before it stopped the test.
    std::remove(path);
}

// Every fingerprint whose name starts with "preset " must correspond to a preset, so dropping a
// render from renders.txt, or a preset from the file, breaks the count.
TEST(GoldenPresets, EveryPresetPlaysAsBefore) {
    tovik::PresetLibrary presets;
    ASSERT_TRUE(presets.loadFile(dataDir() + "/presets.txt"));
    size_t rendered = 0;
    for (const auto& [name, f] : goldenRenders())
        rendered += name.rfind("preset ", 0) == 0 ? 1 : 0;
    ASSERT_EQ(static_cast<size_t>(presets.size()), rendered) << "a golden preset render was dropped";
    for (const tovik::Preset& p : presets.all()) {
        std::string error;
        // Presets render with a mute mask of 0.
        expectSound("preset " + p.name, renderPreset(bundle(), p, 0, error), error);
    }
}
