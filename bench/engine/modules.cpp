// Cost of every module type per stereo frame, measured the way the peer plug-ins were
// measured so the figures compare directly: 48 kHz, 512-frame blocks, the same tones-plus-
// noise test signal (about -18 dBFS RMS), 1 s of warm-up, 20 s timed, input copied into the
// processing buffer outside the timed window, 7 runs interleaved across modules, min and
// median. The tail mode plays 1 s of signal, then silence, to expose denormal slowdowns.
//
// Each module is timed the way a chain slot runs it: loading the slot's values (gliding),
// then processing the block. Flush-to-zero is set as the processor sets it around its work;
// --no-ftz measures without it.
//
// Options: --secs=S (timed seconds per run, 20), --reps=N (7), --only=key[,key...],
//          --no-ftz

#include "engine/ModuleState.h"
#include "measure/Floor.h"
#include "measure/PeerMeasure.h"
#include "model/Catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using namespace tovik;
using namespace tovik::bench;

// Most a module may cost per stereo frame, on signal and in the tail, in one-pole floors.
struct Bar {
    int32_t type;
    double floors;
};
constexpr Bar kBars[] = {{kModuleChop, 3.3},    {kModuleStutter, 2.5},  {kModuleGlitch, 5.0},
                         {kModuleDelay, 3.75},  {kModuleTapeStop, 2.5}, {kModuleReverse, 2.1},
                         {kModulePhaser, 12.5}, {kModuleChorus, 11.25}, {kModuleFlanger, 5.0},
                         {kModuleComb, 3.3},    {kModuleRingMod, 2.1},  {kModuleTremolo, 2.5},
                         {kModuleAutoPan, 2.1}};

double barFor(int32_t type) {
    for (const Bar& b : kBars)
        if (b.type == type) return b.floors;
    return 0.0;
}

struct Case {
    int32_t type;
    const char* setName;
    float values[kMaxModuleParams];
    std::vector<double> signalNs;
    std::vector<double> tailNs;
};

struct Signal {
    std::vector<float> left;
    std::vector<float> right;
};

// One run: fresh state, warm-up, then only the slot's work inside the timed windows.
double timeRun(const Case& c, const Signal& sig, uint32_t warmup, double& checksum) {
    auto state = std::make_unique<ModuleState>();
    state->prepare(kRate, kBlock);
    state->applyParameters(c.type, c.values, true);
    std::vector<float> bufL(kBlock);
    std::vector<float> bufR(kBlock);
    double elapsed = 0.0;
    uint32_t timed = 0;
    const uint32_t total = static_cast<uint32_t>(sig.left.size());
    for (uint32_t pos = 0; pos + kBlock <= total; pos += kBlock) {
        std::memcpy(bufL.data(), sig.left.data() + pos, kBlock * sizeof(float));
        std::memcpy(bufR.data(), sig.right.data() + pos, kBlock * sizeof(float));
        const double t0 = now();
        state->applyParameters(c.type, c.values, false);
        state->process(c.type, bufL.data(), bufR.data(), kBlock);
        const double dt = now() - t0;
        if (pos >= warmup) {
            elapsed += dt;
            timed += kBlock;
            checksum += bufL[kBlock / 2] + bufR[kBlock - 1];
        }
    }
    return 1e9 * elapsed / timed;
}

double minOf(std::vector<double> v) {
    return *std::min_element(v.begin(), v.end());
}
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

bool selected(const std::string& only, const char* key) {
    if (only.empty()) return true;
    size_t start = 0;
    while (start <= only.size()) {
        const size_t end = std::min(only.find(',', start), only.size());
        if (only.compare(start, end - start, key) == 0) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    double secs = 20.0;
    int reps = 7;
    bool ftz = true;
    std::string only;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.rfind("--secs=", 0) == 0)
            secs = std::atof(arg.c_str() + 7);
        else if (arg.rfind("--reps=", 0) == 0)
            reps = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--only=", 0) == 0)
            only = arg.substr(7);
        else if (arg == "--no-ftz")
            ftz = false;
        else {
            std::fprintf(stderr, "usage: %s [--secs=S] [--reps=N] [--only=key,...] [--no-ftz]\n", argv[0]);
            return 2;
        }
    }
#if defined(__SSE__)
    if (ftz) _mm_setcsr(_mm_getcsr() | 0x8040);
#endif

    const uint32_t warmup = static_cast<uint32_t>(kRate);
    uint32_t total = warmup + static_cast<uint32_t>(secs * kRate);
    total -= total % kBlock;
    Signal signal;
    signal.left.assign(total, 0.0f);
    signal.right.assign(total, 0.0f);
    makeSignal(signal.left.data(), signal.right.data(), total, kRate);
    Signal tail = signal;
    for (uint32_t i = std::min(total, warmup + static_cast<uint32_t>(kRate)); i < total; ++i)
        tail.left[i] = tail.right[i] = 0.0f;

    const Floor floor = measureFloor();
    std::vector<Case> cases;
    for (const ModuleDescriptor& row : moduleCatalogue()) {
        if (!selected(only, row.key)) continue;
        for (int set = 0; set < 2; ++set) {
            Case c{row.type, set == 0 ? "defaults" : "upper", {}, {}, {}};
            for (int i = 0; i < kMaxModuleParams; ++i)
                c.values[i] = set == 0 ? row.params[i].defaultValue : row.params[i].randHi;
            cases.push_back(c);
        }
    }

    double checksum = 0.0;
    for (int rep = 0; rep < reps; ++rep) {
        std::fprintf(stderr, "run %d/%d\n", rep + 1, reps);
        for (Case& c : cases) {
            c.signalNs.push_back(timeRun(c, signal, warmup, checksum));
            c.tailNs.push_back(timeRun(c, tail, warmup, checksum));
        }
    }

    std::printf(
        "Modules: ns per stereo frame at 48 kHz, block 512, %.0f s timed after 1 s warm-up, min (median) "
        "of %d runs; flush-to-zero %s; x real time from the signal min\n"
        "Floor on this machine: copy %.2f ns, one-pole %.2f ns per stereo frame; bars and the floors "
        "column are multiples of the one-pole\n\n",
        secs, reps, ftz ? "on" : "off", floor.copyNs, floor.onePoleNs);
    std::printf("| module | values | signal | tail | x real time | floors | bar | |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        const double sig = minOf(c.signalNs);
        const double tl = minOf(c.tailNs);
        const double floors = std::max(sig, tl) / floor.onePoleNs;
        const double bar = barFor(c.type);
        const char* verdict = bar <= 0.0 ? "" : (floors <= bar ? "ok" : "OVER");
        char barText[16] = "-";
        if (bar > 0.0) std::snprintf(barText, sizeof barText, "%.2f", bar);
        std::printf("| %s | %s | %.2f (%.2f) | %.2f (%.2f) | %.0f | %.2f | %s | %s |\n", moduleName(c.type),
                    c.setName, sig, medianOf(c.signalNs), tl, medianOf(c.tailNs), kFrameNs / sig, floors,
                    barText, verdict);
    }
    std::printf("\nchecksum %g\n", checksum);
    return std::isfinite(checksum) ? 0 : 1;
}
