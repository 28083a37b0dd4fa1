#pragma once
// A preset as it plays: the numbers a host program change hands to the processor, and the chain
// the controller builds when the preset bar applies a preset. Plain data, copied as bytes from
// the controller to the processor and read on the audio thread.

#include "model/Chain.h"
#include "presets/Preset.h"

#include <cstdint>
#include <type_traits>

namespace tovik {

struct ProgramSound {
    int32_t character = 0;
    uint32_t seed = 0; // 0: the preset names none; whoever applies it draws one
    float chaos = 0.5f;
    float mix = 1.0f;
    Chain chain{};
};
static_assert(std::is_trivially_copyable_v<ProgramSound>);

// Slot types rounded to the nearest module (not a number or negative: empty), values limited to
// [0, 1] with anything not finite as 0, and the count up to the last used slot, so that empty
// slots before it stay in the chain. Chaos and mix limited the same way.
ProgramSound programSound(const Preset& preset);

// The same limits applied to a record that arrived as bytes.
ProgramSound sanitizedProgramSound(const ProgramSound& sound);

// The controller's message to the processor with its user presets, attribute "programs": the
// records of programSound, one after another, in the list's order.
inline constexpr const char* kProgramsMessageId = "DicewrightPrograms";
inline constexpr const char* kProgramsAttribute = "programs";

} // namespace tovik
