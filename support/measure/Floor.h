#pragma once
// The floor the engine benchmarks' bars stand on: what this machine needs per stereo frame for
// the least a slot can do, measured the way the modules are (same signal, rate, block, warm-up,
// only the work inside the timed windows). Bars are multiples of the one-pole floor, so that they
// hold on a slower or faster processor alike: an absolute time set on one machine says little
// about another, while our DSP and the floor's dependent chain of float steps scale together.
//
// - copy: both channels copied block by block (memory traffic, no arithmetic);
// - one-pole: a one-pole low-pass over both channels, one dependent chain of three float steps
//   per frame and channel (the smallest recursive filter any module runs).

#include "measure/PeerMeasure.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tovik::bench {

struct Floor {
    double copyNs = 0.0;    // ns per stereo frame, min over the runs
    double onePoleNs = 0.0; // ns per stereo frame, min over the runs
};

namespace floor_detail {
// Kept out of line so that the compiler cannot fold the filter into the timing loop.
__attribute__((noinline)) inline void onePole(float* l, float* r, int frames, float c, float& yl, float& yr) {
    float a = yl, b = yr; // in registers: the stores below could alias the references
    for (int n = 0; n < frames; ++n) {
        a += (l[n] - a) * c;
        b += (r[n] - b) * c;
        l[n] = a;
        r[n] = b;
    }
    yl = a;
    yr = b;
}
__attribute__((noinline)) inline void copy(const float* inL, const float* inR, float* l, float* r,
                                           int frames) {
    std::memcpy(l, inL, static_cast<size_t>(frames) * sizeof(float));
    std::memcpy(r, inR, static_cast<size_t>(frames) * sizeof(float));
}
} // namespace floor_detail

// secs of signal per run after 1 s of warm-up, reps runs of each, interleaved.
inline Floor measureFloor(double secs = 2.0, int reps = 5) {
    const uint32_t warmup = static_cast<uint32_t>(kRate);
    uint32_t total = warmup + static_cast<uint32_t>(secs * kRate);
    total -= total % kBlock;
    std::vector<float> sigL(total), sigR(total), l(kBlock), r(kBlock), outL(kBlock), outR(kBlock);
    makeSignal(sigL.data(), sigR.data(), total, kRate);
    Floor best{1e30, 1e30};
    double sink = 0.0;
    for (int rep = 0; rep < reps; ++rep) {
        for (int kind = 0; kind < 2; ++kind) {
            float yl = 0.0f, yr = 0.0f;
            double elapsed = 0.0;
            uint32_t timed = 0;
            for (uint32_t pos = 0; pos + kBlock <= total; pos += kBlock) {
                std::memcpy(l.data(), sigL.data() + pos, kBlock * sizeof(float));
                std::memcpy(r.data(), sigR.data() + pos, kBlock * sizeof(float));
                const double t0 = now();
                if (kind == 0)
                    floor_detail::copy(l.data(), r.data(), outL.data(), outR.data(), kBlock);
                else
                    floor_detail::onePole(l.data(), r.data(), kBlock, 0.3f, yl, yr);
                const double dt = now() - t0;
                if (pos >= warmup) {
                    elapsed += dt;
                    timed += kBlock;
                }
                sink += kind == 0 ? outL[kBlock / 2] : l[kBlock - 1];
            }
            const double ns = 1e9 * elapsed / timed;
            double& slot = kind == 0 ? best.copyNs : best.onePoleNs;
            slot = std::min(slot, ns);
        }
    }
    if (sink != sink) best.copyNs = best.onePoleNs = 0.0; // keeps the work alive
    return best;
}

} // namespace tovik::bench
