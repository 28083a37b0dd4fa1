// Cost of the whole processing call per stereo frame, through the built bundle loaded the way a
// host loads it: bypassed, an empty chain at mix 0.5, one light module (ring mod), and the
// typical generated chains, in 32- and 64-bit samples and host blocks of 64, 512 and 4096
// frames. Beside each host figure stands the engine's own work on the same signal and block
// (the module alone for ring mod, Engine::runChain for the chains): the difference is what
// the processing loop around the engine costs. Same signal, rate, warm-up and min-of-runs rule
// as the engine benchmarks; only process() is inside the timed windows.
//
// Options: --bundle=PATH (the built bundle), --secs=S (timed seconds per run, 5),
//          --reps=N (7), --seeds=N (typical chains per character, 4), --blocks=64,512,4096,
//          --32 or --64 (one sample size only), --only=TEXT (sounds whose label holds TEXT),
//          --before=PATH (an earlier build of the bundle, timed in the same runs, in columns of
//          its own)

#include "engine/Engine.h"
#include "hostlib/HostObjects.h"
#include "hostlib/Module.h"
#include "hostlib/PluginInstance.h"
#include "hostlib/ProcessBuffers.h"
#include "measure/PeerMeasure.h"
#include "model/Catalogue.h"
#include "model/Generator.h"
#include "session/StateCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tovik;
using namespace tovik::bench;

