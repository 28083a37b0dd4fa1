/*
 * Runs a private Controller, initialised without a host context, that saves and deletes user
 * presets at random. After each change the preset file at presetFilePath() is read back and
 * compared, entry by entry and in order, with the controller's in-memory list.
 */
#include "PresetChurn.h"

#include "controller/Controller.h"
#include "presets/PresetLocation.h"

namespace tovik::soak {

// The controller is made with new and given back through terminate and release in the destructor.
PresetChurn::PresetChurn() : controller(new Controller()) {
    controller->initialize(nullptr);
}

PresetChurn::~PresetChurn() {
    controller->terminate();
    controller->release();
}

std::string PresetChurn::step(Random& random) {
    // The names include case-only variants, leading and trailing spaces, an equals sign and one
    // over forty characters long.
    static const char* const names[] = {
        "Soak 1",       "Soak 2",   "soak 1",
        "Soak = signs", " padded ", "A name far longer than the forty characters a preset keeps",
        "Tovik 1"};
    // A delete is chosen 35% of the time, and only when the list is not empty; the index is always
    // below the list's size.
    if (controller->userPresets.size() > 0 && random.chance(0.35)) {
        controller->deleteUserPreset(
            static_cast<int>(random.below(static_cast<uint32_t>(controller->userPresets.size()))));
        ++deleted;
    } else {
        // Half the time the sound is rerolled before saving.
        if (random.chance(0.5)) controller->rerollSound();
        controller->saveUserPreset(random.pick(names));
        ++saved;
    }
    PresetLibrary file;
    const bool read = file.loadFile(presetFilePath());
    const PresetLibrary& list = controller->userPresets;
    // An empty list passes when the file cannot be read or holds no presets.
    if (list.size() == 0) return !read || file.size() == 0 ? "" : "the file keeps presets the list deleted";
    if (!read || file.size() != list.size())
        return "the preset file holds " + std::to_string(file.size()) + " presets, the list " +
               std::to_string(list.size());
    // Compared position by position: name, seed and character must match.
    for (int i = 0; i < list.size(); ++i)
        if (file[i].name != list[i].name || file[i].seed != list[i].seed ||
            file[i].character != list[i].character)
            return "preset " + std::to_string(i) + " reads back as \"" + file[i].name + "\", saved as \"" +
                   list[i].name + "\"";
    return "";
}

} // namespace tovik::soak
