#pragma once
// Drive and lo-fi effects: distortion, bitcrush, skew.

#include "engine/Blocks.h"

#include <cstdint>

namespace tovik {

struct DistortionState {
    int32_t mode = 0;             // transfer curve 0..5
    float previousDriven[2] = {}; // last clamped-and-driven input per channel
    DcBlocker dc[2];
    OnePole tone[2];
    Smoother drive;
    Smoother mix;
};

struct BitcrushState {
    float holdPhase = 0.0f;
    float held[2] = {};
    // Seeded once at construction and never again, so the noise differs after every reset.
    uint32_t random = 0x51ED2701u;
    Smoother bits;
    Smoother rate; // Hz
    Smoother mix;
    Smoother jitter;
};

struct SkewState {
    OnePole tone[2];
    Smoother amount;
    Smoother mix;
    Smoother mode; // continuous; above 0.5 selects the bias curve
};

// Running state of every module of this family (one instance per bank).
struct DriveState {
    double sampleRate = 44100.0;
    DistortionState distortion;
    BitcrushState bitcrush;
    SkewState skew;
};

// Setup only: allocates and zeroes buffers, sets coefficients and smoothers, then resets.
void prepare(DriveState& s, double sampleRate);
// Clears running signal state; keeps smoother values and buffer sizes.
void reset(DriveState& s);
// Loads a slot's eight normalized values for one of this family's types (distortion, bitcrush, skew).
void applyParameters(DriveState& s, int32_t type, const float* values, bool immediate);
// Runs one module over a block in place; returns false when the type is not this family's
// or the module declines (the caller still applies the output guard).
bool process(DriveState& s, int32_t type, float* left, float* right, int frames);

} // namespace tovik
