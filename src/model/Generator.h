#pragma once
// Deterministic chain generator: seed + chaos + character (+ locked slots) -> Chain.

#include "model/Catalogue.h"
#include "model/Chain.h"

#include <cstdint>

namespace tovik {

uint32_t xorshift32(uint32_t s);
float unitFloat(uint32_t s);

void generateChain(Chain& out, uint32_t seed, float chaos, const CharacterProfile& profile,
                   const Chain& previous, int32_t lockMask);
void generateChain(Chain& out, uint32_t seed, float chaos, const CharacterProfile& profile);

uint32_t newRandomSeed(); // never 0

// The chaos a new random sound of this character gets: a hash of the seed placed in the
// character's chaos range, so a seed drawn in the plug-in replays from seed and character alone.
float characterChaos(uint32_t seed, int32_t character);
// The mixing step of newRandomSeed: a clock reading in nanoseconds and the call count -> seed, never 0.
uint32_t mixRandomSeed(uint64_t nanoseconds, uint32_t callCount);

} // namespace tovik
