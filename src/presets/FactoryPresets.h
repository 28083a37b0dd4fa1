#pragma once
// The factory preset set, in the preset text format. The text is factory-presets.txt in this
// folder, compiled into the library at build time.

#include <string_view>

namespace tovik {

std::string_view factoryPresetText();

} // namespace tovik
