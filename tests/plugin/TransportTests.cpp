// The processor and the host's transport through the loaded bundle: with Sync on, a hard chop
// opens on the grid of the tempo and position the host reports (or of 120 BPM when it reports
// no tempo); with Sync off, what the host reports changes no sample.

#include "Playing.h"

#include "model/Catalogue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::test {
namespace {

// Chop alone: DIV 3 (1/16), WIDTH 0.3, SHAPE 1 (hard gate), MIX 1.
std::vector<char> hardChopState() {
    Chain chain{};
    chain.count = 1;
    chain.slots[0].type = kModuleChop;
    const float values[] = {0.2f, 0.6f, (0.3f - 0.05f) / 0.95f, 1.0f / 3.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
        chain.slots[0].values[i] = values[i];
    return StateWriter().header(77, 0.5f, 1.0f).chain(chain).word(0).word(0).word(0).bytes;
}

enum class Context { None, TempoOnly, Playing };

// Blocks from sample 0 on, the context telling what the host knows; left output channel.
std::vector<float> play(Context context, bool sync, double tempo, int blocks) {
    Playing p;
    EXPECT_EQ(p.loadState(hardChopState()), kResultOk);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        ProcessContext& c = p.buffers.context;
        c.state = 0;
        c.tempo = tempo;
        c.projectTimeSamples = static_cast<int64>(b) * p.block;
        c.projectTimeMusic = static_cast<double>(b) * p.block * tempo / 60.0 / p.rate;
        if (context != Context::None) c.state |= ProcessContext::kPlaying;
        if (context == Context::Playing)
            c.state |= ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
        p.fillInput(static_cast<uint32_t>(b + 1));
        std::map<int32, double> params;
        if (b == 0) params[tovik::kParamSync] = sync ? 1.0 : 0.0;
        EXPECT_EQ(p.run(p.block, params), kResultOk);
        const std::vector<float> block = p.output(0, p.block);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<int64_t> openings(const std::vector<float>& out) {
    std::vector<int64_t> found;
    int zeros = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0.0f) {
            ++zeros;
            continue;
        }
        if (zeros >= 32) found.push_back(static_cast<int64_t>(i));
        zeros = 0;
    }
    return found;
}

TEST(HostTransport, SyncedChopOpensOnTheHostsGrid) {
    struct Case {
        const char* what;
        Context context;
        double tempo;
        double gridTempo;
    };
    const Case cases[] = {
        {"100 BPM, playing", Context::Playing, 100.0, 100.0},
        {"137 BPM, playing", Context::Playing, 137.0, 137.0},
        {"no tempo from the host: 120", Context::TempoOnly, 87.0, 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> out = play(c.context, true, c.tempo, 400);
        const std::vector<int64_t> found = openings(out);
        const double step = 0.25 * 60.0 / c.gridTempo * 48000.0;
        ASSERT_GT(found.size(), 20u);
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_NEAR(static_cast<double>(found[i] - found[i - 1]), step, 1.01) << "opening " << i;
        if (c.context == Context::Playing) {
            for (int64_t f : found) {
                const double off = static_cast<double>(f) - std::round(f / step) * step;
                EXPECT_LE(std::fabs(off), 0.55) << "opened at " << f;
            }
        }
    }
}

TEST(HostTransport, SyncOffIgnoresWhatTheHostReports) {
    const std::vector<float> without = play(Context::None, false, 120.0, 100);
    EXPECT_TRUE(play(Context::Playing, false, 137.0, 100) == without);
    EXPECT_TRUE(play(Context::TempoOnly, false, 91.0, 100) == without);
    EXPECT_FALSE(play(Context::Playing, true, 137.0, 100) == without);
}

} // namespace
} // namespace tovik::test
