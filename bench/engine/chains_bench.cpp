// Cost of whole chains and of the drive, lo-fi and reverb modules per stereo frame, measured
// like the peer plug-ins: 48 kHz, 512-frame blocks, the peers' tones-plus-noise signal, 1 s
// warm-up, input copied in outside the timed window, min (and median) over interleaved runs,
// and a tail mode (1 s of signal, then silence) that exposes denormal slowdowns.
//
// Rows:
// - single modules of the drive, lo-fi and reverb units in the settings that cost most
//   (every distortion curve, bitcrush with and without noise, both skew curves, the reverb
//   with its cloud stage off and fully on);
// - typical generated chains: for every character, seeds 1..100 at the middle of the
//   character's chaos range; each chain's min over the runs, then the median over seeds;
// - the heaviest six-slot chain: the six most expensive module types, the reverb with cloud,
//   reverse and shimmer fully on (kept through the generator by locking all six slots);
// - a drift chain with slot 5 locked, which the generator fills with two reverbs;
// - the heaviest chain with both banks running and mixed, as during a crossfade.
// Chains run through Engine::runChain exactly as the processing loop runs them. Flush-to-zero
// and denormals-are-zero are set as the processor sets them; --no-ftz measures without.
//
// Bars are multiples of the one-pole floor measured in the same run (measure/Floor.h), so that
// they hold on any processor; each was an absolute time divided by that floor on the machine the
// times were set on (2.4 ns per frame). Every character's typical chain has the same bar.
//
// Options: --secs=S (timed seconds per module/heavy run, 20), --chain-secs=S (per typical
//          chain run, 2), --reps=N (7), --chain-reps=N (3), --no-ftz, --skip-typical

#include "engine/Engine.h"
#include "measure/Floor.h"
#include "measure/PeerMeasure.h"
#include "model/Catalogue.h"
#include "model/Generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using namespace tovik;
using namespace tovik::bench;

struct Signals {
    std::vector<float> left, right;         // signal throughout
    std::vector<float> tailLeft, tailRight; // 1 s of signal after the warm-up, then silence
    uint32_t warmup = 0;
    uint32_t total = 0;
};

Signals makeSignals(double secs) {
    Signals s;
    s.warmup = static_cast<uint32_t>(kRate);
    s.total = s.warmup + static_cast<uint32_t>(secs * kRate);
    s.total -= s.total % kBlock;
    s.left.assign(s.total, 0.0f);
    s.right.assign(s.total, 0.0f);
    makeSignal(s.left.data(), s.right.data(), s.total, kRate);
    s.tailLeft = s.left;
    s.tailRight = s.right;
    for (uint32_t i = std::min(s.total, s.warmup + static_cast<uint32_t>(kRate)); i < s.total; ++i)
        s.tailLeft[i] = s.tailRight[i] = 0.0f;
    return s;
}

// What one timed block does: process bufL/bufR in place.
using BlockWork = std::function<void(float*, float*)>;

// One run over the signal; only `work` is inside the timed windows. Returns ns per frame.
double timeRun(const BlockWork& work, const Signals& sig, bool tail, double& checksum) {
    const float* inL = tail ? sig.tailLeft.data() : sig.left.data();
    const float* inR = tail ? sig.tailRight.data() : sig.right.data();
    std::vector<float> bufL(kBlock), bufR(kBlock);
    double elapsed = 0.0;
    uint32_t timed = 0;
    for (uint32_t pos = 0; pos + kBlock <= sig.total; pos += kBlock) {
        std::memcpy(bufL.data(), inL + pos, kBlock * sizeof(float));
        std::memcpy(bufR.data(), inR + pos, kBlock * sizeof(float));
        const double t0 = now();
        work(bufL.data(), bufR.data());
        const double dt = now() - t0;
        if (pos >= sig.warmup) {
            elapsed += dt;
            timed += kBlock;
            checksum += bufL[kBlock / 2] + bufR[kBlock - 1];
        }
    }
    return 1e9 * elapsed / timed;
}

double minOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// ---- what is measured --------------------------------------------------------------

// A single module as a chain slot runs it: its values loaded (gliding), then the block.
struct ModuleCase {
    std::string label;
    int32_t type;
    float values[kMaxModuleParams];
    double bar;
};

// The engine plays a chain: both banks may be used, as during a crossfade.
struct Player {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    bool crossfade = false;
    std::vector<float> otherLeft, otherRight;

