// Reverb behaviour: buffer sizing per sample rate, the value mapping that shapes the room,
// the dry path, the predelay distance, the cloud amounts' glide and the limiter.

#include "engine/Reverb.h"
#include "model/Catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tovik {
namespace {

// SIZE, DAMP, WIDTH, MIX, PREDLY, CLOUD, REVERSE, SHIMMER
struct ReverbValues {
    // The defaults, in the order listed above: size 0.6, damp 0.45, width 0.8, mix 0.35, predelay
    // 0.2, and the three cloud amounts off.
    float v[8] = {0.6f, 0.45f, 0.8f, 0.35f, 0.2f, 0.0f, 0.0f, 0.0f};
};

// Builds a full set by position; cloud, reverse and shimmer default to 0.
ReverbValues values(float size, float damp, float width, float mix, float predelay, float cloud = 0.0f,
                    float reverse = 0.0f, float shimmer = 0.0f) {
    return ReverbValues{{size, damp, width, mix, predelay, cloud, reverse, shimmer}};
}

// Deterministic stereo noise with different channels.
void fillNoise(std::vector<float>& l, std::vector<float>& r, uint32_t seed, float level) {
    // A linear congruential generator. The top 24 bits, divided by 2^23 and less 1, give a value
    // in [-1, 1), which is then scaled by level. Left and right take alternate draws so the
    // channels differ.
    uint32_t s = seed;
    for (size_t i = 0; i < l.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        l[i] = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        s = s * 1664525u + 1013904223u;
        r[i] = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
}

// Runs the reverb over whole buffers in blocks of 512 frames.
void run(ReverbState& s, std::vector<float>& l, std::vector<float>& r) {
    // The last call takes only the remaining frames; for example, 24000 frames give 46 blocks of
    // 512 and one of 448.
    for (size_t p = 0; p < l.size(); p += 512) {
        const int n = static_cast<int>(std::min<size_t>(512, l.size() - p));
        // An ASSERT inside a void helper returns from run, not from the calling test, at the first
        // call that returns false.
        ASSERT_TRUE(process(s, kModuleReverb, l.data() + p, r.data() + p, n));
    }
}

// Prepares a reverb at a rate and applies values with the last argument true, using ReverbValues'
// defaults unless others are given.
struct Prepared {
    ReverbState s;
    explicit Prepared(double rate, const ReverbValues& v = ReverbValues{}) {
        prepare(s, rate);
        applyParameters(s, kModuleReverb, v.v, true);
    }
};

TEST(Reverb, BufferLengthsFollowTheSampleRate) {
    // Comb lengths in frames at 44.1 kHz; the second eight are the first eight plus 23. Each
    // length is scaled to the rate and then 4 is added.
    const int combs[16] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617,
                           1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
    const int allpasses[8] = {556, 441, 341, 225, 579, 464, 364, 248};
    struct Case {
        double rate;
        double effective;
        int firstComb;
        int predelay;
        int cloud;
    };
    // For example, at 48 kHz the first comb is 4 + int(48000 * 1116 / 44100) = 4 + 1214 = 1218. A
    // rate of 0 is sized as if it were 44.1 kHz.
    const Case cases[] = {
        {44100.0, 44100.0, 1120, 5741, 66158}, {88200.0, 88200.0, 2236, 11474, 132308},
        {48000.0, 48000.0, 1218, 6248, 72008}, {0.0, 44100.0, 1120, 5741, 66158},
        {8000.0, 8000.0, 206, 1048, 12008},    {192000.0, 192000.0, 4862, 24968, 288008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ReverbState s;
        prepare(s, c.rate);
        EXPECT_EQ(s.combs[0].size, c.firstComb);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(s.combs[k].size, 4 + static_cast<int>(c.effective * combs[k] / 44100.0)) << k;
            EXPECT_EQ(s.combs[k].buffer.size(), static_cast<size_t>(s.combs[k].size));
        }
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(s.allpasses[k].size, 4 + static_cast<int>(c.effective * allpasses[k] / 44100.0)) << k;
        EXPECT_EQ(s.predelayLength, c.predelay);
        EXPECT_EQ(s.cloudStage.size, c.cloud);
        // The cloud buffers may be longer than the stage's size, but never shorter.
        EXPECT_GE(s.cloudStage.left.size(), static_cast<size_t>(c.cloud));
    }
}

TEST(Reverb, PrepareSetsTheDefaultRoom) {
    ReverbState s;
    prepare(s, 48000.0);
    // These follow from the default set and the mappings checked below. Feedback is 0.7 + 0.28 *
    // 0.6 = 0.868, and damp1 is 0.85 * 0.45 = 0.3825.
    EXPECT_FLOAT_EQ(s.feedback, 0.868f);
    EXPECT_FLOAT_EQ(s.damp1, 0.3825f);
    EXPECT_FLOAT_EQ(s.mix, 0.35f);
    EXPECT_EQ(s.predelay, 960);
    EXPECT_EQ(s.limiterGain, 1.0f);
    EXPECT_EQ(s.cloudStage.cloud.target, 0.0f);
}

TEST(Reverb, NormalizedValuesMapToTheRoom) {
    struct Case {
        ReverbValues v;
        float feedback;
        float inputGain;
        float damp1;
        float wet1;
        float wet2;
    };
    // The rows show linear maps: feedback runs 0.7 to 0.98 and inputGain 0.03 to 0.01 as size
    // rises, and damp1 is 0.85 times damp. As width goes 0 to 1, wet1 goes 0.5 to 1 and wet2 goes
    // 0.5 to 0. The last row gives the width-0 pair, so a NaN width lands on 0.
    const Case cases[] = {
        {values(0.0f, 0.0f, 0.0f, 1.0f, 0.0f), 0.7f, 0.03f, 0.0f, 0.5f, 0.5f},
        {values(1.0f, 1.0f, 1.0f, 1.0f, 0.0f), 0.98f, 0.01f, 0.85f, 1.0f, 0.0f},
        {values(0.5f, 0.5f, 0.5f, 1.0f, 0.0f), 0.84f, 0.02f, 0.425f, 0.75f, 0.25f},
        // Out-of-range and NaN values clamp to the ends of [0, 1].
        {values(7.0f, -3.0f, NAN, 1.0f, 0.0f), 0.98f, 0.01f, 0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        ReverbState s;
        prepare(s, 44100.0);
        applyParameters(s, kModuleReverb, c.v.v, false);
        EXPECT_FLOAT_EQ(s.feedback, c.feedback);
        EXPECT_FLOAT_EQ(s.inputGain, c.inputGain);
        EXPECT_FLOAT_EQ(s.damp1, c.damp1);
        // In every row, damp2 is the complement of damp1.
        EXPECT_FLOAT_EQ(s.damp2, 1.0f - c.damp1);
        EXPECT_FLOAT_EQ(s.wet1, c.wet1);
        EXPECT_FLOAT_EQ(s.wet2, c.wet2);
    }
}

TEST(Reverb, WidthZeroGivesAMonoWetSignal) {
    // With mix 1 and width 0 both channels must match sample for sample. Energy above 1 proves the
    // wet signal is not silence.
    Prepared p(48000.0, values(0.8f, 0.4f, 0.0f, 1.0f, 0.1f));
    std::vector<float> l(24000), r(24000);
    fillNoise(l, r, 11, 0.5f);
    run(p.s, l, r);
    double energy = 0.0;
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i], r[i]) << i;
        energy += static_cast<double>(l[i]) * l[i];
    }
    EXPECT_GT(energy, 1.0);

