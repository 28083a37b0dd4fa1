// Note divisions and the phase lock that keeps synced modules on the host's grid.

#include "engine/Sync.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace tovik;

// The cases show the step index rounding to the nearest division (2.49 gives 1/8, 2.5 gives 1/16),
// clamping to 1/2 below and 1/64 above, and NaN landing on 1/2.
TEST(NoteDivisions, ChopSteps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, const char*> cases[] = {
        {0.0f, "1/2"},  {1.0f, "1/4"},  {2.0f, "1/8"},  {3.0f, "1/16"}, {4.0f, "1/32"}, {5.0f, "1/64"},
        {2.49f, "1/8"}, {2.5f, "1/16"}, {-3.0f, "1/2"}, {9.0f, "1/64"}, {nan, "1/2"},
    };
    for (const auto& [div, label] : cases)
        EXPECT_STREQ(chopDivision(div).label, label) << div;
    // Step 3 is a sixteenth, a quarter of a quarter note.
    EXPECT_EQ(chopDivision(3.0f).quarters, 0.25);
}

// Worked through at 120 bpm, a quarter lasts 500 ms: 2 Hz is one quarter, 3 Hz is 2/3 of a quarter
// (triplet), 4/3 Hz is 1.5 quarters (dotted), and 375 ms is 1.5 eighths. With a 1600 ms ceiling,
// the whole note (2000 ms) is out and the dotted half (1500 ms) is the longest that fits.
TEST(NoteDivisions, NearestStraightDottedOrTriplet) {
    struct Case {
        const char* what;
        const NoteDivision& got;
        const char* label;
    };
    const Case cases[] = {
        {"2 Hz at 120 is a quarter", divisionForRate(2.0, 120.0), "1/4"},
        {"3 Hz at 120 is a quarter triplet", divisionForRate(3.0, 120.0), "1/4T"},
        {"4/3 Hz at 120 is a dotted quarter", divisionForRate(4.0 / 3.0, 120.0), "1/4."},
        {"just off a sixteenth", divisionForRate(8.3, 120.0), "1/16"},
        {"slower than four bars", divisionForRate(0.01, 120.0), "4/1."},
        {"faster than 1/64", divisionForRate(500.0, 120.0), "1/64T"},
        {"no rate: the longest", divisionForRate(0.0, 120.0), "4/1."},
        {"375 ms at 120 is a dotted eighth", divisionForTime(375.0, 120.0), "1/8."},
        {"150 ms at 100 is a sixteenth", divisionForTime(150.0, 100.0), "1/16"},
        {"held to what the line holds", divisionForTime(3000.0, 120.0, 1600.0), "1/2."},
        {"nothing fits: the shortest", divisionForTime(10.0, 120.0, 1.0), "1/64T"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.got.label, c.label) << c.what;
    // For exact picks, divisionMs and divisionHz give back the time and rate the division was
    // chosen from.
    EXPECT_NEAR(divisionMs(divisionForTime(375.0, 120.0), 120.0), 375.0, 1e-9);
    EXPECT_NEAR(divisionHz(divisionForRate(3.0, 120.0), 120.0), 3.0, 1e-9);
}

// The clock is on with sync and locked only when playing with both tempo and position known;
// quartersPerFrame is tempo / 60 / sample rate, about 3.47e-5 at 100 bpm and 48 kHz.
TEST(TransportClock, LocksOnlyWhilePlayingWithTempoAndPosition) {
    Transport t;
    t.sync = true;
    t.tempoKnown = true;
    t.tempo = 100.0;
    t.playing = true;
    t.positionKnown = true;
    t.position = 8.0;
    SyncClock c = clockFor(t, 48000.0);
    EXPECT_TRUE(c.on);
    EXPECT_TRUE(c.locked);
    EXPECT_DOUBLE_EQ(c.quartersPerFrame, 100.0 / 60.0 / 48000.0);

    Transport stopped = t;
    stopped.playing = false;
    EXPECT_FALSE(clockFor(stopped, 48000.0).locked);
    EXPECT_EQ(clockFor(stopped, 48000.0).tempo, 100.0) << "stopped, it runs free at the host's tempo";

    Transport noTempo = t;
    noTempo.tempoKnown = false;
    EXPECT_FALSE(clockFor(noTempo, 48000.0).locked);
    // An unknown tempo, like a NaN one below, is replaced by kFallbackTempo.
    EXPECT_EQ(clockFor(noTempo, 48000.0).tempo, kFallbackTempo);

    Transport nonsense = t;
    nonsense.tempo = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(clockFor(nonsense, 48000.0).tempo, kFallbackTempo);
}

namespace {

// Runs a phase the way a module does, block by block, and returns the frames at which it wraps.
struct LockedOscillator {
    // Phase in cycles of the synced period, kept in [0, 1) by the wrap below.
    float phase = 0.0f;
    PhaseLock lock;
    std::vector<double> wraps; // in quarter notes, from the clock
    // Follows lockPhase's plan for one block: start the phase where it says, add its increment
    // each frame, and log the clock position of each frame on which the phase crosses 1.
    void block(const SyncClock& clock, double cycle, int frames) {
        const PhaseRun run = lockPhase(phase, lock, cycle, clock, frames);
        phase = run.start;
        for (int n = 0; n < frames; ++n) {
            phase += run.increment;
            if (phase >= 1.0f) {
                phase -= 1.0f;
                wraps.push_back(clock.position + clock.quartersPerFrame * n);
            }
        }
    }
};

// A synced, playing transport with known tempo and position, at 48 kHz.
SyncClock playingAt(double tempo, double position) {
    Transport t;
    t.sync = t.tempoKnown = t.playing = t.positionKnown = true;
    t.tempo = tempo;
    t.position = position;
    return clockFor(t, 48000.0);
}

} // namespace

// 400 blocks of 441 frames start at 3.1 quarters with the phase at 0.6, off the grid, so the lock
// must pull it onto sixteenths.
TEST(PhaseLock, WrapsOnTheGridAndGlidesBackAfterAJump) {
    const double cycle = 0.25; // sixteenths
    for (double tempo : {100.0, 137.0}) {
        SCOPED_TRACE(tempo);
        LockedOscillator osc;
        osc.phase = 0.6f; // wherever it was while stopped
        double position = 3.1;
        const int frames = 441;
        for (int b = 0; b < 400; ++b) {
            const SyncClock clock = playingAt(tempo, position);
            osc.block(clock, cycle, frames);
            position += clock.quartersPerFrame * frames;
        }
        const double frameQuarters = tempo / 60.0 / 48000.0;
        ASSERT_GT(osc.wraps.size(), 20u);
        for (double q : osc.wraps) {
            // The frame nearest the grid line.
            const double off = (q / cycle - std::round(q / cycle)) * cycle;
            // Within a frame; single-precision steps over a 441-frame block add up to a sixth.
            EXPECT_LE(std::fabs(off), frameQuarters * 0.7) << "wrap at " << q;
        }

        // The loop jumps back to bar 2 and a third of a step: the phase does not jump with it.
        osc.wraps.clear();
        position = 4.0 + cycle / 3.0;
        int settledAfter = -1;
        for (int b = 0; b < 200; ++b) {
            const SyncClock clock = playingAt(tempo, position);
            const PhaseRun run = lockPhase(osc.phase, osc.lock, cycle, clock, frames);
            if (b == 0) {
                // On the jump the lock keeps the phase continuous rather than snapping it.
                EXPECT_EQ(run.start, osc.phase) << "no jump";
            }
            // Cycles per frame at the nominal rate, about 1.39e-4 at 100 bpm; the lock may only
            // scale it between half and one and a half times while catching up.
            const double nominal = clock.quartersPerFrame / cycle;
            EXPECT_GE(run.increment, 0.5 * nominal * 0.999);
            EXPECT_LE(run.increment, 1.5 * nominal * 1.001);
            osc.block(clock, cycle, frames);
            const double target =
                std::fmod((position + clock.quartersPerFrame * (frames - 0.5)) / cycle, 1.0);
            // std::remainder folds the difference into [-0.5, 0.5], so 0.9999 against 0.0001
            // counts as close.
            const double error = std::fabs(std::remainder(osc.phase - target, 1.0));
            if (settledAfter < 0 && error < 1e-4) settledAfter = b;
            position += clock.quartersPerFrame * frames;
        }
        EXPECT_GE(settledAfter, 0) << "back on the grid";
        // Twenty blocks are 8820 frames, under 0.2 s at 48 kHz.
        EXPECT_LT(settledAfter, 20);
    }
}

// 17.375 quarters over an eighth (0.5) is 34.75 cycles, so the first locked frame lands at phase
// 0.75 whatever the 0.9 passed in.
TEST(PhaseLock, StartsOnTheGridAndRunsFreeWhenStopped) {
    PhaseLock lock;
    const SyncClock playing = playingAt(120.0, 17.375);
    const PhaseRun first = lockPhase(0.9f, lock, 0.5, playing, 256);
    EXPECT_NEAR(first.start + first.increment, 0.75f, 1e-4)
        << "17.375 quarters is three quarters into an eighth";
    EXPECT_TRUE(lock.tracking);

    Transport t;
    t.sync = true;
    // A transport with only sync set is stopped with no tempo, so the clock runs free at the
    // fallback tempo and the lock drops tracking.
    const SyncClock stopped = clockFor(t, 48000.0);
    const PhaseRun free = lockPhase(0.3f, lock, 0.5, stopped, 256);
    EXPECT_EQ(free.start, 0.3f);
    EXPECT_FLOAT_EQ(free.increment, static_cast<float>(kFallbackTempo / 60.0 / 48000.0 / 0.5));
    EXPECT_FALSE(lock.tracking);
}

// Against a running transport at 10 quarters, reports within a tick (1/1920 quarter) at the same
// tempo are taken as 10; a jump of a quarter or more, a tempo change or a stop passes the reported
// position through, and the tempo is always the reported one.
TEST(TransportClock, HostRoundingIsSmoothedJumpsAndTempoChangesAreNot) {
    Transport running;
    running.sync = running.tempoKnown = running.playing = running.positionKnown = true;
    running.tempo = 137.0;
    running.position = 10.0;
    struct Case {
        const char* what;
        double position;
        double tempo;
        bool playing;
        double expected;
    };
    const double tick = 1.0 / 1920.0;
    const Case cases[] = {
        {"a report rounded to the tick", 10.0 + 0.4 * tick, 137.0, true, 10.0},
        {"rounded the other way", 10.0 - 0.6 * tick, 137.0, true, 10.0},
        {"a loop jumping back", 6.0, 137.0, true, 6.0},
        {"a small jump", 10.0 + 0.25, 137.0, true, 10.25},
        {"a new tempo", 10.0 + 0.4 * tick, 100.0, true, 10.0 + 0.4 * tick},
        {"stopped", 10.0 + 0.4 * tick, 137.0, false, 10.0 + 0.4 * tick},
    };
    for (const Case& c : cases) {
        Transport reported = running;
        reported.position = c.position;
        reported.tempo = c.tempo;
        reported.playing = c.playing;
        const Transport next = followHost(running, reported);
        EXPECT_EQ(next.position, c.expected) << c.what;
        EXPECT_EQ(next.tempo, c.tempo) << c.what;
    }
    // Coming from a stopped transport there is nothing to smooth against.
    Transport starting = running;
    starting.playing = false;
    Transport reported = running;
    reported.position = 10.0 + 0.4 * tick;
    EXPECT_EQ(followHost(starting, reported).position, reported.position) << "a start is taken as reported";
}
