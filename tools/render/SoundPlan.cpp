#include "SoundPlan.h"

#include "model/Catalogue.h"
#include "model/Generator.h"
#include "model/ParameterCodec.h"
#include "presets/PresetText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovik::render {
namespace {

Generation newSeedGeneration(uint32_t seed, int32_t character, const std::optional<float>& chaos,
                             int32_t lockMask) {
    return Generation{seed, character, chaos ? *chaos : characterChaos(seed, character), lockMask};
}

} // namespace

int32_t presetSlotType(const PresetSlot& slot) {
    if (!(slot.type >= 0.0f)) return 0;
    return clampModuleType(
        static_cast<int32_t>(std::min(std::lround(slot.type), static_cast<long>(kModuleCount))));
}

SlotOverrides noOverrides() {
    SlotOverrides overrides;
    overrides.fill(-1.0f);
    return overrides;
}

bool anyOverride(const SlotOverrides& overrides) {
    return std::any_of(overrides.begin(), overrides.end(), [](float v) { return v >= 0.0f; });
}

const Generation& SoundPlan::generation() const {
    for (auto it = flushes.rbegin(); it != flushes.rend(); ++it)
        if (it->generation) return *it->generation;
    static const Generation none{};
    return none;
}

uint32_t variationSeed(uint32_t base, int n) {
    // A finaliser hash rather than the generator's own xorshift step: neighbouring seeds of
    // that sequence would replay shifted versions of the same draws.
    uint32_t h = base + static_cast<uint32_t>(n) * 0x9E3779B9u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h != 0 ? h : 1u;
}

SlotOverrides presetOverrides(const Preset& preset) {
    SlotOverrides overrides = noOverrides();
    for (int s = 0; s < kMaxSlots; ++s) {
        overrides[static_cast<size_t>(9 * s)] = moduleTypeValueFloat(presetSlotType(preset.slots[s]));
        for (int k = 0; k < kSlotValues; ++k)
            overrides[static_cast<size_t>(9 * s + 1 + k)] = clampNormalized(preset.slots[s].values[k]);
    }
    return overrides;
}

void applySlotEdits(SlotOverrides& overrides, const std::vector<SlotEdit>& edits) {
    for (const SlotEdit& edit : edits) {
        const size_t base = static_cast<size_t>(9 * edit.slot);
        if (edit.type >= 0) overrides[base] = moduleTypeValueFloat(edit.type);
        for (int k = 0; k < edit.valueCount; ++k)
            overrides[base + 1 + static_cast<size_t>(k)] = edit.values[k];
    }
}

