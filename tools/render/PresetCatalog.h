#pragma once
// The presets a render can name: the factory set built into the plug-in and the user's preset
// file, found where the plug-in finds it (TOVIK_PRESET_DIR, else the user's config folder).

#include "model/Chain.h"
#include "presets/PresetLibrary.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::render {

class PresetCatalog {
  public:
    // Reads both lists; a missing user file is an empty list.
    static PresetCatalog load();

    // Exact name, factory presets first (the plug-in lists them first too).
    const Preset* find(std::string_view name) const;
    // Names that look like the one asked for, closest first.
    std::vector<std::string> nearbyNames(std::string_view name, size_t limit = 5) const;
    void print(std::FILE* out) const;

  private:
    PresetLibrary factory;
    PresetLibrary user;
    std::string userFile;
};

// The chain a preset's slots make (a used slot after empty ones keeps them as empty slots).
Chain chainOfPreset(const Preset& preset);

// Throws InputError when path exists but is not a preset file, so that a render never
// rewrites a file that holds something else.
void checkPresetFile(const std::string& path);
// Adds the preset to the file, replacing one of the same name, by rewriting the file
// atomically. Throws RenderFailure.
void addToPresetFile(const std::string& path, const Preset& preset);

} // namespace tovik::render
