#pragma once
// The chain record: up to six slots in signal order, each a module type and eight
// normalized values. Written byte for byte into the processor state and the chain
// message, so its layout is fixed.

#include <cstddef>
#include <cstdint>

namespace tovik {

inline constexpr int kMaxSlots = 6;
inline constexpr int kSlotValues = 8;

struct Slot {
    int32_t type;              // 1..17, 0 = empty
    float values[kSlotValues]; // normalized, catalogue parameter order
};

struct Chain {
    int32_t count; // slots in use, 0..6
    Slot slots[kMaxSlots];
};

static_assert(sizeof(Slot) == 36 && offsetof(Slot, values) == 4, "Slot layout is stored as it is");
static_assert(sizeof(Chain) == 220 && offsetof(Chain, slots) == 4, "Chain layout is stored as it is");

// "CHOP + REVERB", or "NO MODULES"; always terminated, cut to capacity - 1.
void chainSummary(const Chain& chain, char* dest, int capacity);

} // namespace tovik
