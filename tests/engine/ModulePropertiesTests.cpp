// Properties every module type must have, checked for all seventeen through the catalogue:
// bounded finite output for any input at every supported rate and block size, reset back to
// the freshly prepared state, one shared state for two slots of the same type, and the input
// handed on unchanged at MIX 0.

#include "EngineTestSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::SlotValues;
using test::Stereo;

// Five rates from 8 kHz to 768 kHz; each is prepared with a maximum block of 4096, which is why
// the largest entry in kBlocks is 4096.
constexpr double kRates[] = {8000.0, 44100.0, 48000.0, 192000.0, 768000.0};
// Blocks of 1 and 7 split the stream at awkward boundaries; 4096 equals the maximum block passed
// to prepare.
constexpr int kBlocks[] = {1, 7, 512, 4096};

// Hostile and ordinary inputs back to back, so the module also has to recover from each.
Stereo hostileStream(int segment, double sampleRate) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Stereo out;
    auto append = [&out](const Stereo& s) {
        out.left.insert(out.left.end(), s.left.begin(), s.left.end());
        out.right.insert(out.right.end(), s.right.begin(), s.right.end());
    };
    // Seven equal segments follow each other: silence, noise, a full-scale 1 kHz sine, noise with
    // NaNs, noise with infinities, values near 1e30, then plain noise. The stream is therefore 7 *
    // segment frames long, and the last segment shows whether the module recovers.
    append(test::silence(segment));
    append(test::noise(segment, 1.0f));
    append(test::sine(segment, 1000.0, sampleRate, 1.0f));
    Stereo withNan = test::noise(segment, 1.0f, 7u);
    // NaNs land on every 13th frame on the left and on every 29th frame from frame 5 on the right,
    // so the two channels are hit at different moments.
    for (int n = 0; n < segment; n += 13)
        withNan.left[static_cast<size_t>(n)] = nan;
    for (int n = 5; n < segment; n += 29)
        withNan.right[static_cast<size_t>(n)] = nan;
    append(withNan);
    Stereo withInf = test::noise(segment, 1.0f, 11u);
    for (int n = 0; n < segment; n += 7) {
        // (n / 7) % 2 alternates the sign on each hit. Frame 0 gets -inf on the left and frame 7
        // gets +inf, and the right channel always takes the opposite sign.
        withInf.left[static_cast<size_t>(n)] = (n / 7) % 2 ? inf : -inf;
        withInf.right[static_cast<size_t>(n)] = (n / 7) % 2 ? -inf : inf;
    }
    append(withInf);
    Stereo huge = test::sine(segment, 1000.0, sampleRate, 1.0f);
    for (int n = 0; n < segment; ++n) {
        // The left channel is a sine scaled to about ±1e30, still finite. The right channel is
        // ±1e30, negative wherever n is a multiple of 3.
        huge.left[static_cast<size_t>(n)] *= 1e30f;
        huge.right[static_cast<size_t>(n)] = (n % 3) ? 1e30f : -1e30f;
    }
    append(huge);
    append(test::noise(segment, 1.0f, 13u));
    return out;
}

// Names each instantiation after the type's catalogue key. When findModule returns null it falls
// back to "type" plus the number.
std::string typeName(const ::testing::TestParamInfo<int32_t>& info) {
    return findModule(info.param) ? findModule(info.param)->key : "type" + std::to_string(info.param);
}

class ModuleProperties : public ::testing::TestWithParam<int32_t> {
  protected:
    int32_t type() const { return GetParam(); }
    // Four value sets per type: its defaults, its upper values, and every slot filled with 0 or
    // with 1.
    std::vector<SlotValues> valueSets() const {
        return {test::defaultValues(type()), test::upperValues(type()), test::filledValues(0.0f),
                test::filledValues(1.0f)};
    }
};

