#pragma once
// Time effects: delay, tape stop (on the delay's lines), reverse.

#include "engine/Blocks.h"

#include <cstdint>

namespace tovik {

// Running state of every module of this family (one instance per bank).
struct TimeState {
};

// Setup only: allocates and zeroes buffers, sets coefficients and smoothers, then resets.
void prepare(TimeState& s, double sampleRate);
// Clears running signal state; keeps smoother values and buffer sizes.
void reset(TimeState& s);
// Loads a slot's eight normalized values for one of this family's types (delay, tape stop, reverse).
void applyParameters(TimeState& s, int32_t type, const float* values, bool immediate);
// Runs one module over a block in place; returns false when the type is not this family's
// or the module declines (the caller still applies the output guard).
bool process(TimeState& s, int32_t type, float* left, float* right, int frames);

} // namespace tovik
