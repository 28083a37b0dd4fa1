// Program changes that reach the processor directly. Hosts hand the program-change parameter to
// the processor as well as to the controller (Ardour and JUCE do both), and some only deliver it
// to the controller later (JUCE passes it on from its message thread), so the processor plays the
// program itself: it takes the preset's values exactly as the controller reports them when it
// applies that preset, and those reports, when they arrive, change nothing more.

#include "model/Generator.h"
#include "model/ParameterCodec.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetLocation.h"
#include "processing/SoundProcessor.h"

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

// Parsed once per module, when the first processor is initialised (never at load time).
const std::vector<ProgramSound>& factorySounds() {
    static const std::vector<ProgramSound> sounds = [] {
        PresetLibrary factory;
        factory.loadText(factoryPresetText());
        std::vector<ProgramSound> made;
        for (const Preset& preset : factory.all())
            made.push_back(programSound(preset));
        return made;
    }();
    return sounds;
}

} // namespace

void SoundProcessor::installPrograms(const std::vector<ProgramSound>& userSounds) {
    const std::vector<ProgramSound>& factory = factorySounds();
    auto table = std::make_unique<ProgramTable>();
    table->sounds.reserve(factory.size() + userSounds.size());
    table->sounds = factory;
    table->sounds.insert(table->sounds.end(), userSounds.begin(), userSounds.end());
    ProgramTable* fresh = table.get();
    programTables.push_back(std::move(table));
    programs.store(fresh);
    // After the store, a block that announces an older table re-reads and moves to this one.
    ProgramTable* announced = programsInUse.load();
    std::erase_if(programTables, [&](const std::unique_ptr<ProgramTable>& t) {
        return t.get() != fresh && t.get() != announced;
    });
}

void SoundProcessor::applyProgram(float value) {
    // Hosts may send the same value again (automation, a host re-sending every parameter): only a
    // change of program changes the sound.
    if (programValueSeen && value == lastProgramValue) return;
    programValueSeen = true;
    lastProgramValue = value;
    ProgramTable* table = nullptr;
    do {
        table = programs.load();
        programsInUse.store(table);
    } while (programs.load() != table);
    if (table == nullptr || table->sounds.empty()) {
        programsInUse.store(nullptr);
        return;
    }
    const auto last = static_cast<float>(table->sounds.size() - 1);
    const auto index = static_cast<size_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * last));
    const ProgramSound sound = table->sounds[index];
    programsInUse.store(nullptr);

    // The controller's report of a preset: character, chaos, mix, the seed, then every slot field.
    const uint32_t programSeed = sound.seed != 0 ? sound.seed : newRandomSeed();
    keepSoundAsTarget();
    applyParameter(kParamCharacter, clampNormalized(characterValue(sound.character)));
    applyParameter(kParamChaos, sound.chaos);
    applyParameter(kParamMix, sound.mix);
    applyParameter(kParamSeedHigh, clampNormalized(seedHighValue(programSeed)));
    applyParameter(kParamSeedLow, clampNormalized(seedLowValue(programSeed)));
    // Edits of single values glide to them; a preset starts on its values as a restored one does.
    // So the preset's chain is made afresh (fading in from what played, if anything did), even
    // for the seed already playing, before its slots are set over it...
    requestRegeneration(-1.0f);
    for (int i = 0; i < kMaxSlots; ++i) {
        const Slot& slot = sound.chain.slots[i];
        applyParameter(slotTypeParamId(i), clampNormalized(moduleTypeValue(slot.type)));
        for (int j = 0; j < kSlotValues; ++j)
            applyParameter(slotValueParamId(i, j), slot.values[j]);
    }
    // ...and its modules start on the preset's values at once.
    engine.applyPendingGeneration();
    engine.applyOverrides();
    ChainBank& bank = engine.banks[engine.newestBank()];
    bank.state.reset();
    for (const Slot& slot : bank.chain.slots)
        bank.state.applyParameters(slot.type, slot.values, true);
}

} // namespace tovik
