/*
 * Reads and writes the controller state's 4-byte little-endian fields through the host's IBStream.
 * Each helper reports success as a bool, so a caller can stop at the first failed or short
 * transfer.
 */
#include "controller/StateStream.h"

using namespace Steinberg;

namespace tovik {

bool readWord(IBStream* stream, uint32_t& value) {
    unsigned char bytes[4] = {};
    int32 got = 0;
    // A short read counts as failure even when the stream reports success, and value is then left
    // untouched.
    if (stream->read(bytes, 4, &got) != kResultOk || got != 4) return false;
    value = wordFromBytes(bytes);
    return true;
}

bool readWordLoosely(IBStream* stream, uint32_t& value) {
    unsigned char bytes[4] = {};
    int32 got = 0;
    if (stream->read(bytes, 4, &got) != kResultOk) return false;
    // Only a whole field replaces the value the caller preset; part of one says nothing.
    if (got == 4) value = wordFromBytes(bytes);
    return true;
}

bool readBytes(IBStream* stream, void* data, int32_t size) {
    int32 got = 0;
    return stream->read(data, size, &got) == kResultOk && got == size;
}

bool writeWord(IBStream* stream, uint32_t value) {
    // Least significant byte first, matching wordFromBytes: 0x01020304 goes out as 04 03 02 01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    int32 written = 0;
    // IBStream::write takes a non-const pointer, hence the cast.
    return stream->write(const_cast<unsigned char*>(bytes), 4, &written) == kResultOk && written == 4;
}

} // namespace tovik
