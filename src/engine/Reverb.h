#pragma once
// Reverb: predelay, combs, allpasses, cloud stage (grains, reverse grains, shimmer), limiter.

#include "engine/Blocks.h"

#include <cstdint>
#include <vector>

namespace tovik {

struct ReverbComb {
    std::vector<float> buffer;
    int size = 0;
    int pos = 0;
    float store = 0.0f; // the lowpass in the feedback path
};

struct ReverbAllpass {
    std::vector<float> buffer;
    int size = 0;
    int pos = 0;
};

// Granular stage on the predelayed input: detuned and octave-down grains, reversed grains
// and octave-up grains, fed both into the reverb and to its output.
struct CloudStage {
    std::vector<float> left; // size + 2 frames: the last two repeat the first two
    std::vector<float> right;
    int size = 0;
    int writePos = 0;
    float phaseA = 0.0f; // grains
    float phaseB = 0.0f; // reverse grains
    float phaseC = 0.0f; // shimmer grains
    Smoother cloud;
    Smoother reverse;
    Smoother shimmer;
    OnePole shimmerLow[2];
    OnePole outputLow[2];
};

// Frames processed per pass. Every comb and allpass is at least this long (or the pass is
// shortened to the shortest one), so within a pass no filter reads what the same pass wrote.
inline constexpr int kReverbPass = 256;

// Running state of every module of this family (one instance per bank).
struct ReverbState {
    double sampleRate = 44100.0;
    ReverbComb combs[16];       // 0..7 left, 8..15 right
    ReverbAllpass allpasses[8]; // 0..3 left, 4..7 right, each in series order
    std::vector<float> predelayLeft;
    std::vector<float> predelayRight;
    int predelayLength = 0;
    int predelayPos = 0;
    float feedback = 0.0f;
    float damp1 = 0.0f;
    float damp2 = 1.0f;
    float wet1 = 1.0f;
    float wet2 = 0.0f;
    float mix = 0.0f;
    int predelay = 0; // frames
    float inputGain = 0.0f;
    DcBlocker inputDc;
    float limiterGain = 1.0f;
    float limiterRelease = 1.0f;
    CloudStage cloudStage;
    int passLength = kReverbPass;

    // Silence tracking. While the combs get no input their contents shrink by a known factor
    // per round; once that bound falls below the smallest value worth keeping the banks are
    // cleared and skipped, so a finished tail costs nothing and never turns subnormal.
    bool combsQuiet = true;     // every comb buffer and store is exactly 0
    bool allpassesQuiet = true; // every allpass buffer is exactly 0
    float combBound = 0.0f;     // upper bound of every comb value; negative when not known
    int quietFrames = 0;        // frames without comb input since combBound was taken

    // Per-pass scratch, filled frame by frame and then run through the filter banks.
    float combInput[kReverbPass] = {};
    float cloudLeft[kReverbPass] = {};
    float cloudRight[kReverbPass] = {};
    float amountSum[kReverbPass] = {};
    float cloudAmount[kReverbPass] = {};
    float reverseAmount[kReverbPass] = {};
    float shimmerAmount[kReverbPass] = {};
    float phaseA[kReverbPass] = {};
    float phaseB[kReverbPass] = {};
    float phaseC[kReverbPass] = {};
    int writeAt[kReverbPass] = {};
    float wetLeft[kReverbPass] = {};
    float wetRight[kReverbPass] = {};
};

// Setup only: allocates and zeroes buffers, sets coefficients and smoothers, then resets.
void prepare(ReverbState& s, double sampleRate);
// Clears running signal state; keeps smoother values and buffer sizes.
void reset(ReverbState& s);
// Loads a slot's eight normalized values for one of this family's types (reverb).
void applyParameters(ReverbState& s, int32_t type, const float* values, bool immediate);
// Runs one module over a block in place; returns false when the type is not this family's
// or the module declines (the caller still applies the output guard).
bool process(ReverbState& s, int32_t type, float* left, float* right, int frames);

} // namespace tovik
