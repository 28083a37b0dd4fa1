// Cost of building one chain, per character. The engine does this on the audio thread when a new
// seed arrives, so it has to stay far below one block's time budget.

#include "model/Generator.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tovik;

void generateFresh(benchmark::State& state) {
    const CharacterProfile profile = characterProfile(static_cast<int32_t>(state.range(0)));
    state.SetLabel(characterKey(static_cast<int32_t>(state.range(0))));
    Chain chain{};
    uint32_t seed = 1;
    float chaos = 0.0f;
    for (auto _ : state) {
        generateChain(chain, seed, chaos, profile);
        benchmark::DoNotOptimize(chain);
        seed = seed * 1664525u + 1013904223u; // a new sound every time, as after RANDOM
        chaos = chaos >= 1.0f ? 0.0f : chaos + 0.125f;
    }
}
BENCHMARK(generateFresh)->DenseRange(0, kCharacterCount - 1);

// Locks change the pick loop: more positions and fewer free modules.
void generateWithLocks(benchmark::State& state) {
    const CharacterProfile profile = characterProfile(static_cast<int32_t>(state.range(0)));
    state.SetLabel(characterKey(static_cast<int32_t>(state.range(0))));
    Chain previous{};
    generateChain(previous, 42, 1.0f, characterProfile(kCharacterRhythmic));
    Chain chain{};
    uint32_t seed = 1;
    for (auto _ : state) {
        generateChain(chain, seed, 0.5f, profile, previous, 0b0101);
        benchmark::DoNotOptimize(chain);
        seed = seed * 1664525u + 1013904223u;
    }
}
BENCHMARK(generateWithLocks)->DenseRange(0, kCharacterCount - 1);

void drawRandomSeed(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(newRandomSeed());
}
BENCHMARK(drawRandomSeed);

} // namespace

BENCHMARK_MAIN();
