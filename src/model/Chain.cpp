#include "model/Chain.h"

#include "model/Catalogue.h"

#include <bit>

namespace tovik {

// The record is stored and sent as its in-memory bytes, which the file format defines as little-endian.
static_assert(std::endian::native == std::endian::little, "Chain bytes are stored little-endian");

bool slotFieldForParamId(int32_t id, int& slot, int& index) {
    if (id >= slotTypeParamId(0) && id < slotTypeParamId(kMaxSlots)) {
        const int offset = id - slotTypeParamId(0);
        slot = offset / 6;
        index = offset % 6 - 1;
        return true;
    }
    const int32_t firstHigh = slotValueParamId(0, 5);
    if (id >= firstHigh && id < firstHigh + 3 * kMaxSlots) {
        const int offset = id - firstHigh;
        slot = offset / 3;
        index = 5 + offset % 3;
        return true;
    }
    return false;
}

float moduleTypeToNormalized(int32_t type) {
    return static_cast<float>(clampModuleType(type)) / static_cast<float>(kModuleCount);
}

int32_t moduleTypeFromNormalized(double v) {
    const double scaled = v * kModuleCount + 0.5;
    if (!(scaled >= 0.0)) return 0; // NaN lands here too
    if (scaled >= kModuleCount) return kModuleCount;
    return clampModuleType(static_cast<int32_t>(scaled));
}

namespace {

// Appends as much of text as fits, keeping dest terminated. Returns the new length.
int appendCut(char* dest, int capacity, int length, const char* text) {
    while (*text && length < capacity - 1)
        dest[length++] = *text++;
    dest[length] = '\0';
    return length;
}

} // namespace

void chainSummary(const Chain& chain, char* dest, int capacity) {
    if (!dest || capacity <= 0) return;
    dest[0] = '\0';
    int length = 0;
    bool wroteAny = false;
    for (int i = 0; i < kMaxSlots && i < chain.count; ++i) {
        const int32_t type = chain.slots[i].type;
        if (type == 0) continue;
        if (wroteAny) length = appendCut(dest, capacity, length, " + ");
        length = appendCut(dest, capacity, length, moduleName(type));
        wroteAny = true;
    }
    if (!wroteAny) appendCut(dest, capacity, 0, "NO MODULES");
}

} // namespace tovik