std::vector<SoundPlan> planRenders(const RenderOptions& options, const Preset* preset, uint32_t randomSeed) {
    const bool newSeed = options.variations > 0 || options.seed.has_value();
    if (preset != nullptr && !newSeed && (options.character || options.chaos))
        throw InputError("--character and --chaos shape a new chain; with --preset give them together with "
                         "--seed or --variations");

    // The sound every render starts from: the preset, or the chain of the given numbers.
    ParameterFlush base;
    if (preset != nullptr) {
        base.generation = Generation{preset->seed != 0 ? preset->seed : randomSeed, preset->character,
                                     clampNormalized(preset->chaos), 0};
        base.overrides = presetOverrides(*preset);
    } else {
        const uint32_t seed = options.seed ? *options.seed : randomSeed;
        base.generation =
            newSeedGeneration(seed, options.character.value_or(kCharacterRhythmic), options.chaos, 0);
    }
    const int32_t character = options.character.value_or(base.generation->character);
    const float mix = options.mix ? *options.mix : preset != nullptr ? clampNormalized(preset->mix) : 1.0f;

    // New seeds over the base keep its locked slots.
    std::vector<std::optional<Generation>> rerolls;
    if (options.variations > 0) {
        for (int n = 1; n <= options.variations; ++n)
            rerolls.push_back(newSeedGeneration(variationSeed(base.generation->seed, n), character,
                                                options.chaos, options.lockMask));
    } else if (preset != nullptr && options.seed) {
        rerolls.push_back(newSeedGeneration(*options.seed, character, options.chaos, options.lockMask));
    } else {
        rerolls.emplace_back();
    }

    std::vector<SoundPlan> plans;
    for (size_t i = 0; i < rerolls.size(); ++i) {
        SoundPlan plan;
        plan.flushes.push_back(base);
        if (rerolls[i]) plan.flushes.push_back(ParameterFlush{rerolls[i], noOverrides()});
        applySlotEdits(plan.flushes.back().overrides, options.slotEdits);
        plan.mix = mix;
        plan.muteMask = options.muteMask;
        plan.presetName = preset != nullptr ? preset->name : "";
        plan.variation = options.variations > 0 ? static_cast<int>(i) + 1 : 0;
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::vector<ParameterFlush> hostFlushes(const SoundPlan& plan) {
    std::vector<ParameterFlush> out;
    std::optional<uint32_t> lastSeed;
    for (const ParameterFlush& flush : plan.flushes) {
        if (flush.generation && (!lastSeed || *lastSeed == flush.generation->seed)) {
            Generation other = *flush.generation;
            other.seed ^= 0xFFFFu;
            if (other.seed == 0) other.seed = 0x10000u;
            out.push_back(ParameterFlush{other, noOverrides()});
        }
        if (flush.generation) lastSeed = flush.generation->seed;
        out.push_back(flush);
    }
    return out;
}

void applySlotOverrides(Chain& chain, const SlotOverrides& overrides) {
    for (int s = 0; s < kMaxSlots; ++s) {
        const float t = overrides[static_cast<size_t>(9 * s)];
        if (s >= chain.count) {
            if (t <= 0.0f) continue;
            for (int k = chain.count; k <= s; ++k)
                chain.slots[k] = Slot{};
            chain.count = s + 1;
        }
        Slot& slot = chain.slots[s];
        if (t >= 0.0f) slot.type = moduleTypeFromValue(static_cast<double>(t));
        if (slot.type == 0) continue;
        const ModuleDescriptor* module = findModule(slot.type);
        const int paramCount = module != nullptr ? module->paramCount : 0;
        for (int i = 0; i < paramCount; ++i) {
            const float v = overrides[static_cast<size_t>(9 * s + 1 + i)];
            if (v >= 0.0f) slot.values[i] = v;
        }
    }
    while (chain.count > 0 && chain.slots[chain.count - 1].type == 0)
        --chain.count;
}

void applyFlush(Chain& chain, const ParameterFlush& flush) {
    if (flush.generation) {
        const Generation& g = *flush.generation;
        const Chain previous = chain;
        generateChain(chain, g.seed, g.chaos, characterProfile(g.character), previous, g.lockMask);
    }
    if (anyOverride(flush.overrides)) applySlotOverrides(chain, flush.overrides);
}

Preset presetOfSound(const std::string& name, const Generation& generation, float mix, const Chain& chain,
                     int32_t muteMask) {
    Preset preset;
    preset.name = name;
    preset.character = generation.character;
    preset.seed = generation.seed;
    preset.chaos = generation.chaos;
    preset.mix = mix;
    for (int s = 0; s < std::min(chain.count, kMaxSlots); ++s) {
        if (chain.slots[s].type == 0 || (muteMask & (1 << s)) != 0) continue;
        preset.slots[s].type = static_cast<float>(chain.slots[s].type);
        std::copy(std::begin(chain.slots[s].values), std::end(chain.slots[s].values), preset.slots[s].values);
    }
    std::string text;
    appendPresetBlock(text, preset);
    std::vector<Preset> parsed;
    if (!parsePresetText(text, parsed) || parsed.size() != 1) return preset;
    return parsed.front();
}

} // namespace tovik::render
