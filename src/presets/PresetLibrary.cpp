/*
 * Keeps the preset list in a vector and implements the library's load, save, lookup and naming
 * operations on it. Reading goes through parsePresetText and saving through writePresetFile, so
 * the text format and the file replacement live in PresetText; this file decides only when the
 * list is replaced. Names are compared byte for byte. upsert and freeName clean a name with
 * sanitizeText before comparing, while setName stores it as given, so the list can hold a name
 * more than once, which the occurrence-based lookups account for.
 */
#include "presets/PresetLibrary.h"

#include "presets/PresetText.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace tovik {

bool PresetLibrary::loadText(std::string_view text) {
    // The list is emptied first, so text with no presets leaves it empty and returns false.
    presets.clear();
    return parsePresetText(text, presets);
}

bool PresetLibrary::loadFile(const std::string& path) {
    // The unique_ptr closes the file on every return path, including the read-error one.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    // fread returns 0 both at end of file and on an error; ferror below tells the two apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, n);
    // A half-read file would replace the list with part of it, and the next save would make
    // that loss permanent.
    if (std::ferror(file.get())) return false;
    // Only a complete read drops the old list; a readable file with no presets still empties it
    // and returns false.
    presets.clear();
    return parsePresetText(text, presets);
}

bool PresetLibrary::saveFile(const std::string& path) const {
    return writePresetFile(path, presets);
}

int PresetLibrary::findByName(std::string_view name) const {
    return findByName(name, 0);
}

int PresetLibrary::findByName(std::string_view name, int occurrence) const {
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name && occurrence-- == 0) return static_cast<int>(i);
    return -1;
}

int PresetLibrary::occurrenceOf(int index) const {
    // An out-of-range index counts as the first occurrence.
    if (index < 0 || index >= size()) return 0;
    int before = 0;
    // Pairs with the two-argument findByName: findByName(name, occurrenceOf(i)) gives back i.
    for (int i = 0; i < index; ++i)
        if (presets[static_cast<std::size_t>(i)].name == presets[static_cast<std::size_t>(index)].name)
            ++before;
    return before;
}

int PresetLibrary::upsert(const Preset& preset) {
    Preset cleaned = preset;
    // Cleaning before the lookup makes names that differ only in trimmed spaces or removed
    // characters replace the same preset.
    cleaned.name = sanitizeText(preset.name, kPresetNameLength);
    // An empty instrument stays empty, since sanitizeText would turn it into "untitled".
    if (!cleaned.instrument.empty())
        cleaned.instrument = sanitizeText(preset.instrument, kPresetInstrumentLength);

    // When the list holds the name more than once, only the first of them is replaced.
    const int existing = findByName(cleaned.name);
    if (existing >= 0) {
        presets[static_cast<std::size_t>(existing)] = std::move(cleaned);
        return existing;
    }
    // The size limit applies only to new names; replacing never grows the list.
    if (presets.size() >= static_cast<std::size_t>(kMaxPresets)) return -1;
    presets.push_back(std::move(cleaned));
    return static_cast<int>(presets.size()) - 1;
}

bool PresetLibrary::removeAt(int index) {
    if (index < 0 || index >= size()) return false;
    presets.erase(presets.begin() + index);
    return true;
}

bool PresetLibrary::setName(int index, std::string name) {
    if (index < 0 || index >= size()) return false;
    presets[static_cast<std::size_t>(index)].name = std::move(name);
    return true;
}

std::string PresetLibrary::defaultName() const {
    // The list holds at most kMaxPresets names, so among kMaxPresets + 1 candidates at least one
    // is free while it stays within that limit.
    for (int n = 1; n <= kMaxPresets + 1; ++n) {
        std::string name = "Tovik " + std::to_string(n);
        if (findByName(name) < 0) return name;
    }
    return "Tovik";
}

std::string PresetLibrary::freeName(std::string_view name, const PresetLibrary& other) const {
    const std::string cleaned = sanitizeText(name, kPresetNameLength);
    const auto taken = [&](const std::string& candidate) {
        return findByName(candidate) >= 0 || other.findByName(candidate) >= 0;
    };
    if (!taken(cleaned)) return cleaned;

    // "DRUMS WRECK GLASS 2" taken goes on to "... 3", not "... 2 2".
    std::string base = cleaned;
    int first = 2;
    // Position of the last non-digit; the name ends in a number only when digits follow it.
    const std::size_t digits = base.find_last_not_of("0123456789");
    // The trailing number is used only with one to four digits and a space before it. For "GLASS
    // 12": digits is 5, size 8, 8 - 5 = 3, so first becomes 13 and base "GLASS". A name made only
    // of digits gives npos and keeps first at 2 with the whole name as base.
    if (digits != std::string::npos && digits + 1 < base.size() && base.size() - digits <= 5 &&
        base[digits] == ' ') {
        // At most four digits, so stoi cannot overflow and first is at most 10000.
        first = std::stoi(base.substr(digits + 1)) + 1;
        base.erase(digits);
    }
    // Every name in both lists rules out at most one number, so one of these is free.
    const int last = first + size() + other.size() + 1;
    for (int n = first; n <= last; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " %d", n);
        // The base is cut so base plus suffix fits kPresetNameLength, e.g. 40 - 3 = 37 bytes
        // before " 13".
        std::string candidate = base.substr(0, kPresetNameLength - std::strlen(suffix));
        // A cut may leave a space at the end that the file would not keep.
        while (!candidate.empty() && candidate.back() == ' ')
            candidate.pop_back();
        candidate += suffix;
        if (!taken(candidate)) return candidate;
    }
    // Reached only if every candidate was taken; the cleaned name is then returned although it is
    // in use.
    return cleaned;
}

} // namespace tovik