TEST_P(ModuleProperties, OutputIsFiniteAndWithinFourForAnyInputRateAndBlock) {
    // One state serves every rate, because prepare is called again for each rate before its blocks
    // run.
    auto state = std::make_unique<ModuleState>();
    for (double rate : kRates) {
        state->prepare(rate, 4096);
        for (int block : kBlocks) {
            // The segment length is max(block, 2000). Blocks of 1, 7 and 512 get 2000-frame
            // segments; a block of 4096 gets segments of exactly one block each.
            const Stereo input = hostileStream(std::max(block, 2000), rate);
            int setIndex = 0;
            for (const SlotValues& values : valueSets()) {
                // Resetting before each value set keeps the tail of one set from leaking into the
                // next.
                state->reset();
                state->applyParameters(type(), values.data(), true);
                Stereo io = input;
                test::runModule(*state, type(), values, io, block);
                int bad = -1;
                // The check is written as a negated range test, so a NaN fails every comparison
                // and also counts as bad. The loop stops at the first bad frame.
                for (int n = 0; n < io.frames() && bad < 0; ++n) {
                    const float l = io.left[static_cast<size_t>(n)];
                    const float r = io.right[static_cast<size_t>(n)];
                    if (!(l >= -4.0f && l <= 4.0f && r >= -4.0f && r <= 4.0f)) bad = n;
                }
                // When every frame passes, bad stays -1, and index 0 is used only so the message
                // can still be built.
                EXPECT_LT(bad, 0) << "rate " << rate << ", block " << block << ", value set " << setIndex
                                  << ": frame " << bad << " is "
                                  << io.left[static_cast<size_t>(bad < 0 ? 0 : bad)] << " / "
                                  << io.right[static_cast<size_t>(bad < 0 ? 0 : bad)];
                ++setIndex;
            }
        }
    }
}

TEST_P(ModuleProperties, ResetReturnsToTheFreshlyPreparedState) {
    for (double rate : {44100.0, 48000.0}) {
        const SlotValues values = test::defaultValues(type());
        // 0.75 s of output: 33075 frames at 44.1 kHz and 36000 at 48 kHz.
        const int frames = static_cast<int>(rate * 0.75);

        auto fresh = std::make_unique<ModuleState>();
        fresh->prepare(rate, 512);
        fresh->applyParameters(type(), values.data(), true);
        Stereo expected = test::silence(frames);
        // Silence goes in, so the result holds only what the module produces from its freshly
        // prepared internal state.
        test::runModule(*fresh, type(), values, expected, 512);

        auto used = std::make_unique<ModuleState>();
        used->prepare(rate, 512);
        used->applyParameters(type(), values.data(), true);
        // 1.5 s of full-scale noise fills the module's memory before the reset.
        Stereo loud = test::noise(static_cast<int>(rate * 1.5), 1.0f);
        test::runModule(*used, type(), values, loud, 512);
        used->reset();
        used->applyParameters(type(), values.data(), true);
        Stereo actual = test::silence(frames);
        test::runModule(*used, type(), values, actual, 512);

        // Frames must match bit for bit; firstDiff stays -1 when all of them do.
        int firstDiff = -1;
        for (int n = 0; n < frames && firstDiff < 0; ++n) {
            if (actual.left[static_cast<size_t>(n)] != expected.left[static_cast<size_t>(n)] ||
                actual.right[static_cast<size_t>(n)] != expected.right[static_cast<size_t>(n)])
                firstDiff = n;
        }
        EXPECT_LT(firstDiff, 0) << "rate " << rate << ": first difference at frame " << firstDiff;
    }
}

