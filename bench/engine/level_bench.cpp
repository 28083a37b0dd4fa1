// Cost of the output leveller per stereo frame (bar: 1.25 one-pole floors, measure/Floor.h), measured like
// the other engine benchmarks: 48 kHz, 512-frame blocks, the peers' tones-plus-noise signal, 1 s warm-up, the
// input copied in outside the timed window, min (and median) over interleaved runs, and a tail
// mode (1 s of signal, then silence).
//
// Rows: a chain 6 dB quieter than its input and one 18 dB louder (the gain at work, the ceiling
// idle once the gain has settled); an input so hot that the ceiling reduces all the time (its
// frame-by-frame path).
//
// Options: --secs=S (timed seconds per run, 10), --reps=N (7)

#include "engine/Level.h"
#include "measure/Floor.h"
#include "measure/PeerMeasure.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using namespace tovik;
using namespace tovik::bench;

struct Case {
    const char* label;
    float inputGain;
    float chainGain;
    std::vector<double> signal, tail;
};

double timeRun(float inputGain, float chainGain, const std::vector<float>& inL, const std::vector<float>& inR,
               uint32_t warmup, double& checksum) {
    Level level;
    level.enabled = true;
    level.prepare(kRate);
    std::vector<float> l(kBlock), r(kBlock), dl(kBlock), dr(kBlock);
    double elapsed = 0.0;
    uint32_t timed = 0;
    for (uint32_t pos = 0; pos + kBlock <= inL.size(); pos += kBlock) {
        for (size_t i = 0; i < kBlock; ++i) {
            dl[i] = inL[pos + i] * inputGain;
            dr[i] = inR[pos + i] * inputGain;
            l[i] = dl[i] * chainGain;
            r[i] = dr[i] * chainGain;
        }
        const double start = now();
        level.process(l.data(), r.data(), dl.data(), dr.data(), kBlock);
        const double stop = now();
        if (pos >= warmup) {
            elapsed += stop - start;
            timed += kBlock;
        }
        checksum += l[0] + r[kBlock - 1];
    }
    return elapsed * 1e9 / timed;
}

double minOf(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    double secs = 10.0;
    int reps = 7;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.rfind("--secs=", 0) == 0)
            secs = std::atof(arg.c_str() + 7);
        else if (arg.rfind("--reps=", 0) == 0)
            reps = std::max(1, std::atoi(arg.c_str() + 7));
        else {
            std::fprintf(stderr, "usage: %s [--secs=S] [--reps=N]\n", argv[0]);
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
    std::vector<float> tailLeft = left, tailRight = right;
    for (uint32_t i = std::min(total, warmup + static_cast<uint32_t>(kRate)); i < total; ++i)
        tailLeft[i] = tailRight[i] = 0.0f;

    std::vector<Case> cases = {{"LEVEL, chain 6 dB quieter", 1.0f, 0.5f, {}, {}},
                               {"LEVEL, chain 18 dB louder", 1.0f, 8.0f, {}, {}},
                               {"LEVEL, input 12 dB hotter (ceiling busy)", 4.0f, 1.0f, {}, {}}};
    double checksum = 0.0;
    for (int rep = 0; rep < reps; ++rep)
        for (Case& c : cases) {
            c.signal.push_back(timeRun(c.inputGain, c.chainGain, left, right, warmup, checksum));
            c.tail.push_back(timeRun(c.inputGain, c.chainGain, tailLeft, tailRight, warmup, checksum));
        }

    const Floor floor = measureFloor();
    constexpr double kBarFloors = 1.25;
    std::printf("Floor on this machine: copy %.2f ns, one-pole %.2f ns per stereo frame; the bar is %.2f "
                "one-poles\n\n",
                floor.copyNs, floor.onePoleNs, kBarFloors);
    std::printf(
        "| leveller | ns/frame min (median) | tail ns/frame min (median) | x real time | floors | bar | |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        const double s = minOf(c.signal), t = minOf(c.tail);
        const double floors = std::max(s, t) / floor.onePoleNs;
        std::printf("| %s | %.2f (%.2f) | %.2f (%.2f) | %.0f | %.2f | %.2f | %s |\n", c.label, s,
                    medianOf(c.signal), t, medianOf(c.tail), kFrameNs / s, floors, kBarFloors,
                    floors <= kBarFloors ? "ok" : "OVER");
    }
    std::printf("(checksum %g)\n", checksum);
    return 0;
}