    // Full width keeps the channels apart.
    Prepared wide(48000.0, values(0.8f, 0.4f, 1.0f, 1.0f, 0.1f));
    fillNoise(l, r, 11, 0.5f);
    run(wide.s, l, r);
    // The same seed refills the noise, so width is the only difference between the two runs.
    EXPECT_NE(l, r);
}

// The first frame at which the output leaves zero after an impulse at frame 0.
int onsetFrame(double rate, float predly01) {
    // Width 1 and mix 1; the result is the first nonzero frame, or -1 if none appears within 20000
    // frames.
    Prepared p(rate, values(0.5f, 0.5f, 1.0f, 1.0f, predly01));
    std::vector<float> l(20000, 0.0f), r(20000, 0.0f);
    l[0] = r[0] = 1.0f;
    run(p.s, l, r);
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] != 0.0f || r[i] != 0.0f) return static_cast<int>(i);
    return -1;
}

TEST(Reverb, FullPredelayHoldsTheRoomBack120Milliseconds) {
    const struct {
        double rate;
        int frames;
    } cases[] = {{48000.0, 5760}, {44100.0, 5292}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const int direct = onsetFrame(c.rate, 0.0f);
        const int delayed = onsetFrame(c.rate, 1.0f);
        // direct > 0 also rules out -1, and shows that nothing reaches the output on frame 0 even
        // with mix 1.
        ASSERT_GT(direct, 0);
        EXPECT_EQ(delayed - direct, c.frames);
    }
}

