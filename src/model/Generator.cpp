/*
 * Builds chains deterministically from a seed. The same seed, chaos, profile, previous chain and
 * lock mask always produce the same chain, because every random value comes from one xorshift32
 * state advanced in a fixed order. generateChain chooses a slot count and keeps locked slots. It
 * then draws categories by weight and unused modules within them, sorts the picks by category,
 * fills positions, draws values and closes gaps. The drift character takes its own path, with a
 * fixed module list and hand-set value ranges. Each advance belongs to the result, so adding,
 * dropping or reordering a draw changes every value drawn after it.
 */
#include "model/Generator.h"

#include "model/Normalized.h"

#include <array>
#include <atomic>
#include <chrono>

// Every float operation below is written in the order both sides of the plug-in rely on to build
// bit-identical chains: keep constants float, keep expressions split as they are, and never let
// the compiler contract a multiply and an add (the build passes -ffp-contract=off).

namespace tovik {
namespace {

// xorshift32 maps 0 to 0 forever, so a zero seed is swapped for a nonzero one.
constexpr uint32_t kZeroSeedReplacement = 0x9E3779B9u;
// Caps the pick loop so it ends even when every category left is excluded or used up. The chain
// may then get fewer picks than positions.
constexpr int kMaxPickAttempts = 400;

// Candidate order within a category; it decides which module an index into the candidates picks.
constexpr int32_t kGenerationOrder[kModuleCount] = {
    kModuleChop,    kModuleStutter, kModuleGlitch,   kModulePhaser,  kModuleFlanger,    kModuleChorus,
    kModuleTremolo, kModuleAutoPan, kModuleRingMod,  kModuleComb,    kModuleDistortion, kModuleBitcrush,
    kModuleSkew,    kModuleDelay,   kModuleTapeStop, kModuleReverse, kModuleReverb,
};

// Scales each profile weight. For rhythmic, GATE becomes 5.0 * 0.22 = 1.1 and MOD becomes 0.7 *
// 0.3 = 0.21.
constexpr float kCategoryFactor[kCategoryCount] = {0.22f, 0.3f, 0.24f, 0.14f, 0.1f, 0.08f};

// Single xorshift32 state. Each helper's advance count is fixed, which keeps the output
// reproducible.
struct Rng {
    uint32_t s;

