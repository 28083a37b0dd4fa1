#pragma once
// Drive and lo-fi effects: distortion, bitcrush, skew.

#include "engine/Blocks.h"

#include <cstdint>

namespace tovik {

// Running state of every module of this family (one instance per bank).
struct DriveState {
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
