#pragma once
// Settings saved after a state's original fields, so that new settings never need another
// format break. Each is one entry: a 4-byte tag, a 4-byte payload length and the payload, all
// little-endian. An entry is written only when its setting differs from the default, so a sound
// that uses none saves exactly the bytes it always did, and an older build that stops reading
// after its own fields loads it as before. Readers skip tags they do not know.

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>

namespace tovik {

inline constexpr uint32_t kExtraSyncTag = 0x434E5953;    // "SYNC" in stream order
inline constexpr uint32_t kExtraLevelTag = 0x4C56454C;   // "LEVL" in stream order
inline constexpr uint32_t kExtraProgramTag = 0x474F5250; // "PROG" in stream order

// Plain data: it travels to the audio thread with a restored state.
struct ExtraSettings {
    bool sync = false;
    bool level = false;
    // The controller's alone: the program the host last chose from the program list, so that a
    // reloaded project shows it again; -1 for none.
    int32_t program = -1;
    bool operator==(const ExtraSettings&) const = default;
};

// Writes one entry per setting away from its default. False when the stream refused a write.
bool writeExtraSettings(Steinberg::IBStream& stream, const ExtraSettings& settings);

// Reads entries from the stream's position to its end. An unknown tag is skipped; an entry whose
// length runs past the end, or a known entry of the wrong size, ends reading there, keeping what
// was read before it. Never reads past the end of the stream.
ExtraSettings readExtraSettings(Steinberg::IBStream& stream);

} // namespace tovik