namespace {

// A component state holding exactly this sound, so the processor plays it from the first block.
std::vector<char> stateFor(const Chain& chain, float mix, bool bypass) {
    // Only chain, mix and bypass differ between the timed sounds; seed, chaos and character are
    // held fixed, so two sounds differ only in what they play.
    SoundSection sound;
    sound.seed = 1234;
    sound.chaos = 0.5f;
    sound.mix = mix;
    sound.bypass = bypass;
    sound.chain = chain;
    sound.character = 1;
    // The buffer is sized for the largest section, and encodeSoundSection returns the bytes it
    // actually wrote, so only those go into the returned state.
    uint8_t bytes[kLargestSoundSection];
    const size_t size = encodeSoundSection(sound, bytes);
    return std::vector<char>(bytes, bytes + size);
}

// One sound the bench times.
struct Played {
    // Rows are grouped by label and matched by --only, so the seeds of one character share a label
    // and merge into one table line.
    std::string label;
    Chain chain{};
    float mix = 1.0f;
    bool bypass = false;
};

// A one-slot chain holding ring mod with each catalogue parameter at its default; slots and values
// past paramCount stay zero from Chain{}. The bypassed row reuses it, so bypass is timed with a
// real module loaded.
Chain ringModChain() {
    Chain c{};
    c.count = 1;
    c.slots[0].type = kModuleRingMod;
    const ModuleDescriptor* row = findModule(kModuleRingMod);
    for (int p = 0; p < row->paramCount; ++p)
        c.slots[0].values[p] = row->params[p].defaultValue;
    return c;
}

// The test signal is built once and shared by every case. The first warmup frames are processed
// but never timed, and total is a multiple of 4096, so each default block size divides it.
struct Signal {
    std::vector<float> left, right;
    uint32_t warmup = 0, total = 0;
};

// Host level: one plug-in instance playing the sound, only process() timed.
double timeHost(const host::Module& module, const Played& sound, const Signal& sig, int32 block,
                int32 sampleSize, double& checksum) {
    std::string error;
    // A fresh instance for each call keeps tails and buffers left by one case out of the next.
    // Creation, setState and start all happen outside the timed windows.
    auto plugin = host::PluginInstance::create(module, error);
    if (!plugin) {
        std::fprintf(stderr, "cannot create the plug-in: %s\n", error.c_str());
        std::exit(1);
    }
    // The state goes in before start so the processor has the sound when setup begins.
    auto stream = owned(new host::MemoryStream(stateFor(sound.chain, sound.mix, sound.bypass)));
    plugin->component->setState(stream);
    if (!plugin->start(kRate, block, sampleSize)) {
        std::fprintf(stderr, "the plug-in refuses the setup\n");
        std::exit(1);
    }
    // setupProcessing asks for a fresh chain; the saved sound comes back on top of it.
    stream = owned(new host::MemoryStream(stateFor(sound.chain, sound.mix, sound.bypass)));
    plugin->component->setState(stream);
    host::ProcessBuffers buffers(2, 2, block, sampleSize);
    double elapsed = 0.0;
    uint32_t timed = 0;
    // Only whole blocks run. At 48000 frames a second and the default 5 s, total is 288000 trimmed
    // to 286720 (70 × 4096). With 4096-frame blocks, the 12 blocks starting below 48000 are
    // untimed and 58 are timed.
    for (uint32_t pos = 0; pos + static_cast<uint32_t>(block) <= sig.total;
         pos += static_cast<uint32_t>(block)) {
        // Input is copied into the host buffers before t0, so filling them is not counted.
        for (int32 f = 0; f < block; ++f) {
            buffers.setInput(0, f, sig.left[pos + static_cast<uint32_t>(f)]);
            buffers.setInput(1, f, sig.right[pos + static_cast<uint32_t>(f)]);
        }
        // prepare also runs before t0, so only process() falls inside the window.
        ProcessData& data = buffers.prepare(block);
        const double t0 = now();
        plugin->processor->process(data);
        const double dt = now() - t0;
        // A block counts only if it starts at or after the warm-up, so a block that straddles the
        // warm-up edge stays untimed.
        if (pos >= sig.warmup) {
            elapsed += dt;
            timed += static_cast<uint32_t>(block);
            // Two output samples from each timed block feed the checksum. main prints it and fails
            // the run if it is not finite, so a NaN or inf from any case shows up.
            checksum += buffers.output(0, block / 2) + buffers.output(1, block - 1);
        }
    }
    plugin->stop();
    // Nanoseconds per stereo frame, for example 0.0116 s over 237568 timed frames gives about 48.8
    // ns.
    return 1e9 * elapsed / timed;
}

// Engine level: the same chain through Engine::runChain in place, with flush-to-zero as the
// processor sets it.
double timeEngine(const Played& sound, const Signal& sig, int32 block, double& checksum) {
    // The engine is prepared with the same rate and block as the host run, and it gets the chain
    // directly instead of through a state.
    auto engine = std::make_unique<Engine>();
    engine->prepare(kRate, block);
    engine->loadChain(sound.chain);
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    double elapsed = 0.0;
    uint32_t timed = 0;
    const size_t bytes = static_cast<size_t>(block) * sizeof(float);
    for (uint32_t pos = 0; pos + static_cast<uint32_t>(block) <= sig.total;
         pos += static_cast<uint32_t>(block)) {
        std::memcpy(l.data(), sig.left.data() + pos, bytes);
        std::memcpy(r.data(), sig.right.data() + pos, bytes);
        const double t0 = now();
        // For the bypassed sound nothing runs inside the window. The engine figure is then only
        // the timer's own cost, so host minus engine is the whole bypass path.
        if (!sound.bypass) engine->runChain(0, l.data(), r.data(), block);
        const double dt = now() - t0;
        if (pos >= sig.warmup) {
            elapsed += dt;
            timed += static_cast<uint32_t>(block);
            // These are the same two sample positions the host run reads, taken from the buffers
            // processed in place.
            checksum += l[static_cast<size_t>(block / 2)] + r[static_cast<size_t>(block - 1)];
        }
    }
    return 1e9 * elapsed / timed;
}

// Every rep adds one figure to each case, and reps is at least 1, so the vector is never empty
// here.
double minOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
// Takes a copy because it sorts. With an even count it averages the two middle values, for example
// {3, 1, 4, 2} gives 2.5.
double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One sound at one block size and sample size. Each vector gets one ns-per-frame figure per rep.
struct Case {
    const Played* sound;
    int32 block;
    int32 sampleSize;
    std::vector<double> hostNs, engineNs, beforeNs;
};

// Splits on commas and converts each piece with atoi, so a piece that is not a number becomes 0.
// For example, "64,512" gives 64, then 512, and the loop ends when start passes the end.
std::vector<int32> parseBlocks(const std::string& text) {
    std::vector<int32> out;
    size_t start = 0;
    while (start < text.size()) {
        // find returns npos when no comma is left, and min turns that into the end of the text.
        const size_t end = std::min(text.find(',', start), text.size());
        out.push_back(std::atoi(text.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string bundle = TOVIK_BUNDLE_PATH;
    double secs = 5.0;
    int reps = 7;
    int seeds = 4;
    std::vector<int32> blocks = {64, 512, 4096};
    std::vector<int32> sampleSizes = {kSample32, kSample64};
    std::string only;
    std::string beforePath;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        // rfind(prefix, 0) == 0 tests whether the argument starts with the prefix, and each substr
        // or offset skips exactly that prefix.
        if (arg.rfind("--bundle=", 0) == 0)
            bundle = arg.substr(9);
        else if (arg.rfind("--secs=", 0) == 0)
            secs = std::atof(arg.c_str() + 7);
        else if (arg.rfind("--reps=", 0) == 0)
            reps = std::max(1, std::atoi(arg.c_str() + 7));
        else if (arg.rfind("--seeds=", 0) == 0)
            seeds = std::max(1, std::atoi(arg.c_str() + 8));
        else if (arg.rfind("--blocks=", 0) == 0)
            blocks = parseBlocks(arg.substr(9));
        else if (arg == "--32")
            sampleSizes = {kSample32};
        else if (arg == "--64")
            sampleSizes = {kSample64};
        else if (arg.rfind("--only=", 0) == 0)
            only = arg.substr(7);
        else if (arg.rfind("--before=", 0) == 0)
            beforePath = arg.substr(9);
        else {
            std::fprintf(stderr,
                         "usage: %s [--bundle=PATH] [--secs=S] [--reps=N] [--seeds=N] [--blocks=a,b] "
                         "[--32|--64] [--only=text] [--before=PATH]\n",
                         argv[0]);
            // Exit code 2 marks a usage error, and 1 marks a bundle that does not load.
            return 2;
        }
    }
    std::string error;
    auto module = host::Module::load(bundle, error);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", bundle.c_str(), error.c_str());
        return 1;
    }
    std::unique_ptr<host::Module> before;
    if (!beforePath.empty()) {
        // The earlier build is loaded beside the current one, and each case then times both in the
        // same runs.
        before = host::Module::load(beforePath, error);
        if (!before) {
            std::fprintf(stderr, "cannot load %s: %s\n", beforePath.c_str(), error.c_str());
            return 1;
        }
    }

    Signal sig;
    // One second of frames at kRate is the warm-up.
    sig.warmup = static_cast<uint32_t>(kRate);
    sig.total = sig.warmup + static_cast<uint32_t>(secs * kRate);
    // Trimming to a multiple of 4096 leaves no partial block at the default sizes.
    sig.total -= sig.total % 4096;
    sig.left.assign(sig.total, 0.0f);
    sig.right.assign(sig.total, 0.0f);
    makeSignal(sig.left.data(), sig.right.data(), sig.total, kRate);

    std::vector<Played> sounds;
    // The three fixed sounds come first. Their labels are matched exactly further down to decide
    // which rows get a bar.
    sounds.push_back({"bypassed", ringModChain(), 1.0f, true});
    sounds.push_back({"empty chain, mix 0.5", Chain{}, 0.5f, false});
    sounds.push_back({"ring mod alone", ringModChain(), 1.0f, false});
    // These labels are indexed by the same character number that is passed to characterProfile.
    const char* characterNames[] = {"rhythmic", "space", "destroy", "ambient drift", "micro"};
    for (int32_t character = 0; character < 5; ++character) {
        const CharacterProfile profile = characterProfile(character);
        // Chaos sits at the middle of the profile's range, for example 0.2 to 0.6 gives 0.4.
        const float chaos = 0.5f * (profile.chaosLow + profile.chaosHigh);
        // Seeds 1 to N each make their own chain under the same label.
        for (int s = 1; s <= seeds; ++s) {
            Played sound;
            sound.label = std::string("typical ") + characterNames[character];
            generateChain(sound.chain, static_cast<uint32_t>(s), chaos, profile);
            sounds.push_back(sound);
        }
    }

    std::vector<Case> cases;
    for (int32 sampleSize : sampleSizes)
        for (int32 block : blocks)
            for (const Played& sound : sounds)
                if (sound.label.find(only) != std::string::npos)
                    cases.push_back({&sound, block, sampleSize, {}, {}, {}});

#if defined(__SSE__)
    // 0x8040 sets the flush-to-zero and denormals-are-zero bits of MXCSR. The engine runs then see
    // the same denormal handling the processor sets for itself.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    double checksum = 0.0;
    // Every case is timed once per rep, so a slow stretch of the machine touches all cases instead
    // of every run of one case.
    for (int rep = 0; rep < reps; ++rep) {
        std::fprintf(stderr, "run %d/%d\n", rep + 1, reps);
        for (Case& c : cases) {
            if (before)
                c.beforeNs.push_back(timeHost(*before, *c.sound, sig, c.block, c.sampleSize, checksum));
            c.hostNs.push_back(timeHost(*module, *c.sound, sig, c.block, c.sampleSize, checksum));
            c.engineNs.push_back(timeEngine(*c.sound, sig, c.block, checksum));
        }
    }

    std::printf(
        "process() through %s: ns per stereo frame at 48 kHz, %.0f s timed after 1 s warm-up, min "
        "(median) of %d runs; typical chains: median over %d seeds per character of each chain's min\n\n",
        bundle.c_str(), secs, reps, seeds);
    if (before) {
        std::printf("before: %s\n\n", beforePath.c_str());
        std::printf(
            "| sound | samples | block | host before | host | engine | loop before | loop = host - engine | "
            "bar |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|\n");
    } else {
        std::printf("| sound | samples | block | host | engine | loop = host - engine | bar |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
    }
    for (size_t i = 0; i < cases.size();) {
        // Rows with the same label, sample size and block (the seeds of a character) form one line.
        size_t j = i;
        std::vector<double> host, engine, hostMed, earlier;
        // Merging works because cases keep a character's seeds next to each other: the sound loop
        // is innermost and the seeds were pushed one after another.
        while (j < cases.size() && cases[j].sound->label == cases[i].sound->label &&
               cases[j].block == cases[i].block && cases[j].sampleSize == cases[i].sampleSize) {
            host.push_back(minOf(cases[j].hostNs));
            hostMed.push_back(medianOf(cases[j].hostNs));
            engine.push_back(minOf(cases[j].engineNs));
            if (before) earlier.push_back(minOf(cases[j].beforeNs));
            ++j;
        }
        const Case& c = cases[i];
        // A line's figure is the median over seeds of each seed's minimum. For a single-sound row
        // it is just that sound's minimum.
        const double h = medianOf(host), e = medianOf(engine);
        // Only the three fixed sounds are judged against a bar. Generated chains get an empty bar
        // column.
        const bool loopRow = c.sound->label == "bypassed" || c.sound->label == "ring mod alone" ||
                             c.sound->label == "empty chain, mix 0.5";
        // The bar is 1.5 ns per frame at 64-frame blocks and 1.0 ns above that, and it is only
        // shown up to 512. For example, host 3.1 and engine 1.9 gives a loop of 1.2, which is ok
        // at 64 and OVER at 512.
        const double bar = c.block <= 64 ? 1.5 : 1.0;
        char barText[32] = "";
        if (loopRow && c.block <= 512)
            std::snprintf(barText, sizeof barText, "%.1f %s", bar, h - e <= bar ? "ok" : "OVER");
        if (before) {
            // The earlier build's loop figure subtracts this build's engine figure, since the
            // engine is timed only once per case.
            const double b = medianOf(earlier);
            std::printf("| %s | %d-bit | %d | %.2f | %.2f (%.2f) | %.2f | %.2f | %.2f | %s |\n",
                        c.sound->label.c_str(), c.sampleSize == kSample64 ? 64 : 32, c.block, b, h,
                        medianOf(hostMed), e, b - e, h - e, barText);
        } else {
            std::printf("| %s | %d-bit | %d | %.2f (%.2f) | %.2f | %.2f | %s |\n", c.sound->label.c_str(),
                        c.sampleSize == kSample64 ? 64 : 32, c.block, h, medianOf(hostMed), e, h - e,
                        barText);
        }
        i = j;
    }
    std::printf("\nchecksum %g\n", checksum);
    // The exit status is 1 when any case produced a non-finite output sample.
    return std::isfinite(checksum) ? 0 : 1;
}
