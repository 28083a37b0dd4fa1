// The output leveller: it follows the chain's loudness to the input's, leaves silence and tails
// alone, never lets a sample over the ceiling, and comes in and goes out without a click.

#include "engine/Level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace tovik {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Frames of one second at the test rate.
int seconds(double s) {
    return static_cast<int>(s * kRate);
}

double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Deterministic white noise in [-amplitude, amplitude].
std::vector<float> noise(int frames, float amplitude, uint32_t seed) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (float& x : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = amplitude * (static_cast<float>(seed) / 2147483648.0f - 1.0f);
    }
    return out;
}

double rms(const std::vector<float>& x, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    return std::sqrt(sum / (to - from));
}

// Plays dry through a "chain" that scales it by chainGain(frame) (plus an optional tail added
// after the chain), the leveller after it, in host-sized blocks. Returns the levelled output
// (the same on both sides).
struct LevelRun {
    Level level;
    std::vector<float> out;

    explicit LevelRun(bool on) {
        level.enabled = on;
        level.prepare(kRate);
    }
    void play(const std::vector<float>& dry, const std::function<float(int)>& chainGain,
              const std::vector<float>* tail = nullptr,
              const std::function<void(int, Level&)>& beforeBlock = nullptr, int block = kBlock) {
        std::vector<float> l(static_cast<size_t>(block)), r(l), dl(l), dr(l);
        const int frames = static_cast<int>(dry.size());
        for (int p = 0; p < frames; p += block) {
            const int n = frames - p < block ? frames - p : block;
            if (beforeBlock) beforeBlock(p, level);
            for (int i = 0; i < n; ++i) {
                const float x = dry[static_cast<size_t>(p + i)];
                dl[static_cast<size_t>(i)] = dr[static_cast<size_t>(i)] = x;
                float y = x * chainGain(p + i);
                if (tail != nullptr) y += (*tail)[static_cast<size_t>(p + i)];
                l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = y;
            }
            if (level.engaged()) level.process(l.data(), r.data(), dl.data(), dr.data(), n);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(l[static_cast<size_t>(i)], r[static_cast<size_t>(i)]);
                out.push_back(l[static_cast<size_t>(i)]);
            }
        }
    }
};

// The time within which a step in the chain's loudness has fully reached the gain: the window,
// the part being filled when the step came, and the ramp to the new value.
const double kSettleSeconds = (Level::kWindowParts + 2) * Level::kPartMs * 0.001;

TEST(Level, FollowsATwentyDecibelStepWithinItsSettlingTime) {
    for (const double stepDb : {20.0, -20.0}) {
        SCOPED_TRACE(stepDb);
        // About -26 dBFS: 20 dB up still stays under the ceiling, so this measures the follower alone.
        const std::vector<float> dry = noise(seconds(3.0), 0.085f, 7);
        const int step = seconds(1.5);
        const float before = 1.0f; // both steps stay within the +-24 dB the gain may take
        const float after = before * static_cast<float>(std::pow(10.0, stepDb / 20.0));
        LevelRun run(true);
        run.play(dry, [&](int f) { return f < step ? before : after; });

        const double input = rms(dry, 0, seconds(3.0));
        EXPECT_NEAR(db(rms(run.out, seconds(1.0), step) / input), 0.0, 0.5) << "levelled before the step";
        const int settled = step + seconds(kSettleSeconds);
        EXPECT_NEAR(db(rms(run.out, settled, settled + seconds(0.3)) / input), 0.0, 0.5)
            << "levelled again once settled";
        // Half-way the step is still being followed, so the test does measure the follower.
        const int half = step + seconds(kSettleSeconds * 0.25);
        EXPECT_GT(std::fabs(db(rms(run.out, half, half + seconds(0.02)) / input)), 3.0);
    }
}

