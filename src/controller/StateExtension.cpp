/*
 * Turns an ExtraSettings into tagged entries and back. The small helpers build and split each
 * 32-bit value byte by byte, so the bytes come out the same on any machine. bytesLeft measures
 * what remains, and the reader checks it before each header and each payload. writeExtraSettings
 * and readExtraSettings share no state; the reader depends only on the stream position it is
 * given.
 */
#include "controller/StateExtension.h"

using namespace Steinberg;

namespace tovik {
namespace {

// Payload sizes are small; anything larger than this is a damaged length, not a setting.
constexpr uint32_t kLargestEntry = 1u << 20;

// A short read fails the same way an error does, so a truncated stream never hands back a partly
// filled value.
bool readExact(IBStream& stream, void* out, int32 size) {
    int32 got = 0;
    return stream.read(out, size, &got) == kResultOk && got == size;
}

bool readLe(IBStream& stream, uint32_t& value) {
    unsigned char b[4];
    if (!readExact(stream, b, 4)) return false;
    // The first byte is the lowest, so bytes 04 00 00 00 give 4.
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

bool writeLe(IBStream& stream, uint32_t value) {
    unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                          static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    int32 written = 0;
    return stream.write(b, 4, &written) == kResultOk && written == 4;
}

// Bytes from the current position to the end; -1 when the stream cannot tell.
int64 bytesLeft(IBStream& stream) {
    // On success the position is moved back to where it was, so the caller's next read starts at
    // the same byte.
    int64 position = 0, end = 0, back = 0;
    if (stream.tell(&position) != kResultOk) return -1;
    if (stream.seek(0, IBStream::kIBSeekEnd, &end) != kResultOk) return -1;
    if (stream.seek(position, IBStream::kIBSeekSet, &back) != kResultOk) return -1;
    return end - position;
}

// A switch entry is always 12 bytes: the tag, a length of 4 and the value 0 or 1.
bool writeSwitch(IBStream& stream, uint32_t tag, bool on) {
    return writeLe(stream, tag) && writeLe(stream, 4) && writeLe(stream, on ? 1u : 0u);
}

} // namespace

bool writeExtraSettings(IBStream& stream, const ExtraSettings& settings) {
    // A default-built instance is the reference, so changing a member's default also changes which
    // settings get written.
    const ExtraSettings defaults;
    if (settings.sync != defaults.sync && !writeSwitch(stream, kExtraSyncTag, settings.sync)) return false;
    if (settings.level != defaults.level && !writeSwitch(stream, kExtraLevelTag, settings.level))
        return false;
    // The entries are written in a fixed order: sync, level, program. A failed write stops there
    // and leaves the earlier entries in the stream.
    if (settings.program != defaults.program)
        if (!writeLe(stream, kExtraProgramTag) || !writeLe(stream, 4) ||
            !writeLe(stream, static_cast<uint32_t>(settings.program)))
            return false;
    return true;
}

ExtraSettings readExtraSettings(IBStream& stream) {
    ExtraSettings settings;
    for (;;) {
        const int64 left = bytesLeft(stream);
        // Fewer than 8 bytes cannot hold a tag and a length. An unknown size (-1) also ends
        // reading here, so such a stream yields the defaults.
        if (left < 8) return settings;
        uint32_t tag = 0, length = 0;
        if (!readLe(stream, tag) || !readLe(stream, length)) return settings;
        // The length is checked against what follows the header. For example, with 20 bytes left,
        // 12 remain after the header, so a length of 16 stops reading.
        if (length > kLargestEntry || static_cast<int64>(length) > left - 8) return settings;
        bool* known =
            tag == kExtraSyncTag ? &settings.sync : (tag == kExtraLevelTag ? &settings.level : nullptr);
        if (known != nullptr) {
            uint32_t value = 0;
            if (length != 4 || !readLe(stream, value)) return settings;
            *known = value != 0;
            continue;
        }
        if (tag == kExtraProgramTag) {
            uint32_t value = 0;
            if (length != 4 || !readLe(stream, value)) return settings;
            // Past the largest list there is no program to show.
            settings.program = value < 0x10000u ? static_cast<int32_t>(value) : -1;
            continue;
        }
        int64 skipped = 0;
        // An unknown tag is skipped by its length, which has already been checked to fit the
        // stream.
        if (stream.seek(length, IBStream::kIBSeekCur, &skipped) != kResultOk) return settings;
    }
}

} // namespace tovik