    void load(const Chain& chain, bool bothBanks) {
        engine->prepare(kRate, kBlock);
        crossfade = bothBanks;
        for (int b = 0; b < (bothBanks ? 2 : 1); ++b) {
            ChainBank& bank = engine->banks[b];
            bank.chain = chain;
            bank.state.reset();
            for (int i = 0; i < chain.count && i < kMaxSlots; ++i)
                bank.state.applyParameters(chain.slots[i].type, chain.slots[i].values, true);
        }
        otherLeft.assign(kBlock, 0.0f);
        otherRight.assign(kBlock, 0.0f);
    }
    // The fade never finishes while measuring: it restarts every second so that both banks
    // always run and the mix is always a real blend.
    void block(float* l, float* r) {
        if (!crossfade) {
            engine->runChain(0, l, r, kBlock);
            return;
        }
        std::memcpy(otherLeft.data(), l, kBlock * sizeof(float));
        std::memcpy(otherRight.data(), r, kBlock * sizeof(float));
        engine->runChain(0, l, r, kBlock);
        engine->runChain(1, otherLeft.data(), otherRight.data(), kBlock);
        const float step = static_cast<float>(1.0 / (kRate * 0.08));
        for (int n = 0; n < kBlock; ++n) {
            fadePos += step;
            if (fadePos >= 1.0f) fadePos = 0.0f;
            l[n] = l[n] + (otherLeft[n] - l[n]) * fadePos;
            r[n] = r[n] + (otherRight[n] - r[n]) * fadePos;
        }
    }
    float fadePos = 0.0f;
};

struct ChainCase {
    std::string label;
    Chain chain;
    bool crossfade;
    double bar;
};

Chain slotChain(std::initializer_list<std::pair<int32_t, std::vector<float>>> slots) {
    Chain c{};
    for (const auto& [type, values] : slots) {
        Slot& s = c.slots[c.count++];
        s.type = type;
        const ModuleDescriptor* row = findModule(type);
        for (int p = 0; p < kMaxModuleParams; ++p)
            s.values[p] = p < static_cast<int>(values.size())
                              ? values[static_cast<size_t>(p)]
                              : (row && p < row->paramCount ? row->params[p].defaultValue : 0.0f);
    }
    return c;
}

float upper(int32_t type, int p) {
    return paramDescriptor(type, p).randHi;
}

// The six most expensive module types at their costliest drawn values, in the generator's
// category order; the reverb runs its whole cloud stage.
Chain heaviestChain() {
    const Chain wanted = slotChain({
        {kModuleGlitch,
         {upper(9, 0), upper(9, 1), upper(9, 2), 0.4f, upper(9, 4), upper(9, 5), upper(9, 6), 1.0f}},
        {kModulePhaser, {upper(4, 0), upper(4, 1), upper(4, 2), upper(4, 3), 1.0f}},
        {kModuleFlanger, {upper(10, 0), upper(10, 1), upper(10, 2), upper(10, 3), upper(10, 4)}},
        {kModuleChorus, {upper(5, 0), upper(5, 1), upper(5, 2), upper(5, 3)}},
        {kModuleDelay, {upper(3, 0), upper(3, 1), upper(3, 2), upper(3, 3), upper(3, 4)}},
        {kModuleReverb, {0.86f, 0.58f, 0.98f, 0.48f, 0.28f, 1.0f, 1.0f, 1.0f}},
    });
    // Locked slots come through the generator unchanged, whatever the character.
    Chain out{};
    generateChain(out, 1, 1.0f, characterProfile(kCharacterRhythmic), wanted, 0x3F);
    return out;
}

// Drift with slot 5 locked: positions 0..4 are filled from the drift list, which lists the
// reverb twice, so two slots run the shared reverb (cloud on) one after the other.
Chain driftWithLock() {
    const Chain previous = heaviestChain();
    Chain locked = previous;
    locked.slots[5] = previous.slots[1]; // a phaser in the last position
    Chain out{};
    generateChain(out, 3, 0.5f, characterProfile(kCharacterDrift), locked, 1 << 5);
    return out;
}

std::string describe(const Chain& c) {
    std::string s;
    for (int i = 0; i < c.count && i < kMaxSlots; ++i) {
        if (i) s += " > ";
        s += moduleName(c.slots[i].type);
    }
    return s.empty() ? "(empty)" : s;
}

