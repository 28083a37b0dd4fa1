/*
 * Holds the constant tables behind the catalogue interface (seventeen module rows, six category
 * names, five character rows and five generation profiles) and answers every lookup by a linear
 * scan over them. A lookup that finds no row returns a fixed fallback instead of failing: "---"
 * for a name, MOD for a category, the first character row or profile, and a placeholder parameter.
 * toPlain turns a slot's normalized value into the descriptor's plain range, either linearly or
 * geometrically. parseCharacter matches text against keys first, then display names. All tables
 * are constexpr, so nothing has to be set up before the first call.
 */
#include "model/Catalogue.h"

#include <cmath>
#include <cstring>

namespace tovik {
namespace {

// One row per module type, in type order 1..17. Each parameter row holds a label, a normalized
// default, a log flag, the plain min and max, the normalized draw range at chaos 1, a unit and a
// title. For example, DELAY TIME's default of 0.45 is logarithmic over 8..1500 ms, so toPlain
// gives 8 * 187.5^0.45, about 84 ms. Rows with fewer than eight parameters leave the remaining
// entries zero-initialized with null names, and paramDescriptor never returns them because it
// checks paramCount. The category text must match a kCategoryNames entry exactly, or
// moduleCategory reports MOD.
constexpr std::array<ModuleDescriptor, kModuleCount> kCatalogue = {{
    {kModuleChop,
     "chop",
     "CHOP",
     "GATE",
     5,
     {{"RATE", 0.4f, 1, 0.5f, 16.0f, 0.15f, 0.95f, kUnitHertz, "chop rate"},
      {"DIV", 0.0f, 0, 0.0f, 5.0f, 0.0f, 1.0f, kUnitNone, "note value when synced"},
      {"WIDTH", 0.55f, 0, 0.05f, 1.0f, 0.25f, 0.9f, kUnitPercent, "open part of each cycle"},
      {"SHAPE", 0.3f, 0, 0.0f, 3.0f, 0.0f, 1.0f, kUnitNone, "gate shape"},
      {"MIX", 0.85f, 0, 0.0f, 1.0f, 0.45f, 1.0f, kUnitPercent, "wet/dry mix"}}},
    {kModuleStutter,
     "stutter",
     "STUTTER",
     "GATE",
     5,
     {{"RATE", 0.5f, 1, 0.25f, 12.0f, 0.2f, 0.95f, kUnitHertz, "repeat rate"},
      {"LEN", 0.3f, 1, 3.0f, 320.0f, 0.05f, 0.85f, kUnitMilliseconds, "repeated slice"},
      {"FB", 0.35f, 0, 0.0f, 0.92f, 0.0f, 0.7f, kUnitPercent, "feedback"},
      {"MIX", 0.7f, 0, 0.0f, 1.0f, 0.35f, 1.0f, kUnitPercent, "wet/dry mix"},
      {"SMOOTH", 0.3f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitPercent, "edge smoothing"}}},
    {kModuleDelay,
     "delay",
     "DELAY",
     "TIME",
     5,
     {{"TIME", 0.45f, 1, 8.0f, 1500.0f, 0.05f, 0.9f, kUnitMilliseconds, "delay time"},
      {"FB", 0.45f, 0, 0.0f, 0.92f, 0.1f, 0.8f, kUnitPercent, "feedback"},
      {"TONE", 0.55f, 1, 300.0f, 14000.0f, 0.2f, 1.0f, kUnitHertz, "echo brightness"},
      {"MIX", 0.45f, 0, 0.0f, 1.0f, 0.25f, 0.85f, kUnitPercent, "wet/dry mix"},
      {"SPREAD", 0.5f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitPercent, "stereo spread"}}},
    {kModulePhaser,
     "phaser",
     "PHASER",
     "MOD",
     5,
     {{"RATE", 0.3f, 1, 0.03f, 6.0f, 0.1f, 0.9f, kUnitHertz, "sweep rate"},
      {"DEPTH", 0.7f, 0, 0.0f, 1.0f, 0.4f, 1.0f, kUnitPercent, "sweep depth"},
      {"FB", 0.55f, 0, 0.0f, 0.9f, 0.1f, 0.8f, kUnitPercent, "feedback"},
      {"MIX", 0.75f, 0, 0.0f, 1.0f, 0.4f, 1.0f, kUnitPercent, "wet/dry mix"},
      {"STAGES", 0.85f, 0, 2.0f, 8.0f, 0.3f, 1.0f, kUnitCount, "allpass stages"}}},
    {kModuleChorus,
     "chorus",
     "CHORUS",
     "MOD",
     4,
     {{"RATE", 0.25f, 1, 0.05f, 4.0f, 0.1f, 0.9f, kUnitHertz, "wobble rate"},
      {"DEPTH", 0.45f, 0, 0.0f, 1.0f, 0.3f, 1.0f, kUnitPercent, "wobble depth"},
      {"MIX", 0.55f, 0, 0.0f, 1.0f, 0.3f, 0.9f, kUnitPercent, "wet/dry mix"},
      {"SPREAD", 0.6f, 0, 0.0f, 1.0f, 0.2f, 1.0f, kUnitPercent, "stereo spread"}}},
    {kModuleReverb,
     "reverb",
     "REVERB",
     "SPACE",
     8,
     {{"SIZE", 0.6f, 0, 0.2f, 0.98f, 0.25f, 1.0f, kUnitPercent, "room size"},
      {"DAMP", 0.45f, 0, 0.05f, 0.8f, 0.0f, 0.9f, kUnitPercent, "high damping"},
      {"WIDTH", 0.8f, 0, 0.0f, 1.0f, 0.3f, 1.0f, kUnitPercent, "stereo width"},
      {"MIX", 0.35f, 0, 0.0f, 1.0f, 0.18f, 0.6f, kUnitPercent, "wet/dry mix"},
      {"PREDLY", 0.2f, 1, 1.0f, 120.0f, 0.0f, 0.7f, kUnitMilliseconds, "pre-delay"},
      {"CLOUD", 0.0f, 0, 0.0f, 1.0f, 0.0f, 0.0f, kUnitPercent, "grain cloud"},
      {"REVERSE", 0.0f, 0, 0.0f, 1.0f, 0.0f, 0.0f, kUnitPercent, "reversed tail"},
      {"SHIMMER", 0.0f, 0, 0.0f, 1.0f, 0.0f, 0.0f, kUnitPercent, "octave shimmer"}}},
    {kModuleDistortion,
     "distortion",
     "DISTORT",
     "DRIVE",
     4,
     {{"DRIVE", 0.6f, 0, 0.5f, 60.0f, 0.3f, 1.0f, kUnitDecibels, "input drive"},
      {"MODE", 0.0f, 0, 0.0f, 5.0f, 0.0f, 1.0f, kUnitNone, "curve"},
      {"TONE", 0.6f, 1, 500.0f, 16000.0f, 0.2f, 1.0f, kUnitHertz, "tone cutoff"},
      {"MIX", 1.0f, 0, 0.0f, 1.0f, 0.55f, 1.0f, kUnitPercent, "wet/dry mix"}}},
    {kModuleBitcrush,
     "bitcrush",
     "BITCRUSH",
     "DRIVE",
     4,
     {{"BITS", 0.45f, 0, 2.0f, 16.0f, 0.1f, 0.75f, kUnitBits, "bit depth"},
      {"RATE", 0.6f, 1, 800.0f, 48000.0f, 0.05f, 0.7f, kUnitHertz, "sample rate"},
      {"MIX", 0.85f, 0, 0.0f, 1.0f, 0.45f, 1.0f, kUnitPercent, "wet/dry mix"},
      {"JITTER", 0.0f, 0, 0.0f, 1.0f, 0.0f, 0.55f, kUnitPercent, "noise"}}},
    {kModuleGlitch,
     "glitch",
     "GLITCH",
     "GATE",
     8,
     {{"RATE", 0.5f, 1, 1.0f, 24.0f, 0.15f, 0.95f, kUnitHertz, "trigger rate"},
      {"PROB", 0.6f, 0, 0.0f, 1.0f, 0.25f, 0.95f, kUnitPercent, "chance per trigger"},
      {"LEN", 0.4f, 1, 8.0f, 400.0f, 0.05f, 0.85f, kUnitMilliseconds, "slice length"},
      {"CHAR", 0.0f, 0, 0.0f, 5.0f, 0.0f, 1.0f, kUnitNone, "glitch kind"},
      {"MIX", 0.8f, 0, 0.0f, 1.0f, 0.45f, 1.0f, kUnitPercent, "wet/dry mix"},
      {"WIDTH", 0.55f, 0, 0.0f, 1.0f, 0.1f, 1.0f, kUnitPercent, "stereo width"},
      {"TONE", 0.35f, 0, 0.0f, 1.0f, 0.05f, 0.9f, kUnitPercent, "tone"},
      {"LAYERS", 0.55f, 0, 0.0f, 1.0f, 0.1f, 1.0f, kUnitPercent, "layers"}}},
    {kModuleFlanger,
     "flanger",
     "FLANGER",
     "MOD",
     5,
     {{"RATE", 0.22f, 1, 0.02f, 3.0f, 0.1f, 0.9f, kUnitHertz, "sweep rate"},
      {"DEPTH", 0.65f, 0, 0.0f, 1.0f, 0.4f, 1.0f, kUnitPercent, "sweep depth"},
      {"FB", 0.62f, 0, 0.0f, 0.92f, 0.2f, 0.85f, kUnitPercent, "feedback"},
      {"MIX", 0.6f, 0, 0.0f, 1.0f, 0.35f, 0.95f, kUnitPercent, "wet/dry mix"},
      {"MANUAL", 0.3f, 1, 0.3f, 6.0f, 0.05f, 0.8f, kUnitMilliseconds, "base delay"}}},
    {kModuleComb,
     "comb",
     "COMB",
     "MOD",
     4,
     {{"FREQ", 0.4f, 1, 40.0f, 4000.0f, 0.05f, 0.9f, kUnitHertz, "comb pitch"},
      {"FB", 0.7f, 0, 0.0f, 0.95f, 0.3f, 0.88f, kUnitPercent, "feedback"},
      {"MIX", 0.6f, 0, 0.0f, 1.0f, 0.3f, 0.9f, kUnitPercent, "wet/dry mix"},
      {"SPREAD", 0.5f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitPercent, "stereo spread"}}},
    {kModuleRingMod,
     "ringmod",
     "RING MOD",
     "MOD",
     3,
     {{"FREQ", 0.35f, 1, 20.0f, 3000.0f, 0.05f, 0.9f, kUnitHertz, "carrier frequency"},
      {"MIX", 0.7f, 0, 0.0f, 1.0f, 0.25f, 0.9f, kUnitPercent, "wet/dry mix"},
      {"SHAPE", 0.0f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitNone, "carrier shape"}}},
    {kModuleTremolo,
     "tremolo",
     "TREMOLO",
     "MOD",
     4,
     {{"RATE", 0.45f, 1, 0.2f, 20.0f, 0.15f, 0.95f, kUnitHertz, "tremolo rate"},
      {"DEPTH", 0.7f, 0, 0.0f, 1.0f, 0.35f, 1.0f, kUnitPercent, "tremolo depth"},
      {"SHAPE", 0.0f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitNone, "wave shape"},
      {"MIX", 0.9f, 0, 0.0f, 1.0f, 0.5f, 1.0f, kUnitPercent, "wet/dry mix"}}},
    {kModuleAutoPan,
     "autopan",
     "AUTO PAN",
     "MOD",
     3,
     {{"RATE", 0.35f, 1, 0.05f, 8.0f, 0.1f, 0.9f, kUnitHertz, "pan rate"},
      {"DEPTH", 0.85f, 0, 0.0f, 1.0f, 0.4f, 1.0f, kUnitPercent, "pan depth"},
      {"SHAPE", 0.0f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitNone, "wave shape"}}},
    {kModuleTapeStop,
     "tapestop",
     "TAPE STOP",
     "TIME",
     3,
     {{"RATE", 0.4f, 1, 0.1f, 4.0f, 0.05f, 0.7f, kUnitHertz, "stop rate"},
      {"DEPTH", 0.8f, 0, 0.0f, 1.0f, 0.5f, 1.0f, kUnitPercent, "slow-down depth"},
      {"MIX", 0.9f, 0, 0.0f, 1.0f, 0.5f, 1.0f, kUnitPercent, "wet/dry mix"}}},
    {kModuleReverse,
     "reverse",
     "REVERSE",
     "TIME",
     3,
     {{"SIZE", 0.45f, 1, 60.0f, 1200.0f, 0.1f, 0.85f, kUnitMilliseconds, "segment length"},
      {"MIX", 0.8f, 0, 0.0f, 1.0f, 0.45f, 1.0f, kUnitPercent, "wet/dry mix"},
      {"FEED", 0.3f, 0, 0.0f, 1.0f, 0.0f, 0.6f, kUnitPercent, "feedback"}}},
    {kModuleSkew,
     "skew",
     "SKEW",
     "LOFI",
     3,
     {{"AMOUNT", 0.5f, 0, 0.0f, 1.0f, 0.25f, 0.95f, kUnitPercent, "amount"},
      {"MIX", 0.85f, 0, 0.0f, 1.0f, 0.4f, 1.0f, kUnitPercent, "wet/dry mix"},
      {"MODE", 1.0f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitNone, "tilt or bias"}}},
}};

// Index order matches the ModuleCategory values 0..5, because moduleCategory returns the matching
// index as the enum value.
constexpr const char* kCategoryNames[kCategoryCount] = {"GATE", "MOD", "DRIVE", "TIME", "SPACE", "LOFI"};

// The first row also serves as the fallback for characterKey and characterName when an id has no
// row.
constexpr std::array<CharacterRow, kCharacterCount> kCharacters = {{
    {kCharacterRhythmic, "rhythmic", "RHYTHMIC CHOP"},
    {kCharacterSpace, "space", "SPATIAL BED"},
    {kCharacterDestroy, "destroy", "DESTRUCTIVE"},
    {kCharacterDrift, "drift", "AMBIENT DRIFT"},
    {kCharacterMicro, "micro", "MICRO SHIFT"},
}};

// The stored rows carry the character id; isDrift is decided when a profile is handed out.
struct ProfileRow {
    int32_t id;
    // Raw per-category weights, indexed by ModuleCategory. generateChain multiplies each positive
    // weight by its category factor before drawing.
    float weights[kCategoryCount];
    // Bounds on the number of generated slots. generateChain raises the minimum to at least 1,
    // caps the maximum at kMaxSlots and never lets it fall below the minimum.
    int32_t minSlots;
    int32_t maxSlots;
    // characterChaos maps a seed-derived value from 0..1 into chaosLow..chaosHigh.
    float chaosLow;
    float chaosHigh;
    // Category of the first pick, or -1 for none. It only applies when slot 0 is not locked.
    int32_t leadCategory;
    // Categories never drawn for this character. For example, the micro row excludes DRIVE and
    // LOFI, at indices 2 and 5.
    bool excluded[kCategoryCount];
};

// Rows appear in character id order. An empty brace for excluded zero-initializes all six flags to
// false. characterProfile uses the first row for an unknown id.
constexpr ProfileRow kProfiles[kCharacterCount] = {
    {kCharacterRhythmic, {5.0f, 0.7f, 0.9f, 0.5f, 0.15f, 0.8f}, 2, 4, 0.35f, 0.85f, kCategoryGate, {}},
    {kCharacterSpace, {0.6f, 0.8f, 0.2f, 3.5f, 5.0f, 0.5f}, 2, 3, 0.2f, 0.6f, -1, {}},
    {kCharacterDestroy, {0.7f, 0.5f, 5.0f, 0.4f, 0.3f, 3.0f}, 1, 3, 0.45f, 1.0f, -1, {}},
    {kCharacterDrift, {0.3f, 3.5f, 0.15f, 2.0f, 3.0f, 0.4f}, 3, 5, 0.25f, 0.65f, -1, {}},
    {kCharacterMicro,
     {0.4f, 3.0f, 0.0f, 0.5f, 1.2f, 0.0f},
     1,
     2,
     0.05f,
     0.35f,
     -1,
     {false, false, true, false, false, true}},
};

// Linear over 0..1, so toPlain on it returns the clamped normalized value unchanged.
constexpr ParamDescriptor kFallbackParam = {"?", 0.0f, 0, 0.0f, 1.0f, 0.0f, 1.0f, kUnitNone, "?"};

const CharacterRow* findCharacter(int32_t id) {
    // Returns nullptr when no row carries the id; callers supply their own fallback.
    for (const CharacterRow& row : kCharacters)
        if (row.id == id) return &row;
    return nullptr;
}

char foldAscii(char c) {
    // Folds only ASCII A-Z. Every other byte, including non-ASCII, is compared as it is.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsFolded(const char* a, const char* b) {
    // The mismatch is checked before the terminator, so reaching '\0' in a means b ends at the
    // same place. A prefix therefore never matches: "rhythm" does not equal "rhythmic".
    for (;; ++a, ++b) {
        if (foldAscii(*a) != foldAscii(*b)) return false;
        if (*a == '\0') return true;
    }
}

} // namespace

const std::array<ModuleDescriptor, kModuleCount>& moduleCatalogue() {
    return kCatalogue;
}
const std::array<CharacterRow, kCharacterCount>& characterRows() {
    return kCharacters;
}

const ModuleDescriptor* findModule(int32_t type) {
    // Linear search over the table. Type 0 and any value outside 1..17 give nullptr.
    for (const ModuleDescriptor& row : kCatalogue)
        if (row.type == type) return &row;
    return nullptr;
}

const char* moduleName(int32_t type) {
    const ModuleDescriptor* row = findModule(type);
    return row ? row->name : "---";
}

// Resolves the category by comparing the row's text against kCategoryNames. An unknown type, a
// null category or unmatched text gives MOD, and so does kModuleNone.
ModuleCategory moduleCategory(int32_t type) {
    const ModuleDescriptor* row = findModule(type);
    if (!row || !row->category) return kCategoryMod;
    for (int c = 0; c < kCategoryCount; ++c)
        if (std::strcmp(row->category, kCategoryNames[c]) == 0) return static_cast<ModuleCategory>(c);
    return kCategoryMod;
}

const char* categoryName(int32_t category) {
    // The range check guards the array index, so any out-of-range category gives "?".
    return (category >= 0 && category < kCategoryCount) ? kCategoryNames[category] : "?";
}

// Returned by value. An unknown type or an index outside 0..paramCount-1 gives the "?" fallback,
// whose plain value equals the normalized value.
ParamDescriptor paramDescriptor(int32_t type, int32_t index) {
    const ModuleDescriptor* row = findModule(type);
    if (!row || index < 0 || index >= row->paramCount) return kFallbackParam;
    return row->params[index];
}

int32_t clampModuleType(int32_t value) {
    // Anything outside 1..17 becomes 0, the empty slot.
    return (value >= 1 && value <= kModuleCount) ? value : 0;
}

float toPlain(const ParamDescriptor& d, float v) {
    // v is clamped to 0..1 first. NaN fails every comparison, so the negated test sends it to 0.
    if (!(v >= 0.0f)) v = 0.0f; // also catches NaN
    if (v > 1.0f) v = 1.0f;
    // Geometric interpolation, which needs min > 0; every log row in the table has a positive min.
    // Linear example: delay FB at 0.45 over 0..0.92 gives 0.414.
    if (d.log) return d.min * std::pow(d.max / d.min, v);
    return d.min + (d.max - d.min) * v;
}

const char* characterKey(int32_t id) {
    const CharacterRow* row = findCharacter(id);
    return row ? row->key : kCharacters[0].key;
}

const char* characterName(int32_t id) {
    const CharacterRow* row = findCharacter(id);
    return row ? row->name : kCharacters[0].name;
}

// A null text gives nullopt. Keys are tried before names, so "Rhythmic Chop" fails every key and
// then matches the first name. The result is the row's id, not its index.
std::optional<int32_t> parseCharacter(const char* text) {
    if (!text) return std::nullopt;
    for (const CharacterRow& row : kCharacters)
        if (equalsFolded(text, row.key)) return row.id;
    for (const CharacterRow& row : kCharacters)
        if (equalsFolded(text, row.name)) return row.id;
    return std::nullopt;
}

// Starts from the first profile row so that an unknown id still gets a complete profile. isDrift
// comes from the id, not the row, so an unknown id falls back to the rhythmic row and is never
// drift.
CharacterProfile characterProfile(int32_t id) {
    const ProfileRow* row = &kProfiles[0];
    for (const ProfileRow& candidate : kProfiles)
        if (candidate.id == id) {
            row = &candidate;
            break;
        }
    // Value-initialized, then every field is copied from the chosen row.
    CharacterProfile p{};
    p.isDrift = id == kCharacterDrift;
    for (int c = 0; c < kCategoryCount; ++c) {
        p.weights[c] = row->weights[c];
        p.excluded[c] = row->excluded[c];
    }
    p.minSlots = row->minSlots;
    p.maxSlots = row->maxSlots;
    p.chaosLow = row->chaosLow;
    p.chaosHigh = row->chaosHigh;
    p.leadCategory = row->leadCategory;
    return p;
}

} // namespace tovik