// Drum hits move the input's and the output's loudness together, so the gain stays put between
// and across hits, also when the chain shifts the hits in time a little.
TEST(Level, NoPumpingOnDrums) {
    const int frames = seconds(4.0);
    std::vector<float> drums(static_cast<size_t>(frames));
    const std::vector<float> hiss = noise(frames, 1.0f, 3);
    for (int i = 0; i < frames; ++i) {
        const int sinceHit = i % seconds(0.25);
        const float accent = (i / seconds(0.25)) % 4 == 0 ? 1.0f : 0.4f;
        drums[static_cast<size_t>(i)] =
            0.8f * accent * std::exp(-sinceHit / (0.03f * 48000.0f)) * hiss[static_cast<size_t>(i)];
    }
    for (const int delay : {0, seconds(0.01)}) {
        SCOPED_TRACE(delay);
        LevelRun run(true);
        std::vector<float> chain(static_cast<size_t>(frames), 0.0f);
        for (int i = delay; i < frames; ++i)
            chain[static_cast<size_t>(i)] = 0.3f * drums[static_cast<size_t>(i - delay)];
        // The "chain" here is the delayed copy: scale 0 for the dry part, the copy as the tail.
        run.play(
            drums, [](int) { return 0.0f; }, &chain);
        float lowest = 1e9f, highest = 0.0f;
        for (int i = seconds(1.0); i < frames; ++i) {
            const float c = chain[static_cast<size_t>(i)];
            if (std::fabs(c) < 1e-3f) continue;
            const float gain = run.out[static_cast<size_t>(i)] / c;
            lowest = std::fmin(lowest, gain);
            highest = std::fmax(highest, gain);
        }
        // Hits 10 ms late leave a little swing (1.5 dB here, against 4 dB with all parts weighing
        // alike); hits on time none.
        EXPECT_LT(db(highest / lowest), delay == 0 ? 0.1 : 2.0)
            << "the gain moved from " << lowest << " to " << highest;
        EXPECT_NEAR(db(lowest), db(1.0 / 0.3), 1.0);
    }
}

