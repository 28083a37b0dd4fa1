#include "model/Chain.h"

#include "model/Catalogue.h"

#include <bit>

namespace tovik {

// The record is stored and sent as its in-memory bytes, which the file format defines as little-endian.
static_assert(std::endian::native == std::endian::little, "Chain bytes are stored little-endian");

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