    void advance() { s = xorshift32(s); }
    // Reads the current state without advancing, so callers advance first.
    float unit() const { return unitFloat(s); }
    // R(lo, hi): one advance, then lo + u * (hi - lo) with the width rounded to float first.
    float range(float lo, float hi) {
        advance();
        const float width = hi - lo;
        // unitFloat stays below 1, so the result starts at lo and runs up toward hi.
        return lo + unitFloat(s) * width;
    }
    // Uniform index below k: no advance when there is only one choice.
    int index(int k) {
        if (k <= 1) return 0;
        advance();
        // The index is the new state modulo k. With k = 3, a state of 10 gives 1.
        return static_cast<int>(s % static_cast<uint32_t>(k));
    }
};

// Four advances spread the seed's bits before the first draw, so nearby seeds do not start with
// nearby values.
Rng seededRng(uint32_t seed) {
    Rng rng{seed == 0 ? kZeroSeedReplacement : seed};
    for (int i = 0; i < 4; ++i)
        rng.advance();
    return rng;
}

void clearSlot(Slot& slot) {
    slot.type = kModuleNone;
    for (float& v : slot.values)
        v = 0.0f;
}

// A slot of the previous chain survives when its lock bit is set and it holds a module. A type
// outside the catalogue is not carried over: the output must only ever name real modules.
bool lockedSource(const Chain& previous, int32_t lockMask, int i) {
    // Bit i of the mask locks position i. Positions at or beyond previous.count are never kept.
    // For example, mask 0b101 keeps slots 0 and 2 if both hold catalogue modules.
    return (lockMask & (1 << i)) != 0 && i < previous.count && clampModuleType(previous.slots[i].type) != 0;
}

// Category by module type, built once when the module loads: the pick loop scans the candidates up to
// 400 times per chain, and the catalogue names its categories as text.
const std::array<int32_t, kModuleCount + 1> kTypeCategory = [] {
    // Index 0 gets MOD from the fallback, but it never becomes a candidate because
    // kGenerationOrder has no 0.
    std::array<int32_t, kModuleCount + 1> categories{};
    for (int32_t type = 0; type <= kModuleCount; ++type)
        categories[type] = moduleCategory(type);
    return categories;
}();

// The category travels with the type so that the sort can order picks without looking it up again.
struct Pick {
    int32_t type;
    int32_t category;
};

// Unused modules of one category in generation order; returns how many. categories is indexed by type.
int collectCandidates(int32_t category, const bool* used, const int32_t* categories, int32_t* out) {
    // out needs room for kModuleCount entries, the most one category could hold.
    int k = 0;
    for (int32_t type : kGenerationOrder)
        if (!used[type] && categories[type] == category) out[k++] = type;
    return k;
}

// For each used parameter, the draw range moves from the default toward randLo..randHi as t grows.
// For delay FB (default 0.45, randLo 0.1, randHi 0.8) at t = 0.5, a = 0.275 and b = 0.625. At t =
// 0 both ends equal the default.
void drawSlotValues(Slot& slot, float t, Rng& rng) {
    const ModuleDescriptor* row = findModule(slot.type);
    const int paramCount = row ? row->paramCount : 0;
    for (int p = 0; p < kSlotValues; ++p) {
        if (p >= paramCount) {
            slot.values[p] = 0.0f; // unused entries, no draw
            continue;
        }
        const ParamDescriptor& d = row->params[p];
        const float a = (d.randLo - d.defaultValue) * t + d.defaultValue;
        const float b = (d.randHi - d.defaultValue) * t + d.defaultValue;
        const float lo = clampNormalized(a < b ? a : b);
        const float hi = clampNormalized(a < b ? b : a);
        // Advances even when width is zero, so every parameter uses exactly one draw whatever the
        // chaos.
        rng.advance();
        const float width = hi - lo;
        slot.values[p] = rng.unit() * width + lo;
    }

    float* v = slot.values;
    // Overrides follow the general draws and continue the same state. Selectors get discrete
    // steps: s % 6 / 5 gives 0, 0.2, ..., 1, and s % 3 / 5 gives 0, 0.2 or 0.4.
    switch (slot.type) {
    case kModuleReverb:
        v[3] = rng.range(0.15f, 0.45f);
        break;
    case kModuleChop:
        rng.advance();
        v[1] = static_cast<float>(rng.s % 6u) / 5.0f;
        rng.advance();
        // SHAPE is redrawn only half the time; otherwise it keeps the general draw from above.
        if (rng.unit() < 0.5f) {
            rng.advance();
            v[3] = static_cast<float>(rng.s & 3u) / 3.0f;
        }
        break;
    case kModuleDistortion:
        rng.advance();
        v[1] = static_cast<float>(rng.s % 6u) / 5.0f;
        break;
    case kModuleGlitch:
        rng.advance();
        v[3] = static_cast<float>(rng.s % 3u) / 5.0f;
        break;
    case kModulePhaser:
        v[4] = rng.range(0.3f, 1.0f);
        break;
    case kModuleRingMod:
    case kModuleTremolo:
    case kModuleSkew:
        rng.advance();
        v[2] = static_cast<float>(rng.s & 1u);
        break;
    case kModuleAutoPan:
        // 2 and 3 are left for the final clamp to turn into 1.
        rng.advance();
        v[2] = static_cast<float>(rng.s & 3u);
        break;
    default:
        break;
    }
}

// Entries past paramCount, or all eight for an unknown type, become 0.
void setDefaults(Slot& slot) {
    const ModuleDescriptor* row = findModule(slot.type);
    for (int p = 0; p < kSlotValues; ++p)
        slot.values[p] = (row && p < row->paramCount) ? row->params[p].defaultValue : 0.0f;
}

// Drift chains ignore the profile's weights and slot bounds. One advance picks a variant, locked
// slots are copied, and a fixed list fills at least three positions.
void generateDrift(Chain& out, uint32_t seed, float t, const Chain& previous, int32_t lockMask) {
    Rng rng = seededRng(seed);
    out.count = 0;
    for (Slot& slot : out.slots)
        clearSlot(slot);

    rng.advance();
    // variant 0..3 decides the first list entry and which ranges the reverb's CLOUD, REVERSE and
    // SHIMMER draw from.
    const uint32_t variant = rng.s & 3u;

    bool used[kModuleCount + 1] = {};
    bool locked[kMaxSlots] = {};
    int highestLocked = -1;
    for (int i = 0; i < kMaxSlots; ++i) {
        if (!lockedSource(previous, lockMask, i)) continue;
        out.slots[i] = previous.slots[i];
        locked[i] = true;
        used[out.slots[i].type] = true;
        highestLocked = i;
    }
    // At least three positions, or more when a lock sits further out. A lock at slot 4 gives n =
    // 5.
    const int n = highestLocked + 1 > 3 ? highestLocked + 1 : 3;
    int emptyPositions = 0;
    for (int i = 0; i < n; ++i)
        if (!locked[i]) ++emptyPositions;

    int32_t selection[8];
    int selected = 0;
    // Reverb is added up front unless a locked slot already holds it.
    if (!used[kModuleReverb]) selection[selected++] = kModuleReverb;
    const int32_t driftList[7] = {variant == 1 ? kModuleAutoPan : kModuleChorus,
                                  kModuleDelay,
                                  kModuleReverb,
                                  kModuleAutoPan,
                                  kModulePhaser,
                                  kModuleReverse,
                                  kModuleTremolo};
    for (int32_t type : driftList) {
        // The list stops once the selection covers the unlocked positions; types already used by
        // locks are skipped.
        if (selected >= emptyPositions) break;
        if (used[type]) continue;
        used[type] = true;
        selection[selected++] = type;
    }

    // Modulation first, then time modules, reverb last; stable among equal keys.
    auto key = [](int32_t type) {
        if (type == kModuleReverb) return 2;
        return kTypeCategory[type] == kCategoryTime ? 1 : 0;
    };
    // Insertion sort on the key, which keeps equal keys in list order.
    for (int i = 1; i < selected; ++i) {
        const int32_t moving = selection[i];
        int j = i;
        for (; j > 0 && key(selection[j - 1]) > key(moving); --j)
            selection[j] = selection[j - 1];
        selection[j] = moving;
    }

    int next = 0;
    // Selected modules fill unlocked positions in order, and locked positions keep their copies.
    // Values are drawn in position order, which fixes how the rng advances.
    for (int pos = 0; pos < n && next < selected; ++pos) {
        if (locked[pos]) continue;
        Slot& slot = out.slots[pos];
        slot.type = selection[next++];
        setDefaults(slot);
        float* v = slot.values;
        switch (slot.type) {
        case kModuleReverb: {
            v[0] = rng.range(0.6f, 0.86f);
            v[1] = rng.range(0.28f, 0.58f);
            v[2] = rng.range(0.72f, 0.98f);
            const float mix = rng.range(0.36f, 0.48f);
            // Chaos raises the mix: t = 1 adds 0.12, so the top of the range reaches 0.6.
            v[3] = mix + t * 0.12f;
            v[4] = rng.range(0.12f, 0.28f);
            v[5] = variant == 3 ? rng.range(0.65f, 0.9f) : rng.range(0.25f, 0.55f);
            v[6] = variant == 1 ? rng.range(0.6f, 0.85f) : rng.range(0.05f, 0.3f);
            v[7] = (variant == 1 || variant == 3) ? rng.range(0.08f, 0.26f) : rng.range(0.5f, 0.8f);
            break;
        }
        case kModuleChorus:
            v[0] = rng.range(0.08f, 0.26f);
            v[1] = rng.range(0.22f, 0.42f);
            v[2] = rng.range(0.18f, 0.3f);
            v[3] = rng.range(0.65f, 0.9f);
            break;
        case kModuleDelay:
            v[0] = rng.range(0.52f, 0.67f);
            v[1] = rng.range(0.25f, 0.45f);
            v[2] = rng.range(0.4f, 0.67f);
            v[3] = rng.range(0.16f, 0.28f);
            v[4] = rng.range(0.55f, 0.85f);
            break;
        case kModuleAutoPan:
            v[2] = 0.0f;
            v[0] = rng.range(0.04f, 0.22f);
            v[1] = rng.range(0.15f, 0.35f);
            break;
        case kModulePhaser:
            v[0] = 0.1f;
            v[1] = 0.35f;
            v[2] = 0.15f;
            v[3] = 0.18f;
            break;
        case kModuleReverse:
            v[0] = 0.48f;
            v[1] = 0.18f;
            v[2] = 0.08f;
            break;
        case kModuleTremolo:
            v[0] = 0.2f;
            v[1] = 0.22f;
            v[2] = 0.0f;
            v[3] = 0.25f;
            break;
        default:
            break;
        }
    }
    // The count is n even when the selection fell short. Positions left unfilled stay cleared
    // inside the chain.
    out.count = n;

    // Generated drift values are always in range; this only guards values carried over by locks.
    for (Slot& slot : out.slots)
        for (float& v : slot.values)
            v = clampNormalized(v);
}

} // namespace

uint32_t xorshift32(uint32_t s) {
    // Shifts 13, 17 and 5. The map is invertible, so only 0 maps to 0.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

float unitFloat(uint32_t s) {
    // The top 24 bits times 2^-24 is exact in float and lies in [0, 1).
    return static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
}

void generateChain(Chain& out, uint32_t seed, float chaos, const CharacterProfile& profile,
                   const Chain& previous, int32_t lockMask) {
    // Chaos outside 0..1 is clamped before either path sees it.
    const float t = clampNormalized(chaos);
    if (profile.isDrift) {
        generateDrift(out, seed, t, previous, lockMask);
        return;
    }

    Rng rng = seededRng(seed);

    // Forces 1 <= minS <= maxS with maxS at most kMaxSlots. When the bounds are equal, no draw is
    // spent.
    const int minS = profile.minSlots > 1 ? profile.minSlots : 1;
    const int cappedMax = profile.maxSlots < kMaxSlots ? profile.maxSlots : kMaxSlots;
    const int maxS = cappedMax > minS ? cappedMax : minS;
    int n = minS;
    if (maxS > minS) {
        rng.advance();
        const float drawn = rng.unit() * 0.35f;
        // Adding 0.5 rounds to nearest. Rhythmic (2..4) at t = 0.5 with drawn = 0.2 gives (0.325 +
        // 0.2) * 2 + 0.5 = 1.55, so n = 3.
        const float a = (t * 0.65f + drawn) * static_cast<float>(maxS - minS) + 0.5f;
        n = minS + static_cast<int>(a);
        if (n < minS) n = minS;
        if (n > maxS) n = maxS;
    }

    Slot kept[kMaxSlots];
    bool locked[kMaxSlots] = {};
    bool used[kModuleCount + 1] = {};
    int highestLocked = -1;
    for (int i = 0; i < kMaxSlots; ++i) {
        if (!lockedSource(previous, lockMask, i)) continue;
        kept[i] = previous.slots[i];
        locked[i] = true;
        used[kept[i].type] = true;
        highestLocked = i;
    }

    float w[kCategoryCount];
    for (int c = 0; c < kCategoryCount; ++c)
        w[c] = profile.weights[c] > 0.0f ? profile.weights[c] * kCategoryFactor[c] : 0.0f;

    // Positions extend to the highest lock even past n, but never beyond kMaxSlots.
    int positions = n > highestLocked + 1 ? n : highestLocked + 1;
    if (positions > kMaxSlots) positions = kMaxSlots;

    auto isExcluded = [&](int32_t category) {
        return category >= 0 && category < kCategoryCount && profile.excluded[category];
    };

    Pick picks[kModuleCount];
    int pickCount = 0;
    int32_t candidates[kModuleCount];
    for (int attempt = 0; attempt < kMaxPickAttempts && pickCount < positions; ++attempt) {
        // The lead category is tried only on the first attempt, only with slot 0 unlocked, and
        // only if it is not excluded. If it has no candidates, the attempt falls through to a
        // normal weighted draw.
        if (attempt == 0 && profile.leadCategory >= 0 && profile.leadCategory < kCategoryCount &&
            (lockMask & 1) == 0 && !isExcluded(profile.leadCategory)) {
            const int k = collectCandidates(profile.leadCategory, used, kTypeCategory.data(), candidates);
            if (k > 0) {
                const int32_t type = candidates[rng.index(k)];
                used[type] = true;
                picks[pickCount++] = {type, profile.leadCategory};
                continue;
            }
        }

        // Each attempt advances once here, even if it is rejected below.
        rng.advance();
        // Summed from 0 in a fixed left-to-right order, so the total rounds the same way each
        // time.
        const float total = 0.0f + w[0] + w[1] + w[2] + w[3] + w[4] + w[5];
        int32_t category = kCategoryLofi;
        if (total > 0.0f) {
            // Roulette choice: x falls through each weight in turn. With weights 1.1 and 0.21
            // first, x = 1.2 passes GATE and lands in MOD.
            float x = rng.unit() * total;
            for (int c = 0; c < kCategoryCount; ++c) {
                x -= w[c];
                // If rounding leaves x above zero after all six weights, the category stays LOFI.
                if (x <= 0.0f) {
                    category = c;
                    break;
                }
            }
        } else {
            // With no positive weight, a uniform category is drawn; the clamp catches a product
            // that rounds up to 6.
            category = static_cast<int32_t>(rng.unit() * 6.0f);
            if (category > kCategoryLofi) category = kCategoryLofi;
        }

        // A rejected attempt still counts toward the 400.
        if (isExcluded(category)) continue;
        const int k = collectCandidates(category, used, kTypeCategory.data(), candidates);
        if (k == 0) continue;
        const int32_t type = candidates[rng.index(k)];
        used[type] = true;
        picks[pickCount++] = {type, category};
    }

    // Stable by category: gates, modulation, drive, time, space, lo-fi.
    for (int i = 1; i < pickCount; ++i) {
        // Stable, so picks of one category keep their draw order.
        const Pick moving = picks[i];
        int j = i;
        for (; j > 0 && picks[j - 1].category > moving.category; --j)
            picks[j] = picks[j - 1];
        picks[j] = moving;
    }

    int last = 0;
    int nextPick = 0;
    // Locked positions take their saved slot, and the others take sorted picks in order and draw
    // values immediately. Positions past positions, or past the last pick, stay cleared. last
    // records one past the highest filled position.
    for (int pos = 0; pos < kMaxSlots; ++pos) {
        Slot& slot = out.slots[pos];
        clearSlot(slot);
        if (pos >= positions) continue;
        if (locked[pos]) {
            slot = kept[pos];
            last = pos + 1;
        } else if (nextPick < pickCount) {
            slot.type = picks[nextPick++].type;
            drawSlotValues(slot, t, rng);
            last = pos + 1;
        }
    }
    int count = last < kMaxSlots ? last : kMaxSlots;

    // Close gaps left by empty positions so that the chain has no holes in front of a module.
    for (int pos = 0; pos < count;) {
        // When an empty position has a module after it, everything behind shifts down one and
        // count shrinks, and the same position is checked again.
        if (out.slots[pos].type != kModuleNone) {
            ++pos;
            continue;
        }
        bool moduleAfter = false;
        for (int j = pos + 1; j < count; ++j)
            if (out.slots[j].type != kModuleNone) moduleAfter = true;
        // Only empties remain from here on; count already stops before them after the trailing
        // loop.
        if (!moduleAfter) break;
        for (int j = pos; j + 1 < count; ++j)
            out.slots[j] = out.slots[j + 1];
        clearSlot(out.slots[count - 1]);
        --count;
    }
    for (int pos = count; pos < kMaxSlots; ++pos)
        clearSlot(out.slots[pos]);
    out.count = count;

    // The lock flags are by position before the gaps closed, as the draw order depends on them.
    if (count > 0 && !locked[count - 1]) {
        // Only an unlocked tail gets a redrawn mix, so a locked delay or reverb keeps its values.
        Slot& tail = out.slots[count - 1];
        if (tail.type == kModuleDelay)
            tail.values[3] = rng.range(0.2f, 0.55f);
        else if (tail.type == kModuleReverb)
            tail.values[3] = rng.range(0.15f, 0.4f);
    }

    // Clamps every value, including locked ones carried over from the previous chain.
    for (Slot& slot : out.slots)
        for (float& v : slot.values)
            v = clampNormalized(v);
}

// Same as the full call with no previous chain and no locks.
void generateChain(Chain& out, uint32_t seed, float chaos, const CharacterProfile& profile) {
    Chain empty{};
    generateChain(out, seed, chaos, profile, empty, 0);
}

uint32_t mixRandomSeed(uint64_t nanoseconds, uint32_t callCount) {
    // Mixes the call count with both halves of the nanosecond clock, then scrambles the result
    // once.
    uint32_t x = (callCount * 0x9E3779B1u) ^ static_cast<uint32_t>(nanoseconds >> 32) ^
                 static_cast<uint32_t>(nanoseconds);
    x = xorshift32(x);
    // A zero result is replaced by a fixed nonzero value, so the seed is never zero.
    return x != 0 ? x : 0x01234567u;
}

uint32_t newRandomSeed() {
    // The counter keeps two calls within one clock tick apart.
    static std::atomic<uint32_t> callCount{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto nanoseconds =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    // Relaxed ordering is enough, since only distinct counts matter, not their order across
    // threads.
    return mixRandomSeed(nanoseconds, callCount.fetch_add(1, std::memory_order_relaxed));
}

float characterChaos(uint32_t seed, int32_t character) {
    // A multiply-xorshift hash of the seed, separate from the Rng stream, so the chaos value does
    // not shift any draws.
    uint32_t h = seed * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    // The low 24 bits divided by 2^24 - 1 give u from 0 to 1 inclusive.
    const float u = static_cast<float>((h ^ (h >> 13)) & 0xFFFFFFu) / 16777215.0f;
    const CharacterProfile profile = characterProfile(character);
    // Maps u into the character's chaos range. Rhythmic (0.35..0.85) with u = 0.5 gives 0.6. An
    // unknown character uses the first profile.
    return profile.chaosLow + u * (profile.chaosHigh - profile.chaosLow);
}

} // namespace tovik
