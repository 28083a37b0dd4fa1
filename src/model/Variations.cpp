/*
 * Nudges the modules in unlocked slots in one of four directions by an amount, using draws that
 * are reproducible from the seed. varySlots snapshots the slots, may first insert a module that
 * the direction needs, then visits each parameter of each free, non-empty slot. For each parameter
 * it takes one draw for the step size and lets the direction's rule function decide the new value.
 * Values stored by the rules are clamped into [0, 1]. If no counted change results, the snapshot
 * is restored, insertion included, and the call returns false.
 */
#include "model/Variations.h"

#include "model/Catalogue.h"
#include "model/Generator.h"
#include "model/Normalized.h"

#include <cmath>
#include <cstring>

namespace tovik {
namespace {

// A seed of 0 is swapped for this constant, so seeds 0 and 0x9E3779B9 give the same draws.
constexpr uint32_t kFallbackSeed = 0x9E3779B9u;
// With r in [0, 1), the step before scaling by amount lies in [0.12, 0.32): r = 0.5 gives about
// 0.5 * 0.2 + 0.12 = 0.22.
constexpr float kDrawSpan = 0.19999999f; // bits 0x3E4CCCCC, the float just below 0.2
constexpr float kDrawBase = 0.12f;
constexpr float kGateWidthTarget = 0.38f;

class Draws {
  public:
    explicit Draws(uint32_t seed) : g(seed != 0 ? seed : kFallbackSeed) {
        // The first states of a small seed are still small; skipping them spreads the draws.
        for (int i = 0; i < 4; ++i)
            g = xorshift32(g);
    }
    // [0, 1) from the top 24 bits of the next state.
    float next() {
        g = xorshift32(g);
        return unitFloat(g);
    }

