#pragma once
// Tempo sync: the host's transport as one block sees it, the note divisions rhythmic values snap
// to, and the phase lock that keeps an oscillator on the host's grid. Pure functions and plain
// records, safe on the audio thread.

#include <cstdint>

namespace tovik {

// The tempo a synced module runs at when the host gives none.
inline constexpr double kFallbackTempo = 120.0;

// What the host said about its transport at a block's first frame.
struct Transport {
    bool sync = false; // the Sync setting
    bool tempoKnown = false;
    double tempo = kFallbackTempo; // quarter notes per minute
    bool playing = false;
    bool positionKnown = false;
    double position = 0.0; // in quarter notes from the song's start
};

// The clock the modules run on for one block.
struct SyncClock {
    bool on = false;
    double tempo = kFallbackTempo;
    double quartersPerFrame = kFallbackTempo / 60.0 / 44100.0;
    // Playing with a known tempo and position: phases follow position.
    bool locked = false;
    double position = 0.0; // quarter notes at the block's first frame
};

SyncClock clockFor(const Transport& transport, double sampleRate);

// The transport a block runs on, from what the host reports and the position the last block
// ran up to. Hosts round the position they report (Ardour to 1/1920 of a quarter note, up to
// ±5 samples at 137 BPM), which would shake every grid edge by as much; while the host keeps
// its tempo and plays on, a report within a few such steps of where the last block ended is taken
// as that place. Anything else (a jump, a new tempo, a start) is taken as reported.
Transport followHost(const Transport& running, const Transport& reported);

// A note value as a length in quarter notes with its read-out ("1/8T", "1/4.", "1/16").
struct NoteDivision {
    double quarters;
    const char* label;
};

// Chop's DIV selector 0..5 (nearest whole number of the plain value, limited to the range):
// 1/2, 1/4, 1/8, 1/16, 1/32, 1/64.
const NoteDivision& chopDivision(float divPlain);
// The straight, dotted or triplet value from 4/1 to 1/64 nearest to a length in quarter notes
// (nearest by ratio). With longest > 0 only values up to that length count, unless none does.
const NoteDivision& nearestDivision(double quarters, double longest = 0.0);
// A rate in Hz (one cycle) or a time in ms as the nearest division at a tempo.
const NoteDivision& divisionForRate(double hz, double tempo);
const NoteDivision& divisionForTime(double ms, double tempo, double longestMs = 0.0);
inline double divisionHz(const NoteDivision& d, double tempo) {
    return tempo / 60.0 / d.quarters;
}
inline double divisionMs(const NoteDivision& d, double tempo) {
    return d.quarters * 60000.0 / tempo;
}

// One oscillator phase (cycles, 0..1) kept on the host's grid, for a module that adds the
// increment before it uses the phase: the phase to start the block from and the increment per
// frame, such that each frame plays the phase of its position plus half a frame (a cycle starts on
// the frame nearest its grid line). Single-precision phases drift from the grid by about a frame
// per thousand frames of a short cycle, so sample-exact callers lock in short runs. A phase that is off the
// grid by more than a hair (a loop jumped back, a module just started) glides onto it at up to half again or
// half its speed instead of jumping, except when it was not locked the block before: then it starts on the
// grid at once. Without a lock the phase runs free at the synced rate.
struct PhaseLock {
    bool tracking = false;
};
struct PhaseRun {
    float start;
    float increment;
};
PhaseRun lockPhase(float phase, PhaseLock& lock, double cycleQuarters, const SyncClock& clock, int frames);

} // namespace tovik
