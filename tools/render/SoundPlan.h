#pragma once
// What one render asks the plug-in to play, as the host parameter changes that produce it.
//
// A sound is reached through one or more parameter flushes (process calls without audio).
// A flush may request a generation (seed, character, chaos, locked slots) and may set slot
// fields on top of the generated chain. The last flush leaves the sound that plays.

#include "Options.h"

#include "model/Chain.h"
#include "presets/Preset.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik::render {

// Slot fields as the processor keeps them: entry 9 * slot + k, k = 0 the module type
// (normalized), k = 1..8 the values; below 0 means "not set".
inline constexpr int kOverrideCount = kMaxSlots * 9;
using SlotOverrides = std::array<float, kOverrideCount>;
SlotOverrides noOverrides();
bool anyOverride(const SlotOverrides& overrides);

struct Generation {
    uint32_t seed = 1;
    int32_t character = 0;
    float chaos = 0.5f;
    int32_t lockMask = 0;
};

struct ParameterFlush {
    std::optional<Generation> generation;
    SlotOverrides overrides = noOverrides();
};

struct SoundPlan {
    std::vector<ParameterFlush> flushes;
    float mix = 1.0f;
    int32_t muteMask = 0;
    std::string presetName; // the preset the sound starts from, empty for none
    int variation = 0;      // 1..N with --variations, else 0

    // The generation that made the sound (the last one requested).
    const Generation& generation() const;
};

// Seed of the n-th variation (n >= 1) of a base seed; never 0.
uint32_t variationSeed(uint32_t base, int n);

// A preset slot's module as the plug-in applies it: rounded to the nearest whole type.
int32_t presetSlotType(const PresetSlot& slot);
// Every slot of the preset, empty ones included, so the chain ends up as the preset stores it.
SlotOverrides presetOverrides(const Preset& preset);
void applySlotEdits(SlotOverrides& overrides, const std::vector<SlotEdit>& edits);

// The plans of one invocation (one per variation). randomSeed stands in for a missing seed.
// Throws InputError for options that contradict each other.
std::vector<SoundPlan> planRenders(const RenderOptions& options, const Preset* preset, uint32_t randomSeed);

// The flushes a host sends for the plan. The processor ignores a seed equal to the one it
// holds, so a generation that repeats the last seed sent, and the very first one (the
// processor starts with a random seed of its own), is preceded by one with another seed.
std::vector<ParameterFlush> hostFlushes(const SoundPlan& plan);

// The chain the processor builds from flushes, by its own rules: every generation starts from
// the chain before it (the source of locked slots), then the slot fields apply.
void applyFlush(Chain& chain, const ParameterFlush& flush);
void applySlotOverrides(Chain& chain, const SlotOverrides& overrides);

// A preset of a chain, passed through the preset text format so that it holds exactly the
// values a preset file gives back (four decimals for slot values, six for chaos and mix).
// Muted slots are stored empty: a muted slot passes its input unchanged, as an empty one does.
Preset presetOfSound(const std::string& name, const Generation& generation, float mix, const Chain& chain,
                     int32_t muteMask);

} // namespace tovik::render