// Below -70 dBFS at the input the gain holds: a tail after the input stops, a quiet input, and
// silence from the start are not pulled up.
TEST(Level, SilenceAndTailsAreNotBoosted) {
    const int frames = seconds(4.0);
    const int stop = seconds(1.5);
    const std::vector<float> loud = noise(frames, 0.17f, 11);
    const std::vector<float> tail = noise(frames, 0.001f, 13); // -63 dBFS of chain noise
    struct Case {
        const char* name;
        float inputAfterStop; // scale of the input after the stop
        float chainGain;      // before the stop
        double expectedGain;  // what the tail gets
    };
    const Case cases[] = {
        {"input stops after a quiet chain", 0.0f, 0.5f, 2.0},
        {"input falls to -85 dBFS", 0.0003f, 0.5f, 2.0},
        {"input stops after a loud chain", 0.0f, 4.0f, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> dry = loud;
        for (int i = stop; i < frames; ++i)
            dry[static_cast<size_t>(i)] *= c.inputAfterStop;
        std::vector<float> tailAfter(static_cast<size_t>(frames), 0.0f);
        for (int i = stop; i < frames; ++i)
            tailAfter[static_cast<size_t>(i)] = tail[static_cast<size_t>(i)];
        LevelRun run(true);
        run.play(
            dry, [&](int f) { return f < stop ? c.chainGain : 0.0f; }, &tailAfter);
        const double heard = rms(run.out, seconds(2.0), frames) / rms(tailAfter, seconds(2.0), frames);
        EXPECT_NEAR(heard, c.expectedGain, c.expectedGain * 0.03);
    }

    // Silence from the start: the chain's own noise goes out as it is.
    LevelRun quiet(true);
    const std::vector<float> silence(static_cast<size_t>(seconds(2.0)), 0.0f);
    quiet.play(
        silence, [](int) { return 0.0f; }, &tail);
    for (int i = 0; i < seconds(2.0); ++i)
        ASSERT_EQ(quiet.out[static_cast<size_t>(i)], tail[static_cast<size_t>(i)]) << i;
}

// A full-scale square wave, however far the chain lifts it, never passes the ceiling, while a
// chain that lowers it comes back up to the same ceiling-bounded level.
TEST(Level, NoSampleOverTheCeiling) {
    const int frames = seconds(2.0);
    std::vector<float> square(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        square[static_cast<size_t>(i)] = (i / 240) % 2 == 0 ? 1.0f : -1.0f; // 100 Hz
    for (const float chainGain : {1.0f, 4.0f, 16.0f, 0.2f}) {
        SCOPED_TRACE(chainGain);
        LevelRun run(true);
        run.play(square, [&](int) { return chainGain; });
        float peak = 0.0f;
        for (const float x : run.out)
            peak = std::fmax(peak, std::fabs(x));
        EXPECT_LE(peak, Level::kCeiling);
        EXPECT_GT(rms(run.out, seconds(1.0), frames), Level::kCeiling * 0.95) << "levelled up to it";
    }
}

// Turning it on and off while a tone plays moves the output no faster than the tone itself
// does; an abrupt gain change would jump by a large part of the amplitude in one frame.
TEST(Level, TogglingDoesNotClick) {
    struct Case {
        float amplitude;
        float chainGain;
    };
    const Case cases[] = {{0.5f, 0.25f}, {0.25f, 4.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amplitude << " x " << c.chainGain);
        const int frames = seconds(3.0);
        std::vector<float> tone(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            tone[static_cast<size_t>(i)] =
                c.amplitude * static_cast<float>(std::sin(2.0 * M_PI * 200.0 * i / kRate));
        LevelRun run(false);
        run.play(
            tone, [&](int) { return c.chainGain; }, nullptr,
            [](int frame, Level& level) { level.setEnabled(frame >= seconds(0.5) && frame < seconds(1.7)); });
        const double slope = 2.0 * M_PI * 200.0 / kRate; // largest step of a unit tone per frame
        const float largest = std::fmax(c.amplitude, c.amplitude * c.chainGain);
        float jump = 0.0f;
        for (int i = 1; i < frames; ++i)
            jump = std::fmax(
                jump, std::fabs(run.out[static_cast<size_t>(i)] - run.out[static_cast<size_t>(i - 1)]));
        EXPECT_LT(jump, largest * slope * 1.2);
        EXPECT_FALSE(run.level.engaged()) << "off and ramped out by the end";
        EXPECT_EQ(run.out.back(), tone.back() * c.chainGain) << "the output is the chain's again";
    }
}

TEST(Level, NonFiniteChainOutputDoesNotPoisonTheFollower) {
    const std::vector<float> dry = noise(seconds(1.5), 0.17f, 5);
    LevelRun run(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> spikes(dry.size(), 0.0f);
    spikes[1000] = nan;
    spikes[2000] = std::numeric_limits<float>::infinity();
    run.play(
        dry, [](int) { return 0.5f; }, &spikes);
    for (const float x : run.out)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_NEAR(db(rms(run.out, seconds(1.0), seconds(1.5)) / rms(dry, 0, seconds(1.5))), 0.0, 0.5);
}

} // namespace
} // namespace tovik

namespace tovik {

// Turned off while it lifts a quiet chain by 20 dB, the gain goes back to 1 under the ceiling: no
// sample on the way out is louder than the ceiling or the chain itself (float input may well be
// hotter than full scale).
// Host blocks that end where the leveller's parts end (one part per block) let the gain's way
// back to 1 land at the end of the first part after the switch; the ceiling must stay in for
// all of that part, not only while a ramp is still left at its end.
TEST(Level, TurningOffUnderAHighGainStaysUnderTheCeiling) {
    const int frames = seconds(2.0);
    const int part = static_cast<int>(Level::kPartMs * 0.001 * kRate);
    // Loud throughout, or quiet under the gain and loud from the switch on (nothing was cut then).
    for (const float before : {3.0f, 0.3f}) {
        for (const int block : {kBlock, part, 2 * part, 64}) {
            SCOPED_TRACE(testing::Message() << "level before " << before << ", block " << block);
            std::vector<float> dry = noise(frames, 3.0f, 0x2545F491u);
            for (int i = 0; i < seconds(1.2); ++i)
                dry[static_cast<size_t>(i)] *= before / 3.0f;
            LevelRun run(true);
            const float chainGain = 0.05f; // 26 dB quieter than the input: the gain goes to +24 dB
            run.play(
                dry, [&](int) { return chainGain; }, nullptr,
                [](int frame, Level& stage) { stage.setEnabled(frame < seconds(1.2)); }, block);
            for (int i = seconds(1.0); i < frames; ++i) {
                const float bound =
                    std::fmax(Level::kCeiling, std::fabs(dry[static_cast<size_t>(i)] * chainGain));
                ASSERT_LE(std::fabs(run.out[static_cast<size_t>(i)]), bound) << "frame " << i;
            }
            EXPECT_FALSE(run.level.engaged());
        }
    }
}

// Switched on and off faster than its fades (an automation storm), the stage never lets a
// sample out louder than the ceiling or the chain itself.
TEST(Level, RapidTogglingStaysUnderTheCeiling) {
    const int frames = seconds(3.0);
    const std::vector<float> dry = noise(frames, 3.0f, 0x9E3779B9u);
    for (const int period : {97, 331, 700, 1500}) {
        SCOPED_TRACE(period);
        LevelRun run(true);
        uint32_t s = static_cast<uint32_t>(period);
        run.play(
            dry, [](int) { return 0.1f; }, nullptr,
            [&](int frame, Level& level) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                if (frame > seconds(0.5) && frame % period < 512) level.setEnabled((s & 1u) != 0);
            });
        for (int i = 0; i < frames; ++i) {
            const float bound = std::fmax(Level::kCeiling, std::fabs(dry[static_cast<size_t>(i)] * 0.1f));
            ASSERT_LE(std::fabs(run.out[static_cast<size_t>(i)]), bound) << "frame " << i;
        }
    }
}

} // namespace tovik
