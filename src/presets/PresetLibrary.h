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
    // Index of the occurrence-th (0-based) preset with exactly this name, -1 if there are
    // fewer. Files written before names were kept apart may hold a name more than once.
    int findByName(std::string_view name, int occurrence) const;
    // How many presets before index carry the same name as the one at index.
    int occurrenceOf(int index) const;
    // Cleans name and instrument, then replaces the preset of that name or appends. Returns
    // the index, or -1 when the list is full and the name is new.
    int upsert(const Preset& preset);
    bool removeAt(int index);
    // Gives the preset at index the name as it is, without cleaning or checking it.
    bool setName(int index, std::string name);
    // "Tovik n" with the smallest n not yet used as a name here.
    std::string defaultName() const;
    // The name cleaned as upsert cleans it, when neither this list nor other holds it; else
    // that name with the smallest number (" 2", " 3", ..., counting on from a number the
    // name already ends in) that leaves it free in both, shortened to fit.
    std::string freeName(std::string_view name, const PresetLibrary& other) const;

    int size() const { return static_cast<int>(presets.size()); }
    bool empty() const { return presets.empty(); }
    const Preset& operator[](int index) const { return presets[static_cast<std::size_t>(index)]; }
    const std::vector<Preset>& all() const { return presets; }

  private:
    std::vector<Preset> presets;
};

} // namespace tovik
