#pragma once
// What a render prints: one line per sound (file, character, seed, chaos, mix, chain) and,
// with --print-chain, one line per slot with every value, normalized and as the module reads it.

#include "model/Chain.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tovik::render {

struct SoundReport {
    std::string file; // empty when nothing is rendered
    std::string preset;
    int32_t character = 0;
    uint32_t seed = 0;
    float chaos = 0.0f;
    float mix = 1.0f;
    int32_t lockMask = 0;
    int32_t muteMask = 0;
    Chain chain{};
    // With --morph-to: the target and where MORPH stands (below 0: swept from 0 to 1).
    bool morphing = false;
    double morph = 0.0;
    int32_t targetCharacter = 0;
    uint32_t targetSeed = 0;
    Chain target{};
};

std::string summaryOf(const Chain& chain);
void printSound(std::FILE* out, const SoundReport& sound, bool withSlots);

} // namespace tovik::render