// Runs two slots of the same type through the engine's bank 0. The output must equal one
// ModuleState that, each block, applies the first slot's values, processes, then applies the
// second's and processes again.
TEST_P(ModuleProperties, TwoSlotsOfOneTypeDriveOneState) {
    const double rate = 48000.0;
    const int block = 256;
    const SlotValues first = test::defaultValues(type());
    const SlotValues second = test::upperValues(type());

    auto engine = std::make_unique<Engine>();
    engine->prepare(rate, block);
    ChainBank& bank = engine->banks[0];
    // Both slots hold this type. The first slot gets the defaults and the second the upper values,
    // copied into the slots so runChain reads them.
    bank.chain.count = 2;
    bank.chain.slots[0].type = type();
    bank.chain.slots[1].type = type();
    std::copy(first.begin(), first.end(), bank.chain.slots[0].values);
    std::copy(second.begin(), second.end(), bank.chain.slots[1].values);
    // The values are applied in slot order, exactly as for the reference below, so both sides
    // start identical.
    bank.state.applyParameters(type(), first.data(), true);
    bank.state.applyParameters(type(), second.data(), true);

    auto reference = std::make_unique<ModuleState>();
    reference->prepare(rate, block);
    reference->applyParameters(type(), first.data(), true);
    reference->applyParameters(type(), second.data(), true);

    Stereo viaEngine = test::noise(block * 40, 0.5f);
    Stereo viaOneState = viaEngine;
    for (int start = 0; start < viaEngine.frames(); start += block) {
        engine->runChain(0, viaEngine.left.data() + start, viaEngine.right.data() + start, block);
        for (const SlotValues* values : {&first, &second}) {
            // Each block re-applies first then second with the last argument false before
            // processing. This is the sequence runChain has to reproduce sample for sample.
            reference->applyParameters(type(), values->data(), false);
            reference->process(type(), viaOneState.left.data() + start, viaOneState.right.data() + start,
                               block);
        }
    }
    // ASSERT stops at the first mismatching frame, so a failure reports a single frame.
    for (int n = 0; n < viaEngine.frames(); ++n) {
        ASSERT_EQ(viaEngine.left[static_cast<size_t>(n)], viaOneState.left[static_cast<size_t>(n)])
            << "frame " << n;
        ASSERT_EQ(viaEngine.right[static_cast<size_t>(n)], viaOneState.right[static_cast<size_t>(n)])
            << "frame " << n;
    }
}

// The MIX value's index, or -1 for a module without one.
int mixIndex(int32_t type) {
    // Returns the first index whose descriptor name is exactly "MIX". A null name is skipped
    // rather than passed to strcmp.
    for (int i = 0; i < kMaxModuleParams; ++i)
        if (paramDescriptor(type, i).name != nullptr &&
            std::strcmp(paramDescriptor(type, i).name, "MIX") == 0)
            return i;
    return -1;
}

// A sine at radians per frame, the same on both channels.
Stereo sineAt(int frames, float radians, float amplitude) {
    // Silence only supplies two channels of the right length; every frame is then overwritten.
    Stereo s = test::silence(frames);
    for (int n = 0; n < frames; ++n)
        s.left[static_cast<size_t>(n)] = s.right[static_cast<size_t>(n)] =
            amplitude * std::sin(radians * static_cast<float>(n));
    return s;
}

// One check that MIX 0 hands on the input bit for bit. It holds the type, a label shown by
// SCOPED_TRACE, the values, the input, and the block size given to runModule.
struct MixZeroCase {
    int32_t type;
    const char* what;
    SlotValues values; // MIX among them at 0
    Stereo input;
    int block;
    // What shows that the module kept running under the dry output, where a test needs it.
    void (*keptRunning)(const ModuleState& state) = nullptr;
};

