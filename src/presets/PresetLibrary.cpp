#include "presets/PresetLibrary.h"

#include "presets/PresetText.h"

#include <cstdio>
#include <memory>

namespace tovik {

bool PresetLibrary::loadText(std::string_view text) {
    presets.clear();
    return parsePresetText(text, presets);
}

bool PresetLibrary::loadFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::string text;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, n);
    // A half-read file would replace the list with part of it, and the next save would make
    // that loss permanent.
    if (std::ferror(file.get())) return false;
    presets.clear();
    return parsePresetText(text, presets);
}

bool PresetLibrary::saveFile(const std::string& path) const {
    return writePresetFile(path, presets);
}

int PresetLibrary::findByName(std::string_view name) const {
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name) return static_cast<int>(i);
    return -1;
}

int PresetLibrary::upsert(const Preset& preset) {
    Preset cleaned = preset;
    cleaned.name = sanitizeText(preset.name, kPresetNameLength);
    if (!cleaned.instrument.empty())
        cleaned.instrument = sanitizeText(preset.instrument, kPresetInstrumentLength);

    const int existing = findByName(cleaned.name);
    if (existing >= 0) {
        presets[static_cast<std::size_t>(existing)] = std::move(cleaned);
        return existing;
    }
    if (presets.size() >= static_cast<std::size_t>(kMaxPresets)) return -1;
    presets.push_back(std::move(cleaned));
    return static_cast<int>(presets.size()) - 1;
}

bool PresetLibrary::removeAt(int index) {
    if (index < 0 || index >= size()) return false;
    presets.erase(presets.begin() + index);
    return true;
}

std::string PresetLibrary::defaultName() const {
    for (int n = 1; n <= kMaxPresets + 1; ++n) {
        std::string name = "Tovik " + std::to_string(n);
        if (findByName(name) < 0) return name;
    }
    return "Tovik";
}

} // namespace tovik
