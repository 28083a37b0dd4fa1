// Synced modules through the engine, with a simulated host transport: chop's gate on the grid,
// tempo changes and loop jumps followed, playback from bar 5 the same as playing into bar 5, and
// Sync off untouched by anything the host says about its transport.

#include "EngineTestSupport.h"

#include "engine/Engine.h"
#include "engine/Sync.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace tovik::test {
namespace {

constexpr double kRate = 48000.0;

// The normalized value of a plain value on a parameter's scale.
float normalizedOf(int32_t type, int param, double plain) {
    const ParamDescriptor d = paramDescriptor(type, param);
    if (d.log) return static_cast<float>(std::log(plain / d.min) / std::log(d.max / d.min));
    return static_cast<float>((plain - d.min) / (d.max - d.min));
}

// Chop as a hard gate (SHAPE 1, MIX 1) open for 30 % of each 1/16, its free rate far from it.
Slot hardChop() {
    Slot s{};
    s.type = kModuleChop;
    s.values[0] = normalizedOf(kModuleChop, 0, 5.3);
    s.values[1] = normalizedOf(kModuleChop, 1, 3.0);
    s.values[2] = normalizedOf(kModuleChop, 2, 0.3);
    s.values[3] = normalizedOf(kModuleChop, 3, 1.0);
    s.values[4] = 1.0f;
    return s;
}

Slot moduleSlot(int32_t type, std::initializer_list<std::pair<int, double>> plains) {
    Slot s{};
    s.type = type;
    for (int i = 0; i < kSlotValues; ++i)
        s.values[i] = paramDescriptor(type, i).defaultValue;
    for (const auto& [index, plain] : plains)
        s.values[index] = normalizedOf(type, index, plain);
    return s;
}

Chain chainOf(std::initializer_list<Slot> slots) {
    Chain c{};
    for (const Slot& s : slots)
        c.slots[c.count++] = s;
    return c;
}

// A host playing from a sample position with a tempo that may change at one sample: it reports
// each block's tempo and exact musical position, as a host with a tempo map does.
struct HostTransport {
    double tempo = 120.0;
    double changeAt = -1.0; // sample of a tempo change, -1 for none
    double tempoAfter = 120.0;
    bool sync = true;
    bool playing = true;

    double tempoAt(int64_t sample) const {
        return changeAt >= 0.0 && static_cast<double>(sample) >= changeAt ? tempoAfter : tempo;
    }
    double positionAt(int64_t sample) const {
        const double s = static_cast<double>(sample);
        if (changeAt < 0.0 || s <= changeAt) return s * tempo / 60.0 / kRate;
        return changeAt * tempo / 60.0 / kRate + (s - changeAt) * tempoAfter / 60.0 / kRate;
    }
    Transport at(int64_t sample, double positionOffset = 0.0) const {
        Transport t;
        t.sync = sync;
        t.tempoKnown = true;
        t.tempo = tempoAt(sample);
        t.playing = playing;
        t.positionKnown = true;
        t.position = positionAt(sample) + positionOffset;
        return t;
    }
};

// Runs an engine block by block over input from sample `first`; the transport of each block
// comes from `transportAt` (sample index -> record).
std::vector<float> run(Engine& engine, const std::function<Transport(int64_t)>& transportAt, int64_t first,
                       int frames, int block, const std::function<float(int64_t)>& input,
                       bool right = false) {
    std::vector<float> out;
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        for (int i = 0; i < n; ++i)
            l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = input(first + done + i);
        engine.setTransport(transportAt(first + done));
        engine.processBlock(l.data(), r.data(), n);
        const std::vector<float>& side = right ? r : l;
        out.insert(out.end(), side.begin(), side.begin() + n);
    }
    return out;
}

float one(int64_t) {
    return 1.0f;
}

std::vector<int64_t> onsets(const std::vector<float>& gain) {
    std::vector<int64_t> found;
    for (size_t i = 1; i < gain.size(); ++i)
        if (gain[i - 1] == 0.0f && gain[i] != 0.0f) found.push_back(static_cast<int64_t>(i));
    return found;
}

