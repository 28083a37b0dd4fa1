/*
 * Builds a text dump of generated chains so that builds at different optimisation levels can be
 * compared line by line. For each character profile, plus one extra profile with zeroed weights,
 * it runs eight chaos values and 105 seeds. Each case generates one chain freely and one with
 * slots locked against a neighbouring chain. It then prints the case and a 64-bit hash of each
 * chain.
 */
#include "ChainDump.h"

#include "model/Generator.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tovik::test {
namespace {

// FNV-1a over the raw bytes of the Chain, so a differing bit in any field, floats included,
// changes the result.
uint64_t fingerprint(const Chain& chain) {
    unsigned char bytes[sizeof(Chain)];
    std::memcpy(bytes, &chain, sizeof(Chain));
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::string chainDump() {
    const float chaosValues[] = {0.0f,  0.1f, 0.333f, 0.5f,
                                 0.77f, 1.0f, -0.5f,  std::numeric_limits<float>::quiet_NaN()};
    const uint32_t extraSeeds[] = {0xDEADBEEFu, 0xFFFFFFFFu, 0x80000000u, 12345u, 0x9E3779B9u};

    CharacterProfile profiles[kCharacterCount + 1];
    for (int c = 0; c < kCharacterCount; ++c)
        profiles[c] = characterProfile(c);
    profiles[kCharacterCount] = characterProfile(kCharacterSpace);
    for (float& w : profiles[kCharacterCount].weights)
        w = 0.0f; // the uniform category draw

    std::string out;
    char line[96];
    for (int p = 0; p <= kCharacterCount; ++p) {
        for (float chaos : chaosValues) {
            // 105 iterations: seeds 0 to 99, then the five extra seeds in order.
            for (uint32_t i = 0; i < 100 + sizeof(extraSeeds) / sizeof(extraSeeds[0]); ++i) {
                const uint32_t seed = i < 100 ? i : extraSeeds[i - 100];
                Chain free{};
                generateChain(free, seed, chaos, profiles[p]);
                Chain previous{};
                // The lock source uses the next profile, wrapping modulo kCharacterCount; seed +
                // 1000u wraps for 0xFFFFFFFF, giving 999.
                generateChain(previous, seed + 1000u, 1.0f, profiles[(p + 1) % kCharacterCount]);
                // Six lock bits, 0 to 63: seed 12345 gives 86415 & 63 = 15.
                const int32_t lockMask = static_cast<int32_t>((seed * 7u) & 63u);
                Chain locked{};
                generateChain(locked, seed, chaos, profiles[p], previous, lockMask);
                // Chaos is printed as its bit pattern, so NaN and -0.5 come out exactly and
                // identically in every build.
                std::snprintf(line, sizeof line, "%d %08x %08x %02x %016llx %016llx\n", p,
                              static_cast<unsigned>(std::bit_cast<uint32_t>(chaos)),
                              static_cast<unsigned>(seed), static_cast<unsigned>(lockMask),
                              static_cast<unsigned long long>(fingerprint(free)),
                              static_cast<unsigned long long>(fingerprint(locked)));
                out += line;
            }
        }
    }
    return out;
}

} // namespace tovik::test
