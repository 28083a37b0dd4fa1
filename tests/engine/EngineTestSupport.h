#pragma once
// Signals, slot values and block runners shared by the engine tests.

#include "engine/ModuleState.h"
#include "model/Catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tovik::test {

using SlotValues = std::array<float, kMaxModuleParams>;

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    int frames() const { return static_cast<int>(left.size()); }
};

inline SlotValues defaultValues(int32_t type) {
    SlotValues v{};
    for (int i = 0; i < kMaxModuleParams; ++i)
        v[static_cast<size_t>(i)] = paramDescriptor(type, i).defaultValue;
    return v;
}

// The upper end of what the generator draws at chaos 1: the most demanding settings in use.
inline SlotValues upperValues(int32_t type) {
    SlotValues v{};
    for (int i = 0; i < kMaxModuleParams; ++i)
        v[static_cast<size_t>(i)] = paramDescriptor(type, i).randHi;
    return v;
}

inline SlotValues filledValues(float x) {
    SlotValues v{};
    v.fill(x);
    return v;
}

inline Stereo silence(int frames) {
    return {std::vector<float>(static_cast<size_t>(frames), 0.0f),
            std::vector<float>(static_cast<size_t>(frames), 0.0f)};
}

inline Stereo constant(int frames, float value) {
    return {std::vector<float>(static_cast<size_t>(frames), value),
            std::vector<float>(static_cast<size_t>(frames), value)};
}

// Uniform noise in [-amplitude, amplitude), channels decorrelated.
inline Stereo noise(int frames, float amplitude, uint32_t seed = 0x2545F491u) {
    Stereo s = silence(frames);
    for (int n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        s.left[static_cast<size_t>(n)] = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[static_cast<size_t>(n)] = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

inline Stereo sine(int frames, double hz, double sampleRate, float amplitude) {
    Stereo s = silence(frames);
    for (int n = 0; n < frames; ++n) {
        const float x = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * n / sampleRate));
        s.left[static_cast<size_t>(n)] = x;
        s.right[static_cast<size_t>(n)] = x;
    }
    return s;
}

// A strictly rising ramp, different on each channel, so every frame can be told apart.
inline Stereo ramp(int frames) {
    Stereo s = silence(frames);
    for (int n = 0; n < frames; ++n) {
        s.left[static_cast<size_t>(n)] = 0.0001f * static_cast<float>(n);
        s.right[static_cast<size_t>(n)] = -0.0001f * static_cast<float>(n);
    }
    return s;
}

// Runs one module over a whole signal in blocks the way a chain slot does: the slot's values
// are loaded (gliding) before every block.
inline void runModule(ModuleState& state, int32_t type, const SlotValues& values, Stereo& io, int block) {
    for (int start = 0; start < io.frames(); start += block) {
        const int n = std::min(block, io.frames() - start);
        state.applyParameters(type, values.data(), false);
        state.process(type, io.left.data() + start, io.right.data() + start, n);
    }
}

// Processes without loading parameters: for tests that set a module's smoothers themselves.
inline void processOnly(ModuleState& state, int32_t type, Stereo& io, int block) {
    for (int start = 0; start < io.frames(); start += block) {
        const int n = std::min(block, io.frames() - start);
        state.process(type, io.left.data() + start, io.right.data() + start, n);
    }
}

} // namespace tovik::test
