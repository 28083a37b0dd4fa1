#pragma once
// Conversions between the host's UTF-16 fields and 8-bit text (units above 127 become '?').

#include "pluginterfaces/base/ftypes.h"

#include <string>

namespace tovik::host {

std::string toAscii(const Steinberg::char16* text, size_t maxUnits = 128);
// Into a 128-unit field, at most 127 units, zero-filled.
void toString128(const std::string& text, Steinberg::char16* out);
std::u16string toUtf16(const std::string& text);

} // namespace tovik::host
