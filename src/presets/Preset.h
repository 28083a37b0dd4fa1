#pragma once
// One named sound as the preset files store it: the numbers the generator needs plus the
// slots as they were heard, so a preset plays the same even if generation changes.

#include "model/Chain.h"

#include <cstdint>
#include <string>

namespace tovik {

inline constexpr int kMaxPresets = 4096;
inline constexpr int kPresetNameLength = 40;
inline constexpr int kPresetInstrumentLength = 20;

struct PresetSlot {
    float type = 0.0f; // module type 0..17 as read; rounded where the preset is applied or written
    float values[kSlotValues] = {};
};

struct Preset {
    std::string name;
    int32_t character = 0;
    std::string instrument; // free label of the source, may be empty
    uint32_t seed = 0;
    float chaos = 0.5f;
    float mix = 1.0f;
    PresetSlot slots[kMaxSlots] = {};
};

} // namespace tovik
