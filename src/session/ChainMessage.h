#pragma once
// The message the processor sends its controller whenever the chain that plays may have
// changed: the seed as decimal text, the chain as the bytes of a Chain record, and the chaos the
// next generation uses. The attribute names are what travels between the two halves of the
// plug-in; both sides take them from here.

#include "model/Chain.h"

#include <cstddef>
#include <cstdint>

namespace tovik {

inline constexpr const char* kChainMessageId = "DicewrightChain";
inline constexpr const char* kChainSeedAttribute = "seed";   // text
inline constexpr const char* kChainAttribute = "chain";      // binary, kChainPayloadBytes
inline constexpr const char* kChainChaosAttribute = "chaos"; // float

inline constexpr size_t kChainPayloadBytes = sizeof(Chain);

// The controller's word on the morph target: its seed as text, character and kept as integers
// (kept 1: the history's default, which a project saves only once MORPH is in use), its chaos,
// and its chain as a chain payload.
inline constexpr const char* kMorphTargetMessageId = "DicewrightMorphTarget";
inline constexpr const char* kTargetCharacterAttribute = "character"; // integer
inline constexpr const char* kTargetKeptAttribute = "kept";           // integer

// Text room for a seed: ten digits and the terminator fit with some to spare.
inline constexpr int kSeedTextUnits = 32;
// What the reading side asks for: a sender may send a longer text than kSeedTextUnits.
inline constexpr int kSeedTextReadUnits = 64;

// The seed's decimal digits in 16-bit units, zero-filled to the end of out.
void seedText(uint32_t seed, char16_t (&out)[kSeedTextUnits]);

// The seed a decimal text stands for, read up to its terminator or maxUnits units; digits only
// up to the first other unit. 0 for no number or one beyond 32 bits.
uint32_t parseSeedText(const char16_t* text, int maxUnits);

// The chain a payload carries, kept to what the engine plays (count 0..kMaxSlots, module types
// 0..17 else none, values in [0, 1]). False unless data holds exactly one Chain record.
bool decodeChainPayload(const void* data, size_t size, Chain& out);

} // namespace tovik
