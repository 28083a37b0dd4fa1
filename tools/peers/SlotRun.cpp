// Times our modules and chains the way peer-run times the peer plug-ins: the same signal,
// rate, block, warm-up and timed length, one run per case, only the processing inside the
// timed windows, flush-to-zero as the processor sets it. scripts/bench-peers.sh calls it once
// per round with every case and interleaves it with the peers.
//
// Usage: dicewright-slotrun [-b BLOCK] [-s SECONDS] [-w WARMUP_SECONDS] [-h] [-v] CASE...
//   CASE = module:KEY:defaults | module:KEY:upper | module:KEY:v0/v1/... (normalized values;
//          those not given keep the defaults)
//        | chain:CHARACTER:SEED   the generator's chain for that seed at the middle of the
//          character's chaos range (CHARACTER 0..4)
//        | floor:copy | floor:onepole   the floors of measure/Floor.h, which bars are multiples of
// Prints one line per case: the case and ns per stereo frame; with -h also a hash of every
// output sample's bits, to check that a faster build still gives exactly the same sound; -v
// lists each case's slots on stderr.

#include "engine/Engine.h"
#include "engine/ModuleState.h"
#include "measure/Floor.h"
#include "measure/PeerMeasure.h"
#include "model/Catalogue.h"
#include "model/Generator.h"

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

namespace {

using namespace tovik;
using namespace tovik::bench;

struct Signal {
    std::vector<float> left, right;
    uint32_t warmup = 0;
};

const ModuleDescriptor* moduleByKey(const std::string& key) {
    for (const ModuleDescriptor& row : moduleCatalogue())
        if (key == row.key) return &row;
    return nullptr;
}

bool parseCase(const std::string& text, Chain& chain) {
    chain = Chain{};
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    const std::string kind = text.substr(0, first);
    const std::string what = text.substr(first + 1, second - first - 1);
    const std::string how = text.substr(second + 1);
    if (kind == "chain") {
        const int character = std::atoi(what.c_str());
        if (character < 0 || character >= kCharacterCount) return false;
        const CharacterProfile profile = characterProfile(character);
        generateChain(chain, static_cast<uint32_t>(std::strtoul(how.c_str(), nullptr, 10)),
                      0.5f * (profile.chaosLow + profile.chaosHigh), profile);
        return true;
    }
    if (kind != "module") return false;
    const ModuleDescriptor* row = moduleByKey(what);
    if (row == nullptr) return false;
    chain.count = 1;
    Slot& slot = chain.slots[0];
    slot.type = row->type;
    for (int p = 0; p < row->paramCount; ++p)
        slot.values[p] = how == "upper" ? row->params[p].randHi : row->params[p].defaultValue;
    if (how != "defaults" && how != "upper") {
        size_t start = 0;
        for (int p = 0; p < row->paramCount && start <= how.size(); ++p) {
            const size_t end = std::min(how.find('/', start), how.size());
            if (end > start) slot.values[p] = std::strtof(how.substr(start, end - start).c_str(), nullptr);
            start = end + 1;
        }
    }
    return true;
}

// One run: the chain as the engine plays it (each slot's values loaded, gliding, then the
// block), from silence, warm-up first.
double timeRun(const Chain& chain, const Signal& sig, int block, uint64_t& hash) {
    auto engine = std::make_unique<Engine>();
    engine->prepare(kRate, block);
    engine->loadChain(chain);
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    const size_t bytes = static_cast<size_t>(block) * sizeof(float);
    double elapsed = 0.0;
    uint32_t timed = 0;
    double checksum = 0.0;
    const uint32_t total = static_cast<uint32_t>(sig.left.size());
    for (uint32_t pos = 0; pos + static_cast<uint32_t>(block) <= total; pos += static_cast<uint32_t>(block)) {
        std::memcpy(l.data(), sig.left.data() + pos, bytes);
        std::memcpy(r.data(), sig.right.data() + pos, bytes);
        const double t0 = now();
        engine->runChain(0, l.data(), r.data(), block);
        const double dt = now() - t0;
        if (pos >= sig.warmup) {
            elapsed += dt;
            timed += static_cast<uint32_t>(block);
            checksum += l[0] + r[static_cast<size_t>(block - 1)];
        }
        for (int i = 0; i < block; ++i)
            for (const float v : {l[static_cast<size_t>(i)], r[static_cast<size_t>(i)]}) {
                uint32_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    if (!std::isfinite(checksum)) return -1.0;
    return 1e9 * elapsed / timed;
}

} // namespace

int main(int argc, char** argv) {
    int block = kBlock;
    double secs = 5.0, warmupSecs = 1.0;
    bool printHash = false;
    bool listSlots = false;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; ++a) {
        const std::string arg = argv[a];
        if (arg == "-b" && a + 1 < argc)
            block = std::atoi(argv[++a]);
        else if (arg == "-s" && a + 1 < argc)
            secs = std::atof(argv[++a]);
        else if (arg == "-w" && a + 1 < argc)
            warmupSecs = std::atof(argv[++a]);
        else if (arg == "-h")
            printHash = true;
        else if (arg == "-v")
            listSlots = true;
        else {
            std::fprintf(stderr, "usage: %s [-b BLOCK] [-s SECONDS] [-w WARMUP] [-h] [-v] CASE...\n",
                         argv[0]);
            return 2;
        }
    }
    if (block <= 0) return 2;
    std::vector<std::pair<std::string, Chain>> cases;
    for (; a < argc; ++a) {
        Chain chain;
        const std::string text = argv[a];
        if (text == "floor:copy" || text == "floor:onepole") {
            cases.emplace_back(text, Chain{});
            continue;
        }
        if (!parseCase(argv[a], chain)) {
            std::fprintf(stderr, "bad case %s\n", argv[a]);
            return 2;
        }
        cases.emplace_back(argv[a], chain);
    }
#if defined(__SSE__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    Signal sig;
    sig.warmup = static_cast<uint32_t>(warmupSecs * kRate) / static_cast<uint32_t>(block) *
                 static_cast<uint32_t>(block);
    const uint32_t total = sig.warmup + static_cast<uint32_t>(secs * kRate) / static_cast<uint32_t>(block) *
                                            static_cast<uint32_t>(block);
    sig.left.assign(total, 0.0f);
    sig.right.assign(total, 0.0f);
    makeSignal(sig.left.data(), sig.right.data(), total, kRate);
    for (const auto& [label, chain] : cases) {
        if (label.rfind("floor:", 0) == 0) {
            const Floor floor = measureFloor(secs, 1);
            std::printf("%s %.4f\n", label.c_str(), label == "floor:copy" ? floor.copyNs : floor.onePoleNs);
            std::fflush(stdout);
            continue;
        }
        if (listSlots) {
            std::fprintf(stderr, "%s:", label.c_str());
            for (int i = 0; i < chain.count; ++i)
                std::fprintf(stderr, " %s", moduleName(chain.slots[i].type));
            std::fprintf(stderr, "\n");
        }
        uint64_t hash = 14695981039346656037ull;
        const double ns = timeRun(chain, sig, block, hash);
        if (ns < 0.0) {
            std::fprintf(stderr, "%s: output not finite\n", label.c_str());
            return 1;
        }
        if (printHash)
            std::printf("%s %.4f %016llx\n", label.c_str(), ns, static_cast<unsigned long long>(hash));
        else
            std::printf("%s %.4f\n", label.c_str(), ns);
        std::fflush(stdout);
    }
    return 0;
}
