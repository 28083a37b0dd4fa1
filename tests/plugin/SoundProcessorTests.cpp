// The sound processor driven directly, as a second format's shell drives it (plain values, plain
// channel pointers), plays what the VST 3 bundle plays for the same seed, character and settings,
// sample for sample: what the VST 3 shell adds is translation, never sound.

#include "Playing.h"

#include "model/Normalized.h"
#include "model/ParameterCodec.h"
#include "processing/SoundProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::test {
namespace {

struct ParityCase {
    int character;
    uint32_t seed;
    double rate;
    int32 block;
    int32 sampleSize;
    bool level;
    bool sync;
    float mix;
};

// Drives both through the same blocks: the settings in the first one, then blocks of changing
// lengths (whole, odd, one frame) over the same noise.
template <typename Sample> void expectParity(const ParityCase& c) {
    Playing vst(c.rate, c.block, c.sampleSize);
    vst.fillInput(7);

    SoundProcessor sound;
    sound.initialize(0.0, 0);
    sound.prepare(c.rate, c.block);
    sound.reseat(); // activation
    sound.reseat(); // processing switched on

    const std::map<int32, double> settings = {
        {kParamCharacter, characterValue(c.character)},
        {kParamSeedHigh, seedHighValue(c.seed)},
        {kParamSeedLow, seedLowValue(c.seed)},
        {kParamMix, c.mix},
        {kParamLevel, c.level ? 1.0 : 0.0},
        {kParamSync, c.sync ? 1.0 : 0.0},
    };
    std::vector<Sample> outL(static_cast<size_t>(c.block)), outR(static_cast<size_t>(c.block));
    // The same input the bundle reads, in the same sample size.
    std::vector<Sample> inL(static_cast<size_t>(c.block)), inR(static_cast<size_t>(c.block));
    for (int32 f = 0; f < c.block; ++f) {
        inL[static_cast<size_t>(f)] = static_cast<Sample>(vst.buffers.input(0, f));
        inR[static_cast<size_t>(f)] = static_cast<Sample>(vst.buffers.input(1, f));
    }
    const int32 lengths[] = {c.block, c.block / 3 + 1, 1, c.block, c.block - 1};
    for (int b = 0; b < 60; ++b) {
        const int32 frames = lengths[b % 5];
        const std::map<int32, double> none;
        const std::map<int32, double>& params = b == 0 ? settings : none;
        ASSERT_EQ(vst.run(frames, params), kResultOk);

        std::vector<ParameterValue> values;
        for (const auto& [id, value] : params)
            values.push_back(ParameterValue{id, clampNormalized(value)});
        sound.applyParameters(values.data(), static_cast<int>(values.size()));
        sound.startBlock();
        sound.beginNotes(frames);
        Transport transport; // what the test host's context says
        transport.tempoKnown = true;
        transport.tempo = 120.0;
        transport.playing = true;
        sound.setTransport(transport);
        Sample* out[2] = {outL.data(), outR.data()};
        sound.process<Sample>(inL.data(), inR.data(), true, out, 2, frames, true);
        sound.finishBlock();
        const SoundReport report = sound.report();
        sound.confirmReport(report, true, true, true);
        EXPECT_EQ(vst.reportedSeed(), report.seed) << "block " << b;

        for (int ch = 0; ch < 2; ++ch) {
            const std::vector<Sample>& ours = ch == 0 ? outL : outR;
            for (int32 f = 0; f < frames; ++f) {
                const double a = vst.buffers.output(ch, f);
                const double d = static_cast<double>(ours[static_cast<size_t>(f)]);
                if (std::memcmp(&a, &d, sizeof a) != 0) {
                    ADD_FAILURE() << "character " << c.character << " seed " << c.seed << " rate " << c.rate
                                  << " block " << c.block << ": block " << b << " channel " << ch << " frame "
                                  << f << ": " << a << " against " << d;
                    return;
                }
            }
        }
    }
}

TEST(SoundProcessor, PlaysWhatTheVst3BundlePlays) {
    const ParityCase cases[] = {
        {0, 1234567u, 48000.0, 512, kSample32, false, false, 1.0f},
        {1, 99u, 44100.0, 256, kSample32, true, false, 1.0f},
        {2, 4000000001u, 96000.0, 64, kSample64, false, true, 0.6f},
        {3, 31337u, 48000.0, 1024, kSample64, true, true, 1.0f},
        {4, 8675309u, 44100.0, 128, kSample32, false, true, 0.3f},
    };
    for (const ParityCase& c : cases) {
        if (c.sampleSize == kSample64)
            expectParity<double>(c);
        else
            expectParity<float>(c);
    }
}

} // namespace
} // namespace tovik::test
