#include "ChainReport.h"

#include "model/Catalogue.h"

#include <algorithm>

namespace tovik::render {

std::string summaryOf(const Chain& chain) {
    char text[160];
    chainSummary(chain, text, sizeof text);
    return text;
}

void printSound(std::FILE* out, const SoundReport& sound, bool withSlots) {
    if (!sound.file.empty()) std::fprintf(out, "%s\n  ", sound.file.c_str());
    std::fprintf(out, "%s  seed 0x%08X  chaos %.3f  mix %.3f", characterName(sound.character), sound.seed,
                 static_cast<double>(sound.chaos), static_cast<double>(sound.mix));
    if (!sound.preset.empty()) std::fprintf(out, "  from preset \"%s\"", sound.preset.c_str());
    std::fprintf(out, "\n  %s\n", summaryOf(sound.chain).c_str());
    if (sound.morphing) {
        if (sound.morph >= 0.0)
            std::fprintf(out, "  MORPH %.3f", sound.morph);
        else
            std::fprintf(out, "  MORPH swept 0 to 1");
        std::fprintf(out, " towards %s  seed 0x%08X: %s\n", characterName(sound.targetCharacter),
                     sound.targetSeed, summaryOf(sound.target).c_str());
    }
    if (!withSlots) return;
    for (int s = 0; s < std::min(sound.chain.count, kMaxSlots); ++s) {
        const Slot& slot = sound.chain.slots[s];
        std::fprintf(out, "    slot %d  %-9s", s + 1, slot.type != 0 ? moduleName(slot.type) : "(empty)");
        const ModuleDescriptor* module = findModule(slot.type);
        for (int i = 0; module != nullptr && i < module->paramCount; ++i) {
            const ParamDescriptor& d = module->params[i];
            std::fprintf(out, "  %s %.4f (%.4g)", d.name, static_cast<double>(slot.values[i]),
                         static_cast<double>(toPlain(d, slot.values[i])));
        }
        if (sound.muteMask & (1 << s)) std::fprintf(out, "  [muted]");
        if (sound.lockMask & (1 << s)) std::fprintf(out, "  [locked]");
        std::fprintf(out, "\n");
    }
}

} // namespace tovik::render