TEST(Reverb, CloudAmountsGlideAndJumpAfterReset) {
    const double rate = 48000.0;
    Prepared p(rate);
    const ReverbValues on = values(0.6f, 0.45f, 0.8f, 0.35f, 0.2f, 1.0f, 0.5f, 0.25f);
    applyParameters(p.s, kModuleReverb, on.v, false);
    // One-frame buffers let the glide be watched frame by frame.
    std::vector<float> l(1, 0.1f), r(1, 0.1f);
    const CloudStage& cs = p.s.cloudStage;
    int frames = 0;
    auto advance = [&](int count) {
        for (int i = 0; i < count; ++i, ++frames) {
            l[0] = r[0] = 0.1f;
            process(p.s, kModuleReverb, l.data(), r.data(), 1);
        }
    };
    advance(1);
    // After one frame the cloud amount has left 0 but is still under 0.01 of its target of 1, so
    // it glides rather than jumps.
    EXPECT_GT(cs.cloud.current, 0.0f);
    EXPECT_LT(cs.cloud.current, 0.01f);
    // advance runs up to an absolute total: 2400 frames at 48 kHz, minus the frames already run.
    advance(static_cast<int>(0.05 * rate) - frames); // 50 ms: most, not all of the way
    EXPECT_GT(cs.cloud.current, 0.9f);
    EXPECT_LT(cs.cloud.current, 0.99f);
    // Reverse targets 0.5, and its current value divided by 0.5 tracks the cloud's fraction, so
    // both glide at one rate.
    EXPECT_NEAR(cs.reverse.current / 0.5f, cs.cloud.current, 1e-5f);
    advance(static_cast<int>(0.1 * rate) - frames); // 100 ms: there
    EXPECT_GT(cs.cloud.current, 0.99f);
    EXPECT_GT(cs.shimmer.current, 0.99f * 0.25f);

    const ReverbValues off = values(0.6f, 0.45f, 0.8f, 0.35f, 0.2f, 0.0f, 0.0f, 0.0f);
    applyParameters(p.s, kModuleReverb, off.v, false);
    // reset sets each current amount straight to its target: 0 after the off set, then 1, 0.5 and
    // 0.25 after the on set.
    reset(p.s);
    EXPECT_EQ(cs.cloud.current, 0.0f);
    EXPECT_EQ(cs.reverse.current, 0.0f);
    applyParameters(p.s, kModuleReverb, on.v, false);
    reset(p.s);
    EXPECT_EQ(cs.cloud.current, 1.0f);
    EXPECT_EQ(cs.reverse.current, 0.5f);
    EXPECT_EQ(cs.shimmer.current, 0.25f);
}

TEST(Reverb, LimiterHoldsPeaksWhileTheCloudIsActive) {
    // A full room with every cloud amount on is fed a 3.5-amplitude sine pair. Peaks must stay at
    // or below 0.95, with a small float tolerance, yet still exceed 0.9.
    Prepared p(48000.0, values(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f));
    std::vector<float> l(96000), r(96000);
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = 3.5f * std::sin(0.01f * static_cast<float>(i));
        r[i] = 3.5f * std::sin(0.013f * static_cast<float>(i));
    }
    run(p.s, l, r);
    float peak = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
        peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    EXPECT_LE(peak, 0.95f * (1.0f + 1e-6f));
    EXPECT_GT(peak, 0.9f);
    // A gain below 1 shows the limiter actually acted, rather than the output happening to stay
    // low.
    EXPECT_LT(p.s.limiterGain, 0.99999f);
}

TEST(Reverb, LimiterStaysOffWhenTheCloudNeverWasActive) {
    // Mix 0.5 and no cloud: the peak passes 0.95, yet limiterGain must stay exactly 1.
    Prepared p(48000.0, values(1.0f, 0.0f, 1.0f, 0.5f, 0.0f));
    std::vector<float> l(96000), r(96000);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = 3.5f * std::sin(0.01f * static_cast<float>(i));
    run(p.s, l, r);
    float peak = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
        peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    EXPECT_GT(peak, 0.95f); // loud enough that an active limiter would have acted
    EXPECT_EQ(p.s.limiterGain, 1.0f);
}

TEST(Reverb, CloudStageAddsGrainsToTheOutput) {
    // Dry off, room input negligible: what remains at the output early on is the cloud.
    auto energyOf = [](float cloud, float reverse, float shimmer) {
        // Size 0 and damp 0 with mix 1; only the cloud, reverse and shimmer amounts change between
        // calls.
        Prepared p(48000.0, values(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, cloud, reverse, shimmer));
        std::vector<float> l(48000), r(48000);
        fillNoise(l, r, 3, 0.5f);
        run(p.s, l, r);
        double e = 0.0;
        for (size_t i = 0; i < l.size(); ++i)
            e += static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
        return e;
    };
    const double plain = energyOf(0.0f, 0.0f, 0.0f);
    // Cloud or reverse alone must at least double the energy; shimmer alone needs only a 20% rise.
    EXPECT_GT(energyOf(1.0f, 0.0f, 0.0f), 2.0 * plain);
    EXPECT_GT(energyOf(0.0f, 1.0f, 0.0f), 2.0 * plain);
    EXPECT_GT(energyOf(0.0f, 0.0f, 1.0f), 1.2 * plain);
}

