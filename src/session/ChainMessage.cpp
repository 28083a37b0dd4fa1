/*
 * Converts a seed to and from decimal UTF-16 text and limits a received chain payload to values
 * the engine plays.
 */
#include "session/ChainMessage.h"

#include "session/StateCodec.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tovik {

void seedText(uint32_t seed, char16_t (&out)[kSeedTextUnits]) {
    char text[kSeedTextUnits];
    std::snprintf(text, sizeof(text), "%" PRIu32, seed);
    std::memset(out, 0, sizeof(out));
    // Stopping one unit early means out always keeps a terminator; a 32-bit seed needs at most ten
    // digits.
    for (int i = 0; i < kSeedTextUnits - 1 && text[i] != 0; ++i)
        out[i] = static_cast<char16_t>(text[i]);
}

uint32_t parseSeedText(const char16_t* text, int maxUnits) {
    uint64_t value = 0;
    int digits = 0;
    for (int i = 0; i < maxUnits && text[i] != 0; ++i) {
        // Units outside ASCII become '?', which ends the number.
        const char c = text[i] < 128 ? static_cast<char>(text[i]) : '?';
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // The check runs after each digit, so anything past 4294967295 returns 0 long before the
        // 64-bit value could overflow.
        if (value > 0xFFFFFFFFu) return 0;
        ++digits;
    }
    return digits > 0 ? static_cast<uint32_t>(value) : 0;
}

bool decodeChainPayload(const void* data, size_t size, Chain& out) {
    if (data == nullptr || size != kChainPayloadBytes) return false;
    std::memcpy(&out, data, sizeof out);
    out.count = out.count < 0 ? 0 : (out.count > kMaxSlots ? kMaxSlots : out.count);
    for (Slot& slot : out.slots)
        limitSlot(slot);
    return true;
}

} // namespace tovik