TEST(SyncedChop, GateEdgesOnTheSixteenthGrid) {
    for (double tempo : {100.0, 137.0}) {
        SCOPED_TRACE(tempo);
        Engine engine;
        engine.prepare(kRate, 512);
        engine.loadChain(chainOf({hardChop()}));
        HostTransport host;
        host.tempo = tempo;
        // Playing from somewhere inside bar 2, in blocks that fit no grid.
        const int64_t start = 211111;
        const int frames = 4 * 48000;
        const std::vector<float> gain = run(
            engine, [&](int64_t s) { return host.at(s); }, start, frames, 441, one);
        const std::vector<int64_t> edges = onsets(gain);
        const double step = 0.25 * 60.0 / tempo * kRate; // frames per 1/16
        EXPECT_NEAR(static_cast<double>(edges.size()), frames / step, 1.5);
        for (int64_t e : edges) {
            const double at = static_cast<double>(start + e);
            // The frame nearest the line.
            const double off = at - std::round(at / step) * step;
            EXPECT_LE(std::fabs(off), 0.55) << "onset at " << at << " is " << off << " frames off its line";
        }
        // Open for 30 % of each step: the free rate no longer counts.
        const double open = std::count(gain.begin(), gain.end(), 1.0f) / static_cast<double>(frames);
        EXPECT_NEAR(open, 0.3, 0.01);
    }
}

TEST(SyncedChop, FollowsATempoChangeInsideABlock) {
    Engine engine;
    engine.prepare(kRate, 512);
    engine.loadChain(chainOf({hardChop()}));
    HostTransport host;
    host.tempo = 100.0;
    host.changeAt = 48000.0 + 300.0; // inside a 512-frame block
    host.tempoAfter = 137.0;
    const int frames = 3 * 48000;
    const int block = 512;
    const std::vector<float> gain = run(
        engine, [&](int64_t s) { return host.at(s); }, 0, frames, block, one);
    int checked = 0;
    for (int64_t e : onsets(gain)) {
        const double at = static_cast<double>(e);
        // Up to two blocks after the change the phase glides onto the new grid.
        if (at > host.changeAt && at < host.changeAt + 2 * block) continue;
        const double q = host.positionAt(e);
        const double frameQ = host.tempoAt(e) / 60.0 / kRate;
        const double off = (q - std::round(q / 0.25) * 0.25) / frameQ;
        EXPECT_LE(std::fabs(off), 0.55) << "onset at " << at << " is " << off << " frames off its line";
        ++checked;
    }
    EXPECT_GE(checked, 22) << "a second at 100 BPM and two at 137 hold about 24 steps";
}

// Stutter's cycle snaps to the nearest note value (2 Hz at 120 BPM: a quarter) and restarts on
// its grid: it records (passes the input) from each quarter line and repeats from each eighth
// between them.
TEST(SyncedStutter, CyclesStartOnTheGrid) {
    Engine engine;
    engine.prepare(kRate, 512);
    engine.loadChain(chainOf({moduleSlot(kModuleStutter, {{0, 2.1}, {1, 40.0}, {2, 0.0}, {3, 1.0}})}));
    HostTransport host;
    const int64_t start = 30001;
    auto input = [](int64_t s) { return 0.1f + 1e-6f * static_cast<float>(s % 200000); };
    const std::vector<float> out = run(
        engine, [&](int64_t s) { return host.at(s); }, start, 4 * 48000, 500, input);
    const double quarter = 24000.0;
    int records = 0;
    int repeats = 0;
    for (size_t i = 1; i < out.size(); ++i) {
        const int64_t at = start + static_cast<int64_t>(i);
        const bool passing = out[i] == input(at);
        const bool passed = out[i - 1] == input(at - 1);
        if (passing == passed) continue;
        // Recording starts on quarter lines, repeating on the eighths between them.
        const double line = passing ? std::round(at / quarter) * quarter
                                    : std::round((at - quarter / 2) / quarter) * quarter + quarter / 2;
        EXPECT_LE(std::fabs(static_cast<double>(at) - line), 0.55)
            << (passing ? "record" : "repeat") << " at " << at;
        (passing ? records : repeats) += 1;
    }
    EXPECT_GE(records, 7);
    EXPECT_GE(repeats, 7);
}

// The delay time glides to the nearest note value (480 ms at 120 BPM: a quarter, 500 ms) and back
// to the slot's time when Sync goes off, although the slot's values never change in between.
TEST(SyncedDelay, TimeHeadsForTheNoteValueAndBack) {
    Engine engine;
    engine.prepare(kRate, 512);
    engine.loadChain(chainOf({moduleSlot(kModuleDelay, {{0, 480.0}})}));
    HostTransport host;
    const Smoother& time = engine.banks[engine.activeBank].state.time.delay.time;
    const float slotTime = time.target;
    EXPECT_NEAR(slotTime, 480.0f, 0.01f);
    run(
        engine, [&](int64_t s) { return host.at(s); }, 0, 48000, 512, one);
    EXPECT_NEAR(time.target, 500.0f, 1e-3f);
    EXPECT_NEAR(time.current, 500.0f, 0.01f) << "settled after a second";
    host.sync = false;
    run(
        engine, [&](int64_t s) { return host.at(s); }, 48000, 48000, 512, one);
    EXPECT_EQ(time.target, slotTime);
    EXPECT_NEAR(time.current, slotTime, 0.01f);
}