// Every module with a MIX value at its defaults, and settings where the wet path is loud, long or
// busy: the dry output must not depend on any of it.
std::vector<MixZeroCase> mixZeroCases() {
    std::vector<MixZeroCase> cases;
    // Types run from 1 to kModuleCount. Each one with a MIX value gets a case at its defaults with
    // MIX forced to 0.
    for (int32_t type = 1; type <= kModuleCount; ++type) {
        const int mix = mixIndex(type);
        // Tape stop keeps a MIX value that does nothing; its DEPTH is the wet amount (TimeTests).
        if (mix < 0 || type == kModuleTapeStop) continue;
        SlotValues values = test::defaultValues(type);
        values[static_cast<size_t>(mix)] = 0.0f;
        // 24000 frames of noise, half a second at the 48 kHz the test prepares.
        cases.push_back({type, "defaults", values, test::noise(24000, 0.8f), 512});
    }
    cases.push_back({kModuleDistortion,
                     "hard drive on the folding curve",
                     {1.0f, 2.0f / 5.0f, 0.5f, 0.0f},
                     sineAt(256, 0.05f, 0.7f),
                     256});
    // The two Skew cases differ only in the third value, 0 labelled tilt and 1 labelled bias.
    for (float mode : {0.0f, 1.0f})
        cases.push_back(
            {kModuleSkew, mode == 0.0f ? "tilt" : "bias", {0.7f, 0.0f, mode}, sineAt(512, 0.03f, 0.8f), 512});
    cases.push_back({kModuleChorus, "deep and fast", {0.9f, 1.0f, 0.0f, 0.7f}, test::noise(3000, 0.5f), 256});
    cases.push_back(
        {kModulePhaser, "with feedback", {0.5f, 1.0f, 0.8f, 0.0f, 1.0f}, test::noise(4800, 0.5f), 512});
    cases.push_back(
        {kModuleReverb,
         "a large room",
         {0.9f, 0.3f, 0.7f, 0.0f, 0.5f},
         test::noise(48000, 0.8f),
         512,
         [](const ModuleState& s) { EXPECT_NE(s.reverb.combs[0].store, 0.0f) << "the room filled"; }});
    SlotValues delay = test::defaultValues(kModuleDelay);
    // The delay's defaults with index 3 set to 0; this case adds checks that the lines keep
    // filling.
    delay[3] = 0.0f;
    cases.push_back({kModuleDelay, "defaults, while the lines fill", delay, test::noise(3000, 0.8f), 512,
                     [](const ModuleState& s) {
                         // After 3000 input frames the write position of the left line is 3000, so
                         // it advanced once per frame. A nonzero read shows that the input was
                         // stored.
                         EXPECT_EQ(s.time.delay.left.writePos, 3000);
                         EXPECT_NE(s.time.delay.left.read(1.0f), 0.0f) << "the line holds the input";
                     }});
    // 12 Hz, every trigger taken, 50 ms slices, all layers: it glitches all the time.
    const float glitchRate = std::log(12.0f) / std::log(24.0f);
    const float glitchLength = std::log(50.0f / 8.0f) / std::log(400.0f / 8.0f);
    cases.push_back(
        {kModuleGlitch,
         "triggering",
         {glitchRate, 1.0f, glitchLength, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f},
         test::noise(48000, 0.9f),
         512,
         [](const ModuleState& s) { EXPECT_TRUE(s.gates.glitch.voices[0].active) << "a slice is playing"; }});
    return cases;
}

// Each type's instance walks the whole case list and runs only its own cases. The output vectors
// must equal the input exactly, and a type with no case is skipped rather than passed.
TEST_P(ModuleProperties, MixZeroPassesTheInputExactly) {
    int ran = 0;
    for (const MixZeroCase& c : mixZeroCases()) {
        if (c.type != type()) continue;
        ++ran;
        SCOPED_TRACE(c.what);
        auto state = std::make_unique<ModuleState>();
        // Prepared at 48 kHz with a maximum block of 512, which covers every case's block of 256
        // or 512.
        state->prepare(48000.0, 512);
        state->applyParameters(type(), c.values.data(), true);
        Stereo io = c.input;
        test::runModule(*state, type(), c.values, io, c.block);
        EXPECT_EQ(io.left, c.input.left);
        EXPECT_EQ(io.right, c.input.right);
        // The extra check reads the state after processing, so it sees what the wet path left
        // behind.
        if (c.keptRunning != nullptr) c.keptRunning(*state);
    }
    if (ran == 0) GTEST_SKIP() << "no MIX value that mixes";
}

// Range excludes its end, so the instantiations cover types 1 through kModuleCount.
INSTANTIATE_TEST_SUITE_P(AllTypes, ModuleProperties, ::testing::Range(1, kModuleCount + 1), typeName);

} // namespace
} // namespace tovik
