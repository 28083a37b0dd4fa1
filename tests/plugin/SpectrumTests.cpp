// The spectrum block and the diagnostic exports, through the loaded bundle.

#include "Playing.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::test::Playing;

namespace {

// The bundle's published block is read in place through the pointer the publisher export returns.
// The fields and the four reserved bytes therefore follow that block's layout, and the order must
// not change.
struct Block {
    float magnitudes[12];
    uint32_t sequence;
    uint8_t reserved[4];
    uint64_t publishCount;
    uint8_t signalPresent;
};

struct Exports {
    void (*force)(int32_t) = nullptr;
    int32_t (*editors)() = nullptr;
    uint64_t (*count)(const void*) = nullptr;
    Block* (*publisher)() = nullptr;
};

// Looks up the four exported C functions by name in the loaded bundle. The first test asserts that
// all four are non-null before it calls any of them.
Exports exports() {
    const auto& m = tovik::test::bundle();
    Exports e;
    e.force = reinterpret_cast<void (*)(int32_t)>(m.symbol("TovikDicewrightForceSpectrumAnalysis"));
    e.editors = reinterpret_cast<int32_t (*)()>(m.symbol("TovikDicewrightSpectrumEditorCount"));
    e.count = reinterpret_cast<uint64_t (*)(const void*)>(m.symbol("TovikDicewrightSpectrumPublishCount"));
    e.publisher = reinterpret_cast<Block* (*)()>(m.symbol("TovikDicewrightSpectrumPublisher"));
    return e;
}

} // namespace

TEST(Spectrum, PublishesOncePerChunkOnlyWhenWantedAndNeverOffline) {
    const Exports e = exports();
    ASSERT_TRUE(e.force && e.editors && e.count && e.publisher);
    Block* block = e.publisher();
    ASSERT_NE(block, nullptr);
    // The count export given a null block reads 0, and no editor is open when the test starts.
    EXPECT_EQ(e.count(nullptr), 0u);
    EXPECT_EQ(e.editors(), 0);

    Playing p(48000.0, 256);
    p.fillInput(3);
    const uint64_t start = e.count(block);
    p.run(1000);
    EXPECT_EQ(e.count(block), start) << "no editor, not forced";

    // Forcing analysis stands in for an open editor. One publish per chunk of up to 256 frames
    // gives four publishes for 1000 frames.
    e.force(1);
    p.run(1000); // chunks of 256, 256, 256, 232
    EXPECT_EQ(e.count(block), start + 4);
    EXPECT_EQ(block->sequence % 2, 0u) << "stable between blocks";
    EXPECT_EQ(block->signalPresent, 1);
    for (float m : block->magnitudes) {
        EXPECT_GE(m, 0.0f);
        EXPECT_LE(m, 1.0f);
    }

    // The last argument false leaves the instance unstarted, so its mode can be set to kOffline
    // before start() runs.
    Playing offline(48000.0, 256, kSample32, 2, 2, false);
    offline.mode = kOffline;
    ASSERT_TRUE(offline.start());
    const uint64_t beforeOffline = e.count(block);
    offline.run(512);
    EXPECT_EQ(e.count(block), beforeOffline) << "offline rendering never analyses";
    // The bundle and its published block are shared by every test in the process, so the force
    // flag is turned off again here.
    e.force(0);
}

TEST(Spectrum, SilenceDecaysAndReportsNoSignal) {
    const Exports e = exports();
    Block* block = e.publisher();
    Playing p(48000.0, 256);
    // This bypass block runs before forcing, so it publishes nothing. Later blocks carry the dry
    // input into the analyser.
    p.run(p.block, {{tovik::kParamBypass, 1.0}}); // bypass: the analyser sees the dry input
    e.force(1);
    p.fillInput(8);
    for (int i = 0; i < 8; ++i)
        p.run(256);
    float loud[12];
    std::copy(block->magnitudes, block->magnitudes + 12, loud);
    p.fillInput(8, 0.0f);
    // Four silent chunks give four analyses. Each one scales every band by 0.88, so the expected
    // level is loud times 0.88 to the fourth, about 0.5997 of it.
    for (int i = 0; i < 4; ++i)
        p.run(256); // one analysis per 256 frames
    EXPECT_EQ(block->signalPresent, 0);
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(block->magnitudes[k], loud[k] * 0.88f * 0.88f * 0.88f * 0.88f, 1e-5f) << k;

    // A constant input is all mean: no level in any band.
    for (int32 c = 0; c < 2; ++c)
        for (int32 f = 0; f < p.buffers.maxFrames; ++f)
            p.buffers.setInput(c, f, 0.5);
    // Constant 0.5 on both channels for every frame of the buffer must still report no signal
    // after four analyses.
    for (int i = 0; i < 4; ++i)
        p.run(256);
    EXPECT_EQ(block->signalPresent, 0);
    e.force(0);
}