// bar in one-pole floors (0: none).
void printRow(const std::string& label, const std::vector<double>& sig, const std::vector<double>& tail,
              double bar, const Floor& floor) {
    const double s = minOf(sig);
    const double t = minOf(tail);
    const double floors = std::max(s, t) / floor.onePoleNs;
    char barText[16] = "-";
    if (bar > 0.0) std::snprintf(barText, sizeof barText, "%.2f", bar);
    const char* verdict = bar <= 0.0 ? "" : (floors <= bar ? "ok" : "OVER");
    std::printf("| %s | %.2f (%.2f) | %.2f (%.2f) | %.0f | %.2f | %s | %s%s |\n", label.c_str(), s,
                medianOf(sig), t, medianOf(tail), kFrameNs / s, floors, barText, verdict,
                t > s * 1.1 ? " tail slower" : "");
}

// The bar of every character's typical chain, in one-pole floors.
constexpr double kTypicalChainBar = 21.0;

} // namespace

int main(int argc, char** argv) {
    double secs = 20.0, chainSecs = 2.0;
    int reps = 7, chainReps = 3;
    bool ftz = true, typical = true;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.rfind("--secs=", 0) == 0)
            secs = std::atof(arg.c_str() + 7);
        else if (arg.rfind("--chain-secs=", 0) == 0)
            chainSecs = std::atof(arg.c_str() + 13);
        else if (arg.rfind("--reps=", 0) == 0)
            reps = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--chain-reps=", 0) == 0)
            chainReps = std::max(1, std::atoi(arg.c_str() + 13));
        else if (arg == "--no-ftz")
            ftz = false;
        else if (arg == "--skip-typical")
            typical = false;
        else {
            std::fprintf(stderr,
                         "usage: %s [--secs=S] [--chain-secs=S] [--reps=N] [--chain-reps=N] [--no-ftz] "
                         "[--skip-typical]\n",
                         argv[0]);
            return 2;
        }
    }
