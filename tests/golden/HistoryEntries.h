#pragma once
// The history section of a saved controller state, read here on its own terms (not with the
// controller's reader, which is what the golden tests check) to name the sounds worth rendering.

#include "presets/Preset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::golden {

struct HistoryRecord {
    uint32_t id = 0, parentId = 0, origin = 0;
    bool favourite = false;
    Preset sound; // name and instrument empty
    uint32_t lockMask = 0, muteMask = 0;
    bool bypass = false;
};

struct HistoryFile {
    uint32_t currentId = 0, nextId = 0;
    float evolveAmount = 0.0f;
    std::vector<HistoryRecord> entries;
};

// False when the state has no complete history section.
bool readHistory(const std::vector<char>& controllerState, HistoryFile& history);

struct HistorySound {
    std::string label; // "history #012"
    Preset preset;
    int32_t muteMask = 0;
};
// The current entry and every favourite: what a user comes back to in a saved project.
std::vector<HistorySound> soundsToRender(const HistoryFile& history);

} // namespace tovik::golden
