#pragma once
// Gate effects: chop, stutter, glitch.

#include "engine/Blocks.h"

#include <cstdint>

namespace tovik {

// Running state of every module of this family (one instance per bank).
struct GateState {
};

// Setup only: allocates and zeroes buffers, sets coefficients and smoothers, then resets.
void prepare(GateState& s, double sampleRate);
// Clears running signal state; keeps smoother values and buffer sizes.
void reset(GateState& s);
// Loads a slot's eight normalized values for one of this family's types (chop, stutter, glitch).
void applyParameters(GateState& s, int32_t type, const float* values, bool immediate);
// Runs one module over a block in place; returns false when the type is not this family's
// or the module declines (the caller still applies the output guard).
bool process(GateState& s, int32_t type, float* left, float* right, int frames);

} // namespace tovik
