/*
 * Turns a stored Preset into the ProgramSound that plays it, and applies the same limits again to
 * a ProgramSound that arrived as bytes.
 */
#include "presets/ProgramSound.h"

#include "model/Catalogue.h"
#include "model/Normalized.h"

#include <cmath>

namespace tovik {

ProgramSound programSound(const Preset& preset) {
    ProgramSound sound;
    sound.character = preset.character;
    sound.seed = preset.seed;
    sound.chaos = normalizedOrZero(preset.chaos);
    sound.mix = normalizedOrZero(preset.mix);
    for (int i = 0; i < kMaxSlots; ++i) {
        const float t = preset.slots[i].type;
        int32_t type = kModuleNone;
        if (t >= 0.0f) { // NaN fails this as well
            // Rounds half up (2.5 gives 3, 2.49 gives 2); anything above 17 is cut to 17 before
            // the integer conversion, so a huge float never reaches it.
            const float rounded = std::floor(t + 0.5f);
            type = clampModuleType(static_cast<int32_t>(rounded < 17.0f ? rounded : 17.0f));
        }
        Slot& slot = sound.chain.slots[i];
        slot.type = type;
        for (int j = 0; j < kSlotValues; ++j)
            slot.values[j] = normalizedOrZero(preset.slots[i].values[j]);
        // count follows the last non-empty slot: types 3, 0, 5, 0 in slots 0..3 give count 3,
        // keeping empty slot 1 inside the chain.
        if (type != kModuleNone) sound.chain.count = i + 1;
    }
    return sound;
}

ProgramSound sanitizedProgramSound(const ProgramSound& sound) {
    ProgramSound clean = sound;
    // The character is clamped into 0..kCharacterCount - 1, while an out-of-range slot type
    // becomes empty.
    clean.character = sound.character < 0
                          ? 0
                          : (sound.character > kCharacterCount - 1 ? kCharacterCount - 1 : sound.character);
    clean.chaos = normalizedOrZero(sound.chaos);
    clean.mix = normalizedOrZero(sound.mix);
    clean.chain.count =
        sound.chain.count < 0 ? 0 : (sound.chain.count > kMaxSlots ? kMaxSlots : sound.chain.count);
    // Every slot is limited, including those past count.
    for (Slot& slot : clean.chain.slots) {
        if (slot.type < 0 || slot.type > kModuleCount) slot.type = kModuleNone;
        for (float& v : slot.values)
            v = normalizedOrZero(v);
    }
    return clean;
}

} // namespace tovik