// Without flush-to-zero: a stopped input leads to an output that reaches exact zero and
// never passes through subnormal values on the way.
TEST(Reverb, TailEndsInExactSilenceWithoutSubnormals) {
    struct Case {
        ReverbValues v;
        double seconds; // generous bound for the room to decay below 1e-30
    };
    // The second case has full predelay and all three cloud amounts on, so the predelay and cloud
    // buffers must drain too.
    const Case cases[] = {
        {values(0.0f, 1.0f, 1.0f, 1.0f, 0.0f), 10.0},
        {values(0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.7f, 0.6f, 0.5f), 12.0},
    };
    for (const Case& c : cases) {
        const double rate = 44100.0;
        Prepared p(rate, c.v);
        std::vector<float> l(static_cast<size_t>(rate * 0.5)), r(l.size());
        fillNoise(l, r, 5, 0.9f);
        run(p.s, l, r);
        std::vector<float> zl(512), zr(512);
        int silentSince = -1;
        // 10 s at 44.1 kHz gives 861 whole blocks.
        const int blocks = static_cast<int>(c.seconds * rate / 512);
        for (int b = 0; b < blocks; ++b) {
            std::fill(zl.begin(), zl.end(), 0.0f);
            std::fill(zr.begin(), zr.end(), 0.0f);
            process(p.s, kModuleReverb, zl.data(), zr.data(), 512);
            bool silent = true;
            for (int i = 0; i < 512; ++i) {
                // Every output sample is checked while the tail decays, not only at the end.
                ASSERT_NE(std::fpclassify(zl[i]), FP_SUBNORMAL) << b;
                ASSERT_NE(std::fpclassify(zr[i]), FP_SUBNORMAL) << b;
                silent = silent && zl[i] == 0.0f && zr[i] == 0.0f;
            }
            // silentSince marks the first block of the current silent run, and any later sound
            // clears it. A value of 0 or more therefore means silence held through the last block.
            if (!silent)
                silentSince = -1;
            else if (silentSince < 0)
                silentSince = b;
        }
        ASSERT_GE(silentSince, 0) << "still ringing after " << c.seconds << " s";
        // Once silent, both quiet flags must be set and every comb buffer must hold exact zeros.
        EXPECT_TRUE(p.s.combsQuiet);
        EXPECT_TRUE(p.s.allpassesQuiet);
        for (const ReverbComb& comb : p.s.combs)
            for (float x : comb.buffer)
                ASSERT_EQ(x, 0.0f);
    }
}

TEST(Reverb, ResetClearsTheRoom) {
    // A large room with the cloud half on is filled with noise. After reset, 20000 frames of
    // silence must come out as exact zeros with the limiter back at 1.
    Prepared p(48000.0, values(1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.5f));
    std::vector<float> l(20000), r(20000);
    fillNoise(l, r, 9, 0.7f);
    run(p.s, l, r);
    reset(p.s);
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    run(p.s, l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }
    EXPECT_EQ(p.s.limiterGain, 1.0f);
}

// Block boundaries must not change the sound: one long call and many odd-sized calls agree.
TEST(Reverb, BlockSizeDoesNotChangeTheResult) {
    // One run uses 512-frame blocks; the other cycles through sizes 1, 7, 300, 512, 33 and 129.
    // The outputs must match exactly.
    const ReverbValues v = values(0.7f, 0.3f, 0.9f, 0.6f, 0.4f, 0.6f, 0.4f, 0.5f);
    Prepared a(44100.0, v), b(44100.0, v);
    std::vector<float> l1(30000), r1(30000);
    fillNoise(l1, r1, 13, 0.6f);
    std::vector<float> l2 = l1, r2 = r1;
    run(a.s, l1, r1);
    const int sizes[] = {1, 7, 300, 512, 33, 129};
    size_t p = 0;
    for (int k = 0; p < l2.size(); ++k) {
        // Each call is clipped to the remaining frames, so the last one may be shorter than its
        // listed size.
        const int n = static_cast<int>(std::min<size_t>(sizes[k % 6], l2.size() - p));
        process(b.s, kModuleReverb, l2.data() + p, r2.data() + p, n);
        p += static_cast<size_t>(n);
    }
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

} // namespace
} // namespace tovik
