// What MORPH costs: per character, seeded pairs of sounds A and B (both drawn in that character),
// each timed alone, with MORPH held half way, and with MORPH at 0 beside a target. Measured like
// the other engine benchmarks: 48 kHz, 512-frame blocks, the peers' tones-plus-noise signal, 1 s
// warm-up, the input copied in outside the timed window, the minimum over interleaved runs.
//
// Bars: half way costs at most A + B + 10 % (the median over the pairs of a character); at 0 the
// target costs nothing (within 3 % of A alone, timing noise).
//
// Options: --secs=S (timed seconds per run, 2), --pairs=N (9), --reps=N (3)

#include "engine/Engine.h"
#include "measure/PeerMeasure.h"
#include "model/Generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using namespace tovik;
using namespace tovik::bench;

Chain drawn(uint32_t seed, int32_t character) {
    Chain chain{};
    generateChain(chain, seed, 0.5f, characterProfile(character));
    return chain;
}

// ns per frame of a chain, with a target at position when target is given.
double timeRun(const Chain& sound, const Chain* target, float position, const std::vector<float>& inL,
               const std::vector<float>& inR, uint32_t warmup, double& checksum) {
    auto engine = std::make_unique<Engine>();
    engine->prepare(kRate, static_cast<int>(kBlock));
    engine->loadChain(sound);
    if (target != nullptr) {
        engine->loadMorphTarget(*target);
        engine->setMorphImmediately(position);
    }
    std::vector<float> l(kBlock), r(kBlock);
    double elapsed = 0.0;
    uint32_t timed = 0;
    for (uint32_t pos = 0; pos + kBlock <= inL.size(); pos += kBlock) {
        std::copy(inL.begin() + pos, inL.begin() + pos + kBlock, l.begin());
        std::copy(inR.begin() + pos, inR.begin() + pos + kBlock, r.begin());
        const double start = now();
        engine->processBlock(l.data(), r.data(), static_cast<int>(kBlock));
        const double stop = now();
        if (pos >= warmup) {
            elapsed += stop - start;
            timed += kBlock;
        }
        checksum += l[0] + r[kBlock - 1];
    }
    return elapsed * 1e9 / timed;
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    double secs = 2.0;
    int pairs = 9;
    int reps = 3;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.rfind("--secs=", 0) == 0)
            secs = std::atof(arg.c_str() + 7);
        else if (arg.rfind("--pairs=", 0) == 0)
            pairs = std::max(1, std::atoi(arg.c_str() + 8));
        else if (arg.rfind("--reps=", 0) == 0)
            reps = std::max(1, std::atoi(arg.c_str() + 7));
        else {
            std::fprintf(stderr, "usage: %s [--secs=S] [--pairs=N] [--reps=N]\n", argv[0]);
            return 2;
        }
    }
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    const uint32_t warmup = static_cast<uint32_t>(kRate);
    uint32_t total = warmup + static_cast<uint32_t>(secs * kRate);
    total -= total % kBlock;
    std::vector<float> left(total), right(total);
    makeSignal(left.data(), right.data(), total, kRate);

    std::printf("| character | A + B ns/frame (median) | half way | half way / (A + B) | at 0 / A alone | "
                "bar | |\n|---|---|---|---|---|---|---|\n");
    double checksum = 0.0;
    for (int32_t character = 0; character < kCharacterCount; ++character) {
        std::vector<double> sums, halves, ratios, zeroRatios;
        for (int p = 0; p < pairs; ++p) {
            const Chain a = drawn(1000u + 97u * static_cast<uint32_t>(p), character);
            const Chain b = drawn(5000u + 89u * static_cast<uint32_t>(p), character);
            double ta = 1e30, tb = 1e30, th = 1e30, t0 = 1e30;
            for (int rep = 0; rep < reps; ++rep) {
                ta = std::min(ta, timeRun(a, nullptr, 0.0f, left, right, warmup, checksum));
                tb = std::min(tb, timeRun(b, nullptr, 0.0f, left, right, warmup, checksum));
                th = std::min(th, timeRun(a, &b, 0.5f, left, right, warmup, checksum));
                t0 = std::min(t0, timeRun(a, &b, 0.0f, left, right, warmup, checksum));
            }
            sums.push_back(ta + tb);
            halves.push_back(th);
            ratios.push_back(th / (ta + tb));
            zeroRatios.push_back(t0 / ta);
        }
        const double ratio = medianOf(ratios), zero = medianOf(zeroRatios);
        const bool ok = ratio <= 1.10 && zero <= 1.03;
        std::printf("| %s | %.1f | %.1f | %.3f | %.3f | 1.10 / 1.03 | %s |\n", characterName(character),
                    medianOf(sums), medianOf(halves), ratio, zero, ok ? "ok" : "OVER");
    }
    std::printf("(checksum %g)\n", checksum);
    return 0;
}
