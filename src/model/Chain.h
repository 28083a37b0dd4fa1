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

// Host parameter ids of the slot fields.
inline constexpr int32_t slotTypeParamId(int slot) {
    return 7 + 6 * slot;
}
inline constexpr int32_t slotValueParamId(int slot, int index) {
    return index < 5 ? 8 + 6 * slot + index : 50 + 3 * slot + (index - 5);
}
// Inverse: which slot field a host id addresses. Returns false for ids that are not slot fields.
// index is -1 for the type.
bool slotFieldForParamId(int32_t id, int& slot, int& index);

// Module type <-> host value.
float moduleTypeToNormalized(int32_t type);
int32_t moduleTypeFromNormalized(double v);

// "CHOP + REVERB", or "NO MODULES"; always terminated, cut to capacity - 1.
void chainSummary(const Chain& chain, char* dest, int capacity);

} // namespace tovik
