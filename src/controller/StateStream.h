#pragma once
// Little-endian 4-byte fields on a host stream, as the controller state is made of.

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>
#include <cstring>

namespace tovik {

// The controller state's history section starts with this word ("INSP" in stream order).
inline constexpr uint32_t kHistoryMagic = 0x50534E49;

// True when the read succeeded and delivered all 4 bytes; value is then the field.
bool readWord(Steinberg::IBStream* stream, uint32_t& value);
// Judges the read by its result code only: a successful read of fewer than 4 bytes leaves value
// as the caller preset it and still counts as success.
bool readWordLoosely(Steinberg::IBStream* stream, uint32_t& value);
// Reads size bytes; true when the read succeeded and delivered all of them.
bool readBytes(Steinberg::IBStream* stream, void* data, int32_t size);

// True when the write succeeded and took all 4 bytes.
bool writeWord(Steinberg::IBStream* stream, uint32_t value);

inline uint32_t wordFromBytes(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

inline uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
inline float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace tovik
