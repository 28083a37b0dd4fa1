#pragma once
// Variations of a sound: nudges the values of the modules already in a chain toward one of four
// musical directions, after adding a module that the direction needs if the chain has none.
// Single precision with a fixed order of operations, so a seed gives the same variation on every
// build.

#include "model/Chain.h"

#include <cstdint>

namespace tovik {

// The four directions; kind + 1 is the history origin of the sound a variation produces.
enum class EvolveKind : int32_t {
    MoreRhythm = 0,
    Wider = 1,
    Softer = 2,
    Wilder = 3,
};
inline constexpr int32_t kEvolveKindCount = 4;

// A slot as a whole sound keeps it: the module type as a float (0 = empty, 1..17) and the eight
// normalized values in catalogue order.
struct VariationSlot {
    float type = 0.0f;
    float values[kSlotValues] = {};
};

// Varies the slots in place. Slots whose bit is set in fixedMask (locked or muted) are neither
// read for the insertion test nor touched. seed 0 is replaced by a fixed non-zero start.
// Returns true only when the slots came out different; on false they are left as they were.
bool varySlots(EvolveKind kind, float amount, uint32_t seed, uint32_t fixedMask,
               VariationSlot (&slots)[kMaxSlots]);

} // namespace tovik
