#pragma once
// What the engine benchmarks share with the peer measurements: rate, block size and the
// peers' tones-plus-noise signal, so that our figures and theirs compare directly.

#include <cmath>
#include <cstdint>
#include <ctime>

namespace tovik::bench {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kFrameNs = 1e9 / kRate;

// The peer harness's signal: tones + noise under a slow envelope, channels decorrelated.
inline void makeSignal(float* l, float* r, uint32_t n, double rate) {
    uint32_t s = 0x12345678u;
    for (uint32_t i = 0; i < n; ++i) {
        const double t = i / rate;
        const double env = 0.75 + 0.25 * std::sin(2 * M_PI * 0.7 * t);
        for (int ch = 0; ch < 2; ++ch) {
            s = s * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(s >> 8) / 16777216.0) * 2.0 - 1.0;
            const double v = 0.18 * std::sin(2 * M_PI * (110.0 + ch) * t) +
                             0.12 * std::sin(2 * M_PI * (440.0 * (1 + 0.01 * ch)) * t) +
                             0.06 * std::sin(2 * M_PI * 3000.0 * t + ch) + 0.08 * noise;
            (ch ? r : l)[i] = static_cast<float>(env * v);
        }
    }
}

inline double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

} // namespace tovik::bench