  private:
    uint32_t g;
};

// The catalogue type a stored float names (truncated toward zero), 0 when it names none.
int32_t moduleOf(float storedType) {
    // Accepts floats from 1 up to just below kModuleCount + 1, so 2.7 names type 2, while 0,
    // negatives and NaN name none.
    if (!(storedType >= 1.0f && storedType < static_cast<float>(kModuleCount + 1))) return kModuleNone;
    return clampModuleType(static_cast<int32_t>(storedType));
}

bool is(const char* name, const char* wanted) {
    return std::strcmp(name, wanted) == 0;
}

template <std::size_t N> bool isAny(const char* name, const char* const (&wanted)[N]) {
    for (const char* w : wanted)
        if (is(name, w)) return true;
    return false;
}

bool hasParam(const ModuleDescriptor& module, const char* name) {
    for (int j = 0; j < module.paramCount; ++j)
        if (is(module.params[j].name, name)) return true;
    return false;
}

bool isRhythmic(int32_t type) {
    return moduleCategory(type) == kCategoryGate || type == kModuleTremolo || type == kModuleAutoPan;
}

bool isWide(int32_t type) {
    const ModuleDescriptor* module = findModule(type);
    return hasParam(*module, "SPREAD") ||
           (hasParam(*module, "WIDTH") && (type == kModuleReverb || type == kModuleGlitch));
}

bool isFree(uint32_t fixedMask, int slot) {
    return ((fixedMask >> slot) & 1u) == 0;
}

// Adds the module a direction needs when no free slot has one like it: into the first free empty
// slot, else over the last free slot.
void insertIfMissing(EvolveKind kind, uint32_t fixedMask, VariationSlot (&slots)[kMaxSlots]) {
    if (kind != EvolveKind::MoreRhythm && kind != EvolveKind::Wider) return;
    for (int i = 0; i < kMaxSlots; ++i) {
        const int32_t type = moduleOf(slots[i].type);
        // A locked slot neither counts as having the module nor receives it.
        if (!isFree(fixedMask, i) || type == kModuleNone) continue;
        if (kind == EvolveKind::MoreRhythm ? isRhythmic(type) : isWide(type)) return;
    }
    int target = -1;
    // Only a type of exactly 0 counts as empty here; the fallback below may overwrite the last
    // free slot even when it holds a module.
    for (int i = 0; i < kMaxSlots && target < 0; ++i)
        if (isFree(fixedMask, i) && slots[i].type == 0.0f) target = i;
    for (int i = kMaxSlots - 1; i >= 0 && target < 0; --i)
        if (isFree(fixedMask, i)) target = i;
    // When every slot is locked, nothing is inserted.
    if (target < 0) return;

    const int32_t inserted = kind == EvolveKind::MoreRhythm ? kModuleTremolo : kModuleChorus;
    const ModuleDescriptor* module = findModule(inserted);
    VariationSlot& slot = slots[target];
    slot.type = static_cast<float>(inserted);
    for (int j = 0; j < kSlotValues; ++j)
        slot.values[j] = j < module->paramCount ? module->params[j].defaultValue : 0.0f;
}

// What a direction does to one value.
enum class Outcome { Unchanged, Stored, StoredUncounted };

Outcome moreRhythm(int32_t type, const char* name, float x, float v, float a, float& y) {
    if (type == kModuleChop && is(name, "DIV")) {
        // One division step up, at most the last; k is 5x rounded with halves away from zero.
        const float k = std::round(5.0f * x);
        // For x = 0.5, k = round(2.5) = 3, so y = 4/5 = 0.8; at x = 1, k = 5 and y stays 1.
        y = std::fmin(k + 1.0f, 5.0f) / 5.0f;
        // Written unclamped, and it does not mark the call as changed, so a division step alone is
        // undone at the end of varySlots.
        return Outcome::StoredUncounted;
    }
    const bool gate = moduleCategory(type) == kCategoryGate;
    if ((gate || type == kModuleTremolo || type == kModuleAutoPan) && is(name, "RATE")) {
        y = x + v;
        return Outcome::Stored;
    }
    if (gate && is(name, "WIDTH")) {
        // Moves a fraction a/2 of the way to 0.38: x = 0.8 with a = 1 gives 0.8 - 0.42 * 0.5 =
        // 0.59.
        y = x + (kGateWidthTarget - x) * (a * 0.5f);
        return Outcome::Stored;
    }
    if ((gate || type == kModuleTremolo) && (is(name, "MIX") || is(name, "DEPTH") || is(name, "PROB"))) {
        y = x + v * 0.5f;
        return Outcome::Stored;
    }
    return Outcome::Unchanged;
}

Outcome wider(int32_t type, const char* name, float x, float v, float& y) {
    // The same test isWide applies when deciding whether a wide module is already present.
    if (is(name, "SPREAD") || (is(name, "WIDTH") && (type == kModuleReverb || type == kModuleGlitch))) {
        y = x + v;
        return Outcome::Stored;
    }
    if (is(name, "CLOUD") && type == kModuleReverb) {
        y = x + 0.55f * v;
        return Outcome::Stored;
    }
    return Outcome::Unchanged;
}

Outcome softer(int32_t type, const char* name, float x, float v, float& y) {
    static constexpr const char* kScaledDown[] = {"DRIVE", "AMOUNT", "FB",      "FEED",   "JITTER",
                                                  "PROB",  "DEPTH",  "SHIMMER", "REVERSE"};
    if (isAny(name, kScaledDown)) {
        // Scaled down in proportion: x = 0.6 with v = 0.25 gives 0.45.
        y = x * (1.0f - v);
        return Outcome::Stored;
    }
    if (type == kModuleBitcrush && (is(name, "BITS") || is(name, "RATE"))) {
        y = x + v;
        return Outcome::Stored;
    }
    if (is(name, "TONE")) {
        const ModuleCategory category = moduleCategory(type);
        // TONE is lowered only for drive, lo-fi and glitch modules; other modules keep it.
        if (category != kCategoryDrive && category != kCategoryLofi && type != kModuleGlitch)
            return Outcome::Unchanged;
        y = x - 0.5f * v;
        return Outcome::Stored;
    }
    if (is(name, "MIX")) {
        y = x * (1.0f - 0.45f * v);
        return Outcome::Stored;
    }
    return Outcome::Unchanged;
}

Outcome wilder(const ParamDescriptor& param, float x, float v, Draws& draws, float& y) {
    static constexpr const char* kKept[] = {"MODE", "SHAPE", "DIV", "CHAR", "STAGES"};
    static constexpr const char* kRaised[] = {"DRIVE",  "DEPTH", "AMOUNT",  "PROB",   "JITTER",
                                              "LAYERS", "CLOUD", "REVERSE", "SHIMMER"};
    const char* name = param.name;
    // Discrete choices such as mode or division are left alone in this direction.
    if (isAny(name, kKept)) return Outcome::Unchanged;
    if (isAny(name, kRaised)) {
        y = x + v;
    } else if (is(name, "MIX")) {
        y = x + 0.35f * v;
    } else {
        // Values not listed above take a second draw and move by up to v either way: r2 = 0.25
        // gives x - v/2. This extra draw shifts every later draw.
        const float r2 = draws.next();
        y = x + (r2 * (2.0f * v) - v);
    }
    // Feedback past the range the generator itself would draw runs away.
    if ((is(name, "FB") || is(name, "FEED")) && y > param.randHi) y = param.randHi;
    return Outcome::Stored;
}

} // namespace

bool varySlots(EvolveKind kind, float amount, uint32_t seed, uint32_t fixedMask,
               VariationSlot (&slots)[kMaxSlots]) {
    const auto k = static_cast<int32_t>(kind);
    // Unknown kinds, and amounts that are zero, negative or NaN, change nothing and return false.
    if (k < 0 || k >= kEvolveKindCount || !(amount > 0.0f)) return false;

    VariationSlot original[kMaxSlots];
    std::memcpy(original, slots, sizeof original);

    Draws draws(seed);
    // Insertion comes before the loop, so the inserted module's values are varied as well.
    insertIfMissing(kind, fixedMask, slots);

    const float a = amount;
    bool stored = false;
    for (int i = 0; i < kMaxSlots; ++i) {
        const int32_t type = moduleOf(slots[i].type);
        if (!isFree(fixedMask, i) || type == kModuleNone) continue;
        const ModuleDescriptor& module = *findModule(type);
        for (int j = 0; j < module.paramCount; ++j) {
            const ParamDescriptor& param = module.params[j];
            // Every visited value takes its draw, so the sequence does not depend on the rules.
            const float r = draws.next();
            // v grows with amount without a bound, so amount 2 doubles every step; the clamp on
            // storing keeps the results in [0, 1].
            const float v = (r * kDrawSpan + kDrawBase) * a;
            float& x = slots[i].values[j];
            float y = x;
            Outcome outcome = Outcome::Unchanged;
            switch (kind) {
            case EvolveKind::MoreRhythm:
                outcome = moreRhythm(type, param.name, x, v, a, y);
                break;
            case EvolveKind::Wider:
                outcome = wider(type, param.name, x, v, y);
                break;
            case EvolveKind::Softer:
                outcome = softer(type, param.name, x, v, y);
                break;
            case EvolveKind::Wilder:
                outcome = wilder(param, x, v, draws, y);
                break;
            }
            if (outcome == Outcome::Stored) {
                // Clamped to [0, 1], with NaN and infinities becoming 0.
                x = normalizedOrZero(y);
                stored = true;
            } else if (outcome == Outcome::StoredUncounted) {
                x = y;
            }
        }
    }
    // Both conditions must hold, a counted store and bytes that differ from the snapshot.
    // Otherwise the slots are restored, so a false return leaves them as they came in.
    if (stored && std::memcmp(original, slots, sizeof original) != 0) return true;
    std::memcpy(slots, original, sizeof original);
    return false;
}

} // namespace tovik
