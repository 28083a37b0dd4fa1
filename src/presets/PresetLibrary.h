#pragma once
// An ordered list of presets (insertion order, at most kMaxPresets) with the operations the
// controller and the editor use. The controller keeps two: the factory set and the user file.

#include "presets/Preset.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovik {

class PresetLibrary {
  public:
    // Replaces the list with the presets of text. True when the text held at least one.
    bool loadText(std::string_view text);
    // Replaces the list with the file's presets. A file that cannot be read leaves the list
    // as it was and gives false.
    bool loadFile(const std::string& path);
    bool saveFile(const std::string& path) const;

    // Index of the first preset with exactly this name, -1 if none.
    int findByName(std::string_view name) const;
    // Cleans name and instrument, then replaces the preset of that name or appends. Returns
    // the index, or -1 when the list is full and the name is new.
    int upsert(const Preset& preset);
    bool removeAt(int index);
    // "Tovik n" with the smallest n not yet used as a name here.
    std::string defaultName() const;

    int size() const { return static_cast<int>(presets.size()); }
    bool empty() const { return presets.empty(); }
    const Preset& operator[](int index) const { return presets[static_cast<std::size_t>(index)]; }
    const std::vector<Preset>& all() const { return presets; }

  private:
    std::vector<Preset> presets;
};

} // namespace tovik
