#pragma once
// Reverb: predelay, combs, allpasses, cloud stage (grains, reverse grains, shimmer), limiter.

#include "engine/Blocks.h"

#include <cstdint>

namespace tovik {

// Running state of every module of this family (one instance per bank).
struct ReverbState {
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
