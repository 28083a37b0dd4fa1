// The editor's size rules, checked on views without a window: what sizes the view accepts and
// offers, how a requested scale reaches the host, the scale file, and the corner drag.

#include "editor/EditorView.h"
#include "editor/ViewScale.h"
#include "runtime/Spectrum.h"

#include "hostlib/EditorHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

using namespace Steinberg;
using tovik::editor::EditorView;

namespace {

// Gives each test its own folder, named by process id and test name, and points TOVIK_PRESET_DIR
// at it, so every view made in the test reads and writes ui-scale.txt there.
class ViewScale : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tovik-view-scale-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same name left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Set before any view is made, because a view reads the scale file when it is constructed,
        // as ScaleFileSetsTheOpeningSize shows.
        setenv("TOVIK_PRESET_DIR", dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The temporary stream is flushed and closed at the end of the statement, before the view is
    // made.
    void writeScaleFile(const std::string& text) { std::ofstream(dir / "ui-scale.txt") << text; }
    // Returns an empty string when the file does not exist.
    std::string scaleFile() const {
        std::ifstream in(dir / "ui-scale.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool scaleFileExists() const { return std::filesystem::exists(dir / "ui-scale.txt"); }

    // owned adopts the reference that new gives, so the view goes with its last IPtr; it starts
    // without a frame.
    static IPtr<EditorView> newView() { return owned(new EditorView(nullptr)); }
    static ViewRect size(EditorView& view) {
        ViewRect r;
        view.getSize(&r);
        return r;
    }

    std::filesystem::path dir;
};

// Milliseconds on the steady clock, the time base the tests pass to timerTick.
uint64_t steadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The width is clamped to 720..1920 (scales 0.75 to 2 of 960), and the height is derived from it:
// 936/960 with the details shown, 780/960 without. The requested height of 400 plays no part. For
// 1056, scale 1.1 in single precision times 936 is about 1029.6, which rounds to 1030.
TEST_F(ViewScale, CheckSizeConstraintTakesAnyWidthAndDerivesTheHeight) {
    struct Case {
        int width;
        bool details;
        int wantWidth;
        int wantHeight;
    } cases[] = {
        {500, true, 720, 702},    // below the smallest scale
        {1200, true, 1200, 1170}, // 1.25
        {1200, false, 1200, 975}, // compact layout
        {5000, true, 1920, 1872}, // above the largest scale
        {1056, true, 1056, 1030}, // 1.1 through single precision
    };
    for (const auto& c : cases) {
        auto view = newView();
        view->state().detailsShown = c.details;
        ViewRect rect(10, 20, 10 + c.width, 20 + 400);
        EXPECT_EQ(view->checkSizeConstraint(&rect), kResultOk);
        EXPECT_EQ(rect.left, 10);
        EXPECT_EQ(rect.top, 20);
        EXPECT_EQ(rect.getWidth(), c.wantWidth) << c.width;
        EXPECT_EQ(rect.getHeight(), c.wantHeight) << c.width;
    }
    EXPECT_EQ(newView()->checkSizeConstraint(nullptr), kInvalidArgument);
}

// Heights within one pixel of the layout height for that width are taken, and 1180 for 1200 is
// not. Widths outside 720..1920 are refused, and a refused size leaves the default 960 x 936.
TEST_F(ViewScale, OnSizeAcceptsOnlySizesOfTheLayout) {
    struct Case {
        int width;
        int height;
        bool accepted;
    } cases[] = {
        {1200, 1170, true}, {1200, 1171, true},  {1200, 1169, true}, {1200, 1180, false},
        {700, 546, false},  {1922, 1874, false}, {0, 0, false},      {-960, 936, false},
    };
    for (const auto& c : cases) {
        // An accepted size is the host's choice and saved when the view goes: start afresh.
        std::filesystem::remove(dir / "ui-scale.txt");
        auto view = newView();
        ViewRect rect(0, 0, c.width, c.height);
        EXPECT_EQ(view->onSize(&rect), c.accepted ? kResultOk : kInvalidArgument)
            << c.width << "x" << c.height;
        const ViewRect now = size(*view);
        EXPECT_EQ(now.getWidth(), c.accepted ? c.width : 960);
        EXPECT_EQ(now.getHeight(), c.accepted ? c.height : 936);
        if (c.accepted) {
            // An accepted size sets the scale to width / 960, so 1200 gives 1.25.
            EXPECT_DOUBLE_EQ(view->state().scale, c.width / 960.0);
        }
    }
}

// With no frame the view resizes itself. 0.5 is raised to the smallest scale, 0.75, which gives
// 720 x 702.
TEST_F(ViewScale, ApplyScaleWithoutFrameResizesThroughItsOwnOnSize) {
    auto view = newView();
    EXPECT_TRUE(view->applyScale(0.5, false));
    EXPECT_EQ(size(*view).getWidth(), 720);
    EXPECT_EQ(size(*view).getHeight(), 702);
    EXPECT_DOUBLE_EQ(view->state().scale, 0.75);

    // Non-finite scales are refused and change nothing: the size stays, nothing is marked chosen
    // and no file is written.
    EXPECT_FALSE(view->applyScale(std::numeric_limits<double>::quiet_NaN(), true));
    EXPECT_FALSE(view->applyScale(std::numeric_limits<double>::infinity(), true));
    EXPECT_EQ(size(*view).getWidth(), 720);
    EXPECT_FALSE(view->scaleChosen());
    EXPECT_FALSE(scaleFileExists());

    // Passing true marks the scale as the user's choice and writes it at once. 3.0 is lowered to
    // 2, and the file holds the scale and the details flag.
    EXPECT_TRUE(view->applyScale(3.0, true));
    EXPECT_EQ(size(*view).getWidth(), 1920);
    EXPECT_EQ(size(*view).getHeight(), 1872);
    EXPECT_TRUE(view->scaleChosen());
    EXPECT_EQ(scaleFile(), "2 1\n");
    // A scale the view asked for itself is not the host resizing on its own.
    EXPECT_FALSE(view->scaleSavePending());
}

// The host frame counts its resizeView calls. It can be set to refuse, or to answer yes without
// calling onSize.
TEST_F(ViewScale, HostAnswersToResizeView) {
    auto loop = owned(new tovik::host::RunLoop());

    // Accepts and calls onSize.
    auto accepting = owned(new tovik::host::PlugFrame(loop));
    auto view = newView();
    view->setFrame(accepting.get());
    EXPECT_TRUE(view->applyScale(1.5, false));
    EXPECT_EQ(size(*view).getWidth(), 1440);
    EXPECT_EQ(accepting->resizeCalls, 1);
    EXPECT_FALSE(view->scaleSavePending());
    // Same size: the host is not asked.
    EXPECT_TRUE(view->applyScale(1.5, false));
    EXPECT_EQ(accepting->resizeCalls, 1);

    // Refuses: the old size stays and the panel says so until a resize succeeds.
    auto refusing = owned(new tovik::host::PlugFrame(loop));
    refusing->refuse = true;
    view->setFrame(refusing.get());
    // A refused resize returns false, keeps 1440 and sets resizeRefused, which the next successful
    // resize clears.
    EXPECT_FALSE(view->applyScale(1.0, false));
    EXPECT_EQ(size(*view).getWidth(), 1440);
    EXPECT_TRUE(view->state().resizeRefused);
    view->setFrame(accepting.get());
    EXPECT_TRUE(view->applyScale(1.0, false));
    EXPECT_FALSE(view->state().resizeRefused);

    // Resizes its window and says yes without calling onSize: the view takes the size.
    auto silent = owned(new tovik::host::PlugFrame(loop));
    silent->skipOnSize = true;
    view->setFrame(silent.get());
    // This frame never calls onSize, so 1200 is the size the view took on the frame's yes alone.
    EXPECT_TRUE(view->applyScale(1.25, false));
    EXPECT_EQ(size(*view).getWidth(), 1200);
    EXPECT_FALSE(view->scaleSavePending());
    // silent was declared after the view and is destroyed first, so the view lets go of it here.
    view->setFrame(nullptr);
}

// A frame whose resizeView asks the view for another scale before answering.
class ReentrantFrame final : public IPlugFrame {
  public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // Fixed counts: the frame lives on the stack, and reference counting never deletes it.
    uint32 PLUGIN_API addRef() override { return 2; }
    uint32 PLUGIN_API release() override { return 1; }
    // Asks for scale 2 while the outer applyScale still waits on this resize and keeps the answer.
    // It then completes the outer resize through onSize.
    tresult PLUGIN_API resizeView(IPlugView* v, ViewRect* r) override {
        innerResult = view->applyScale(2.0, false);
        return v->onSize(r);
    }
    EditorView* view = nullptr;
    bool innerResult = true;
};

// The nested request is refused, so the view ends at the outer 1.5 (1440 wide) and not at 2.
TEST_F(ViewScale, ApplyScaleRefusesToStartWhileOneWaitsForTheHost) {
    auto view = newView();
    ReentrantFrame frame;
    frame.view = view.get();
    view->setFrame(&frame);
    EXPECT_TRUE(view->applyScale(1.5, false));
    EXPECT_FALSE(frame.innerResult);
    EXPECT_EQ(size(*view).getWidth(), 1440);
    // Detached before the stack frame is destroyed.
    view->setFrame(nullptr);
}

// A size the host set on its own is marked pending. A tick 100 ms later writes nothing; a tick at
// least 250 ms later writes it and clears the mark.
TEST_F(ViewScale, HostDrivenResizeIsSavedAQuarterSecondLater) {
    auto view = newView();
    ViewRect rect(0, 0, 1200, 1170);
    const uint64_t before = steadyMs();
    ASSERT_EQ(view->onSize(&rect), kResultOk);
    EXPECT_TRUE(view->scaleChosen());
    EXPECT_TRUE(view->scaleSavePending());
    view->timerTick(before + 100);
    EXPECT_FALSE(scaleFileExists());
    view->timerTick(steadyMs() + 250);
    EXPECT_FALSE(view->scaleSavePending());
    EXPECT_EQ(scaleFile(), "1.25 1\n");
}

// A pending save is written by removed(), and in the second block by the view's destruction alone.
TEST_F(ViewScale, PendingSaveIsWrittenWhenTheViewGoes) {
    {
        auto view = newView();
        ViewRect rect(0, 0, 1440, 1404);
        ASSERT_EQ(view->onSize(&rect), kResultOk);
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(scaleFile(), "1.5 1\n");
    }
    std::filesystem::remove(dir / "ui-scale.txt");
    {
        auto view = newView();
        ViewRect rect(0, 0, 1200, 1170);
        ASSERT_EQ(view->onSize(&rect), kResultOk);
    }
    EXPECT_EQ(scaleFile(), "1.25 1\n");
}

// The file holds a scale and a layout flag. A second token other than 0 (missing, x or 7) keeps
// the details shown. A scale outside 0.75..2, or one that is not a number, drops the whole line,
// so even inf 0 gives the default 960 x 936 with details. Only auto keeps the layout without
// choosing a size, so auto 0 opens compact at 960 x 780.
TEST_F(ViewScale, ScaleFileSetsTheOpeningSize) {
    struct Case {
        const char* text;
        int width;
        int height;
        bool details;
        bool chosen;
    } cases[] = {
        {"1.5 0\n", 1440, 1170, false, true},
        {"1.5\n", 1440, 1404, true, true},
        {"1.5 x\n", 1440, 1404, true, true},
        {"0.75 7\n", 720, 702, true, true},
        {"3 1\n", 960, 936, true, false},
        {"0.5 1\n", 960, 936, true, false},
        {"large 1\n", 960, 936, true, false},
        {"nan 1\n", 960, 936, true, false},
        {"inf 0\n", 960, 936, true, false},
        {"", 960, 936, true, false},
        // The layout saved before any size was chosen.
        {"auto 0\n", 960, 780, false, false},
        {"auto\n", 960, 936, true, false},
        {"autumn 0\n", 960, 936, true, false},
    };
    for (const auto& c : cases) {
        writeScaleFile(c.text);
        auto view = newView();
        EXPECT_EQ(size(*view).getWidth(), c.width) << c.text;
        EXPECT_EQ(size(*view).getHeight(), c.height) << c.text;
        EXPECT_EQ(view->state().detailsShown, c.details) << c.text;
        EXPECT_EQ(view->scaleChosen(), c.chosen) << c.text;
    }
    std::filesystem::remove(dir / "ui-scale.txt");
    EXPECT_FALSE(newView()->scaleChosen());
}

// Six significant digits: 4/3 prints as 1.33333, and a clamped 1.1 still prints as 1.1. No scale
// prints as auto.
TEST_F(ViewScale, ScaleFileTextUsesSixSignificantDigits) {
    EXPECT_EQ(tovik::editor::formatScaleFile(1.25, true), "1.25 1\n");
    EXPECT_EQ(tovik::editor::formatScaleFile(4.0 / 3.0, false), "1.33333 0\n");
    EXPECT_EQ(tovik::editor::formatScaleFile(tovik::editor::clampScale(1.1), true), "1.1 1\n");
    EXPECT_EQ(tovik::editor::formatScaleFile(std::nullopt, false), "auto 0\n");
}

// The details toggle, clicked where it is at the view's scale.
void toggleDetails(EditorView& view) {
    // The toggle sits at (850, 427) in the panel's logical units. Scaling and rounding gives the
    // device pixel, for example (1275, 641) at 1.5, where 640.5 rounds up.
    const double s = view.state().scale;
    const int x = static_cast<int>(std::lround(850 * s));
    const int y = static_cast<int>(std::lround(427 * s));
    view.buttonDown(x, y);
    view.buttonUp(x, y);
}

// The file's 1.5 is the choice, and the display forces about 0.752 without choosing. The details
// toggle then saves 1.5 with the compact flag, so the next view opens at 1.5 compact: 1440 x 1170,
// which is 1440 * 780 / 960.
TEST_F(ViewScale, AScaleTheDisplayForcedIsNeverSavedAsTheChoice) {
    writeScaleFile("1.5 1\n");
    auto view = newView();
    ASSERT_TRUE(view->scaleChosen());
    // What a screen of 1280 x 800 does to it on opening: shown smaller, not chosen.
    ASSERT_TRUE(view->applyScale((800 - 96) / 936.0, false));
    toggleDetails(*view);
    ASSERT_FALSE(view->state().detailsShown);
    EXPECT_EQ(scaleFile(), "1.5 0\n");

    auto next = newView();
    EXPECT_EQ(size(*next).getWidth(), 1440);
    EXPECT_EQ(size(*next).getHeight(), 1170);
}

// With nothing chosen, the toggle saves auto with the layout flag. The host's 2.0 then sizes the
// compact panel to 1920 x 1560, still without choosing. Once a scale is chosen, even 1.0, the
// host's 2.0 leaves the width at 960.
TEST_F(ViewScale, TheUsersChoiceWinsOverTheHostsScaleAndNothingElseDoes) {
    // The details toggle saves the layout, not the size shown at the time.
    {
        auto view = newView();
        toggleDetails(*view);
        EXPECT_EQ(scaleFile(), "auto 0\n");
    }
    {
        auto view = newView();
        EXPECT_FALSE(view->scaleChosen());
        EXPECT_FALSE(view->state().detailsShown);
        EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultOk);
        EXPECT_EQ(size(*view).getWidth(), 1920);
        EXPECT_EQ(size(*view).getHeight(), 1560);
        // Showing the details again at the host's scale chooses no size either.
        toggleDetails(*view);
        EXPECT_EQ(scaleFile(), "auto 1\n");
    }
    // A size the user picked, 100 % included, stays against the host's 2.0.
    {
        auto view = newView();
        EXPECT_TRUE(view->applyScale(1.0, true));
        EXPECT_EQ(scaleFile(), "1 1\n");
    }
    auto view = newView();
    EXPECT_TRUE(view->scaleChosen());
    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_EQ(size(*view).getWidth(), 960);
}

// dir is replaced by a plain file, so writing ui-scale.txt fails. applyScale still succeeds, and
// no save is left pending. Once the folder is back, a new view's write succeeds.
TEST_F(ViewScale, ScaleFileWriteFailureIsSilentAndRetried) {
    // The folder is a file: nothing can be written, and nothing fails.
    std::filesystem::remove_all(dir);
    std::ofstream(dir.string()) << "not a folder";
    {
        auto view = newView();
        EXPECT_TRUE(view->applyScale(1.5, true));
        EXPECT_FALSE(view->scaleSavePending());
    }
    std::filesystem::remove(dir);
    std::filesystem::create_directories(dir);
    auto view = newView();
    EXPECT_TRUE(view->applyScale(1.25, true));
    EXPECT_EQ(scaleFile(), "1.25 1\n");
}

// The press at (950, 925) is inside the bottom-right corner of the 960 x 936 view. Each move
// scales by the larger of dx / 960 and dy / 936. A move of +96, +10 gives 0.1 against about 0.011,
// so scale 1.1 and 1056 x 1030; +10, +187 gives 0.2, so 1.2 and 1152 wide. The file is written
// only on release, with the last scale.
TEST_F(ViewScale, CornerDragFollowsTheLargerRelativeMove) {
    auto view = newView();
    // Outside the corner a press is not a drag.
    view->buttonDown(900, 900);
    EXPECT_FALSE(view->state().resizeDragging);
    view->buttonUp(900, 900);

    view->buttonDown(950, 925);
    ASSERT_TRUE(view->state().resizeDragging);
    view->pointerMove(950 + 96, 925 + 10);
    EXPECT_EQ(size(*view).getWidth(), 1056);
    EXPECT_EQ(size(*view).getHeight(), 1030);
    // A mostly vertical move: 93.6 device pixels down is a tenth of the height.
    view->pointerMove(950 + 10, 925 + 187);
    EXPECT_EQ(size(*view).getWidth(), 1152);
    view->pointerMove(950 + 96, 925 + 10);
    EXPECT_FALSE(scaleFileExists());
    view->buttonUp(1046, 935);
    EXPECT_FALSE(view->state().resizeDragging);
    EXPECT_TRUE(view->scaleChosen());
    EXPECT_EQ(scaleFile(), "1.1 1\n");
    // Releasing the drag leaves no slot targeted.
    EXPECT_EQ(view->state().targetSlot, -1);
}

// The corner is 26 pixels per unit of scale, with a floor of 18, so 0.5 gives 18 instead of 13. At
// scale 1 on 960 x 936 it starts at x 934 and y 910, both included.
TEST_F(ViewScale, CornerGrowsWithTheScaleButNeverBelowEighteenPixels) {
    EXPECT_EQ(tovik::editor::resizeCornerSize(0.5), 18);
    EXPECT_EQ(tovik::editor::resizeCornerSize(1.0), 26);
    EXPECT_EQ(tovik::editor::resizeCornerSize(2.0), 52);
    EXPECT_TRUE(tovik::editor::inResizeCorner(934, 910, 960, 936, 1.0));
    EXPECT_FALSE(tovik::editor::inResizeCorner(933, 910, 960, 936, 1.0));
    EXPECT_FALSE(tovik::editor::inResizeCorner(934, 909, 960, 936, 1.0));
}

// Zero and NaN are refused and do not count as a host scale. A host scale applies while nothing is
// chosen, and it does not choose. A scale chosen in this view, or restored from the file, keeps
// its width against 2.0.
TEST_F(ViewScale, HostScaleNeverRaisesAChosenScale) {
    auto view = newView();
    EXPECT_EQ(view->setContentScaleFactor(0.0f), kInvalidArgument);
    EXPECT_EQ(view->setContentScaleFactor(std::numeric_limits<float>::quiet_NaN()), kInvalidArgument);
    EXPECT_FALSE(view->hostScaleSeen());

    EXPECT_EQ(view->setContentScaleFactor(1.5f), kResultOk);
    EXPECT_TRUE(view->hostScaleSeen());
    EXPECT_EQ(size(*view).getWidth(), 1440);
    EXPECT_FALSE(view->scaleChosen());

    EXPECT_TRUE(view->applyScale(1.25, true));
    EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_EQ(size(*view).getWidth(), 1200);

    writeScaleFile("1.1 1\n");
    auto restored = newView();
    EXPECT_EQ(restored->setContentScaleFactor(2.0f), kResultOk);
    EXPECT_EQ(size(*restored).getWidth(), 1056);
}

// In these cases the area keeps 48 pixels across and 96 down for the host's frame, and the smaller
// fit is clamped to 0.75..2. 1008 x 1032 gives exactly 1. 800 x 600 fits about 0.54 and is raised
// to 0.75. 1100 x 2000 at the compact 780 height is limited across: (1100 - 48) / 960.
TEST_F(ViewScale, FitScaleLeavesRoomForTheHostFrame) {
    using tovik::editor::fitScaleForArea;
    EXPECT_DOUBLE_EQ(fitScaleForArea(1008, 1032, 936), 1.0);
    EXPECT_DOUBLE_EQ(fitScaleForArea(3000, 2000, 936), 2.0);
    EXPECT_DOUBLE_EQ(fitScaleForArea(800, 600, 936), 0.75);
    EXPECT_FLOAT_EQ(static_cast<float>(fitScaleForArea(1920, 1080, 936)), (1080.0f - 96) / 936);
    EXPECT_FLOAT_EQ(static_cast<float>(fitScaleForArea(1100, 2000, 780)), (1100.0f - 48) / 960);
    // Without a window there is no display to measure.
    EXPECT_DOUBLE_EQ(newView()->fitScale(), 1.0);
}

// Each live view adds one to the global count, and its destruction takes one off. The second block
// shows the count stays at 0 rather than going below it. The old value is put back for later
// tests.
TEST_F(ViewScale, ViewsAreCountedWhileTheyLive) {
    const int32_t before = tovik::openEditorCount.load();
    {
        auto a = newView();
        auto b = newView();
        EXPECT_EQ(tovik::openEditorCount.load(), before + 2);
    }
    EXPECT_EQ(tovik::openEditorCount.load(), before);
    {
        auto a = newView();
        tovik::openEditorCount.store(0);
    }
    EXPECT_EQ(tovik::openEditorCount.load(), 0);
    tovik::openEditorCount.store(before);
}

// Content-scale support and IPlugView are offered, each adding a reference that is released here.
// An unknown interface nulls the out pointer, and a null out pointer is an invalid argument. Only
// the X11 embed type is supported, and hasWindow stays false throughout.
TEST_F(ViewScale, InterfacesAndPlatformType) {
    auto view = newView();
    void* obj = nullptr;
    EXPECT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IPlugViewContentScaleSupport*>(view.get()));
    static_cast<IPlugViewContentScaleSupport*>(obj)->release();
    EXPECT_EQ(view->queryInterface(IPlugView::iid, &obj), kResultOk);
    static_cast<IPlugView*>(obj)->release();
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(view->queryInterface(IPlugFrame::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(view->queryInterface(IPlugView::iid, nullptr), kInvalidArgument);

    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kInvalidArgument);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(1), kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(1), nullptr), kResultFalse);
    EXPECT_EQ(view->canResize(), kResultTrue);
    EXPECT_EQ(view->onKeyUp(0, 0, 0), kResultFalse);
    // A key the editor does not use stays with the host.
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_FALSE(view->hasWindow());
    EXPECT_EQ(view->removed(), kResultOk);
}

// Each -1 scrolls three rows down and each +1 three rows up, clamped to 0..entries minus visible
// rows. With 40 entries and 30 rows shown the stop is 10, so 9 goes to 10, and 1 goes to 0. Four
// entries fit, so they cannot scroll.
TEST_F(ViewScale, WheelScrollsThePresetListByThreeWithinItsLength) {
    auto view = newView();
    auto& s = view->state();
    s.presetListOpen = true;
    s.presetEntries.assign(40, {}); // 30 rows visible with the details shown
    const int steps[] = {-1, -1, -1, -1, -1, 1, 1, 1, 1};
    const int expected[] = {3, 6, 9, 10, 10, 7, 4, 1, 0};
    for (int i = 0; i < 9; ++i) {
        view->onWheel(static_cast<float>(steps[i]));
        EXPECT_EQ(s.presetListScroll, expected[i]) << i;
    }
    s.presetEntries.assign(4, {});
    view->onWheel(-1.0f);
    EXPECT_EQ(s.presetListScroll, 0);
}

} // namespace
