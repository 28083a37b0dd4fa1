#pragma once
// The preset text format: blocks of keyword lines, one block per preset.
//
//     preset Tovik 1
//     character rhythmic
//     seed 346D5E9B
//     chaos 0.580206
//     mix 1.000000
//     slot 0 2 0.3967 0.3474 0.4984 0.7867 0.5899 0.0000 0.0000 0.0000

#include "presets/Preset.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// Trims, drops line breaks and "=" (they would break the line format), keeps at most
// maxLength bytes; "untitled" when nothing is left. Stops at a NUL byte.
std::string sanitizeText(std::string_view text, std::size_t maxLength);

// Appends every complete block of text (read up to its first NUL byte) to list, stopping at
// kMaxPresets entries. True when at least one preset was added. Never fails on content.
bool parsePresetText(std::string_view text, std::vector<Preset>& list);

// The text writePresetFile stores: the three header lines, then one block per preset.
std::string formatPresetText(const std::vector<Preset>& list);
// One block, preceded by its empty line.
void appendPresetBlock(std::string& out, const Preset& preset);

// Replaces the file at path with the list. The text goes to a temporary file in the same
// folder which is renamed over path only once it is completely on disk, so a failed or
// interrupted write leaves the previous file as it was. False when anything failed.
bool writePresetFile(const std::string& path, const std::vector<Preset>& list);

} // namespace tovik