// A loop in the host jumps back a bar and a third of a step: the tremolo's gain moves on
// smoothly, no faster than it does while playing straight.
TEST(SyncedModulation, LoopJumpsGlideWithoutClicks) {
    Engine engine;
    engine.prepare(kRate, 512);
    const Slot tremolo = moduleSlot(kModuleTremolo, {{0, 8.0}, {1, 1.0}, {2, 0.0}, {3, 1.0}});
    engine.loadChain(chainOf({tremolo}));
    HostTransport host;
    const int64_t loopEnd = 96000 * 2;
    const double jumpBack = 4.0 + 0.25 / 3.0;
    auto transportAt = [&](int64_t s) { return s < loopEnd ? host.at(s) : host.at(s - loopEnd, jumpBack); };
    const std::vector<float> gain = run(engine, transportAt, 0, 96000 * 3, 512, one);
    float steady = 0.0f;
    for (int64_t i = 1; i < loopEnd; ++i)
        steady = std::max(steady, std::fabs(gain[static_cast<size_t>(i)] - gain[static_cast<size_t>(i - 1)]));
    float around = 0.0f;
    for (int64_t i = loopEnd - 2000; i < loopEnd + 20000; ++i)
        around = std::max(around, std::fabs(gain[static_cast<size_t>(i)] - gain[static_cast<size_t>(i - 1)]));
    ASSERT_GT(steady, 0.0f);
    EXPECT_LE(around, steady * 1.6f) << "at most half again the speed while gliding";
}

// Modules whose only state is their phase play from bar 5 exactly as they do after four bars.
TEST(SyncedPlayback, FromBarFiveAsAfterFourBars) {
    const Chain phaseOnly = chainOf({hardChop(), moduleSlot(kModuleTremolo, {{0, 3.1}, {1, 0.8}}),
                                     moduleSlot(kModuleAutoPan, {{0, 0.7}})});
    HostTransport host;
    host.tempo = 100.0;
    const int64_t bar = 4 * 60 * 48000 / 100; // 115200 frames, 240 blocks of 480
    auto input = [](int64_t s) {
        return 0.5f * static_cast<float>(std::sin(0.0123 * static_cast<double>(s)));
    };
    auto transportAt = [&](int64_t s) { return host.at(s); };
    for (bool right : {false, true}) {
        Engine fromStart;
        fromStart.prepare(kRate, 512);
        fromStart.loadChain(phaseOnly);
        const std::vector<float> whole =
            run(fromStart, transportAt, 0, static_cast<int>(5 * bar), 480, input, right);
        Engine fromBar5;
        fromBar5.prepare(kRate, 512);
        fromBar5.loadChain(phaseOnly);
        const std::vector<float> late =
            run(fromBar5, transportAt, 4 * bar, static_cast<int>(bar), 480, input, right);
        ASSERT_EQ(late.size(), static_cast<size_t>(bar));
        size_t differing = 0;
        for (size_t i = 0; i < late.size(); ++i)
            differing += late[i] != whole[static_cast<size_t>(4 * bar) + i];
        EXPECT_EQ(differing, 0u) << (right ? "right" : "left");
    }
}

// Off, the host's transport changes nothing: the chain plays as it does with no transport at all.
TEST(SyncOff, TransportIgnored) {
    const Chain chain = chainOf({hardChop(), moduleSlot(kModuleStutter, {}), moduleSlot(kModuleDelay, {}),
                                 moduleSlot(kModuleGlitch, {}), moduleSlot(kModuleTremolo, {}),
                                 moduleSlot(kModuleFlanger, {})});
    auto input = [](int64_t s) {
        return 0.3f * static_cast<float>(std::sin(0.031 * static_cast<double>(s)));
    };
    Engine plain;
    plain.prepare(kRate, 512);
    plain.loadChain(chain);
    std::vector<float> l(512), r(512), expected;
    for (int64_t b = 0; b < 200; ++b) {
        for (int i = 0; i < 512; ++i)
            l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = input(b * 512 + i);
        plain.processBlock(l.data(), r.data(), 512);
        expected.insert(expected.end(), l.begin(), l.end());
    }
    Engine told;
    told.prepare(kRate, 512);
    told.loadChain(chain);
    HostTransport host;
    host.sync = false;
    host.tempo = 137.0;
    const std::vector<float> got = run(
        told, [&](int64_t s) { return host.at(s); }, 0, 200 * 512, 512, input);
    EXPECT_TRUE(got == expected);
}

} // namespace
} // namespace tovik::test
