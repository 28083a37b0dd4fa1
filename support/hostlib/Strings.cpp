/*
 * Converts between UTF-16 fields and 8-bit strings one unit per byte, with no multi-byte decoding.
 */
#include "hostlib/Strings.h"

#include <cstring>

namespace tovik::host {

std::string toAscii(const Steinberg::char16* text, size_t maxUnits) {
    std::string out;
    if (text == nullptr) return out;
    // Stops at maxUnits or the first zero unit, whichever comes first.
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i)
        out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
    return out;
}

void toString128(const std::string& text, Steinberg::char16* out) {
    std::memset(out, 0, 128 * sizeof(Steinberg::char16));
    for (size_t i = 0; i < text.size() && i < 127; ++i)
        out[i] = static_cast<Steinberg::char16>(static_cast<unsigned char>(text[i]));
}

std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    for (char c : text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

} // namespace tovik::host