#if defined(__SSE__)
    if (ftz) _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    double checksum = 0.0;
    const Floor floor = measureFloor();

    // ---- single modules and the fixed chains, interleaved over the runs
    std::vector<ModuleCase> modules;
    {
        auto row = [](int32_t type) {
            ModuleCase m{moduleName(type), type, {}, 0.0};
            const ModuleDescriptor* d = findModule(type);
            for (int p = 0; p < kMaxModuleParams; ++p)
                m.values[p] = p < d->paramCount ? d->params[p].defaultValue : 0.0f;
            return m;
        };
        ModuleCase off = row(kModuleReverb);
        off.label = "REVERB cloud off";
        off.bar = 11.7;
        modules.push_back(off);
        ModuleCase full = row(kModuleReverb);
        full.label = "REVERB cloud, reverse, shimmer 1";
        full.values[5] = full.values[6] = full.values[7] = 1.0f;
        full.bar = 25.0;
        modules.push_back(full);
        for (int mode = 0; mode <= 5; ++mode) {
            ModuleCase d = row(kModuleDistortion);
            d.label = "DISTORT mode " + std::to_string(mode) + ", drive 60";
            d.values[0] = 1.0f;
            d.values[1] = static_cast<float>(mode) / 5.0f;
            d.bar = 3.3;
            modules.push_back(d);
        }
        ModuleCase crush = row(kModuleBitcrush);
        crush.label = "BITCRUSH defaults";
        crush.bar = 2.5;
        modules.push_back(crush);
        crush.label = "BITCRUSH 48 kHz hold, jitter 1";
        crush.values[1] = 1.0f;
        crush.values[3] = 1.0f;
        modules.push_back(crush);
        ModuleCase skew = row(kModuleSkew);
        skew.label = "SKEW bias";
        skew.bar = 2.5;
        modules.push_back(skew);
        skew.label = "SKEW tilt";
        skew.values[2] = 0.0f;
        modules.push_back(skew);
    }
    std::vector<ChainCase> chains = {
        {"heaviest: " + describe(heaviestChain()), heaviestChain(), false, 62.5},
        {"heaviest, both banks (crossfade)", heaviestChain(), true, 125.0},
        {"drift, slot 5 locked: " + describe(driftWithLock()), driftWithLock(), false, 0},
    };

    const Signals sig = makeSignals(secs);
    std::vector<std::vector<double>> modSig(modules.size()), modTail(modules.size());
    std::vector<std::vector<double>> chainSig(chains.size()), chainTail(chains.size());
    for (int rep = 0; rep < reps; ++rep) {
        std::fprintf(stderr, "run %d/%d\n", rep + 1, reps);
        for (size_t i = 0; i < modules.size(); ++i) {
            for (int tail = 0; tail < 2; ++tail) {
                const ModuleCase& m = modules[i];
                auto state = std::make_unique<ModuleState>();
                state->prepare(kRate, kBlock);
                state->applyParameters(m.type, m.values, true);
                const BlockWork work = [&](float* l, float* r) {
                    state->applyParameters(m.type, m.values, false);
                    state->process(m.type, l, r, kBlock);
                };
                (tail ? modTail : modSig)[i].push_back(timeRun(work, sig, tail != 0, checksum));
            }
        }
        for (size_t i = 0; i < chains.size(); ++i) {
            for (int tail = 0; tail < 2; ++tail) {
                Player player;
                player.load(chains[i].chain, chains[i].crossfade);
                const BlockWork work = [&](float* l, float* r) { player.block(l, r); };
                (tail ? chainTail : chainSig)[i].push_back(timeRun(work, sig, tail != 0, checksum));
            }
        }
    }

    std::printf(
        "Drive, lo-fi, reverb and chains: ns per stereo frame at 48 kHz, block 512, %.0f s timed after 1 s "
        "warm-up, min (median) of %d runs; flush-to-zero %s; x real time from the signal min\n"
        "Floor on this machine: copy %.2f ns, one-pole %.2f ns per stereo frame; bars and the floors column "
        "are multiples of the one-pole (of the larger of signal and tail)\n\n",
        secs, reps, ftz ? "on" : "off", floor.copyNs, floor.onePoleNs);
    std::printf("| case | signal | tail | x real time | floors | bar | |\n|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < modules.size(); ++i)
        printRow(modules[i].label, modSig[i], modTail[i], modules[i].bar, floor);
    for (size_t i = 0; i < chains.size(); ++i)
        printRow(chains[i].label, chainSig[i], chainTail[i], chains[i].bar, floor);

    // ---- typical generated chains per character
    if (typical) {
        const Signals chainSignal = makeSignals(chainSecs);
        std::printf(
            "\nTypical generated chains: seeds 1..100 at the middle of each character's chaos range, each "
            "chain's min of %d runs of %.0f s, then min / median / max over the seeds\n\n",
            chainReps, chainSecs);
        std::printf("| character | signal min / median / max | tail median | x real time (median) | floors "
                    "(median) | bar | |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (int ch = 0; ch < kCharacterCount; ++ch) {
            const CharacterProfile profile = characterProfile(ch);
            const float chaos = 0.5f * (profile.chaosLow + profile.chaosHigh);
            std::vector<double> sigPerSeed, tailPerSeed;
            for (uint32_t seed = 1; seed <= 100; ++seed) {
                Chain chain{};
                generateChain(chain, seed, chaos, profile);
                std::vector<double> s, t;
                for (int rep = 0; rep < chainReps; ++rep) {
                    for (int tail = 0; tail < 2; ++tail) {
                        Player player;
                        player.load(chain, false);
                        const BlockWork work = [&](float* l, float* r) { player.block(l, r); };
                        (tail ? t : s).push_back(timeRun(work, chainSignal, tail != 0, checksum));
                    }
                }
                sigPerSeed.push_back(minOf(s));
                tailPerSeed.push_back(minOf(t));
            }
            const double med = medianOf(sigPerSeed);
            const double tailMed = medianOf(tailPerSeed);
            const double floors = std::max(med, tailMed) / floor.onePoleNs;
            std::printf("| %s | %.2f / %.2f / %.2f | %.2f | %.0f | %.2f | %.2f | %s |\n", characterName(ch),
                        minOf(sigPerSeed), med, *std::max_element(sigPerSeed.begin(), sigPerSeed.end()),
                        tailMed, kFrameNs / med, floors, kTypicalChainBar,
                        floors <= kTypicalChainBar ? "ok" : "OVER");
        }
    }
    std::printf("\nchecksum %g\n", checksum);
    return std::isfinite(checksum) ? 0 : 1;
}
