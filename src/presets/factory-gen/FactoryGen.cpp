// Writes the factory preset text (src/presets/factory-presets.txt, via
// scripts/make-factory-presets.sh).
//
// The 200 named presets are SOURCE STYLE COLOUR. Each one is the chain generator's own
// output for the style's character: for every name a few thousand seeds are tried and the
// chain whose module mix and settings best fit the source instrument and the colour word
// is kept. Drift chains always come out with three slots, so the colour adds a fourth
// module, drawn by the generator as well. The six ANGEL presets that close the set are
// fixed sounds, written with their exact values.
//
// The output depends only on this file and the model, so running it again reproduces the
// committed text byte for byte.

#include "model/Catalogue.h"
#include "model/Chain.h"
#include "model/Generator.h"
#include "presets/Preset.h"
#include "presets/PresetText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tovik {
namespace {

// How much a word likes a module (by catalogue key), and which settings it leans towards.
struct Affinity {
    // Catalogue key; moduleByKey ends the program when it names no module.
    const char* module;
    // Added to a slot's score for each slot of that module; a negative weight pushes the module
    // away.
    float weight;
};
// weight > 0 prefers high values of the parameter, < 0 low ones; module nullptr: any module
// that has a parameter of that name.
struct Lean {
    // nullptr matches every module; otherwise only slots of this module count.
    const char* module;
    const char* param;
    // Multiplies the value's distance from 0.5, so a value of 0.9 with weight 0.8 adds 0.32.
    float weight;
};
// Selector parameters: a bonus when the drawn step is one of the listed ones.
struct Pick {
    const char* module;
    const char* param;
    // Steps in the parameter's plain units, compared with the drawn value rounded to a step.
    std::vector<int> steps;
    // Added once for each listed step equal to the drawn one.
    float weight;
};

// A source instrument or a colour word: the modules it favours, the parameter directions and
// selector steps it likes, and how hot it runs.
struct Word {
    const char* word;
    std::vector<Affinity> modules;
    std::vector<Lean> leans;
    std::vector<Pick> picks;
    float intensity = 0.5f; // where in the style's chaos range the preset sits
};

// One style of the name grid: the character to generate with, the chaos range, the accepted slot
// counts and the required categories.
struct Style {
    const char* word;
    const char* character; // character key
    // The ends of the range that chaosFor maps the blended intensity onto.
    float chaosLow;
    float chaosHigh;
    // Inclusive bounds on chain.count for a chain to be scored; build overrides them for drift and
    // for the fourSlotChops names.
    int minSlots;
    int maxSlots;
    std::vector<int> signature; // categories of which every chain of the style holds at least one
};

// Module keys are resolved with moduleByKey each time a word is scored, not when this table is
// built.
const std::vector<Word>& sources() {
    static const std::vector<Word> words = {
        {"DRUMS",
         {{"chop", 1.2f},
          {"stutter", 1.4f},
          {"glitch", 1.4f},
          {"tapestop", 0.8f},
          {"reverse", 0.8f},
          {"bitcrush", 0.9f},
          {"distortion", 0.7f},
          {"comb", 0.8f},
          {"flanger", 0.5f},
          {"skew", 0.5f},
          {"chorus", -0.6f},
          {"autopan", -0.2f}},
         {{"reverb", "SIZE", -0.3f}, {"stutter", "LEN", -0.3f}},
         {},
         0.6f},
        {"BASS",
         {{"distortion", 1.4f},
          {"phaser", 0.9f},
          {"tremolo", 0.8f},
          {"tapestop", 0.9f},
          {"chorus", 0.6f},
          {"skew", 0.9f},
          {"flanger", 0.5f},
          {"chop", 0.5f},
          {"ringmod", -0.4f},
          {"reverse", -0.3f},
          {"reverb", -0.6f},
          {"comb", -0.2f}},
         {{"reverb", "MIX", -0.6f}, {"ringmod", "FREQ", -0.5f}, {"delay", "MIX", -0.4f}},
         {},
         0.35f},
        {"GUITAR",
         {{"delay", 1.3f},
          {"phaser", 1.1f},
          {"flanger", 1.0f},
          {"tremolo", 1.1f},
          {"chorus", 1.0f},
          {"reverse", 0.9f},
          {"reverb", 0.7f},
          {"distortion", 0.9f},
          {"autopan", 0.5f},
          {"glitch", -0.2f}},
         {{"delay", "FB", 0.3f}},
         {},
         0.5f},
        {"SYNTH",
         {{"ringmod", 1.2f},
          {"chorus", 1.1f},
          {"comb", 1.0f},
          {"autopan", 0.9f},
          {"phaser", 0.9f},
          {"bitcrush", 0.8f},
          {"delay", 0.8f},
          {"glitch", 0.8f},
          {"flanger", 0.6f},
          {"reverb", 0.5f}},
         {{"chorus", "SPREAD", 0.3f}, {"delay", "SPREAD", 0.3f}},
         {},
         0.55f},
    };
    return words;
}

// Four sources times five styles times ten colours give the 200 named presets.
const std::vector<Word>& colours() {
    static const std::vector<Word> words = {
        {"EMBER", // a warm glow: soft saturation, slow pulses, dark echoes
         {{"distortion", 1.6f},
          {"tremolo", 1.2f},
          {"chorus", 0.8f},
          {"phaser", 0.7f},
          {"delay", 0.6f},
          {"skew", 0.6f},
          {"ringmod", -1.0f},
          {"bitcrush", -0.5f},
          {"glitch", -0.6f}},
         {{nullptr, "TONE", -0.8f}, {"reverb", "DAMP", 0.6f}, {"tremolo", "RATE", -0.4f}},
         {{"distortion", "MODE", {0, 3}, 1.0f}},
         0.45f},
        {"GLASS", // brittle, bright, ringing
         {{"comb", 1.6f},
          {"ringmod", 1.2f},
          {"reverb", 0.8f},
          {"phaser", 0.8f},
          {"flanger", 0.6f},
          {"delay", 0.5f},
          {"distortion", -1.0f},
          {"skew", -0.6f}},
         {{nullptr, "TONE", 0.8f},
          {"reverb", "DAMP", -0.8f},
          {"reverb", "SHIMMER", 0.9f},
          {"comb", "FREQ", 0.6f},
          {"comb", "FB", 0.4f}},
         {{"distortion", "MODE", {5}, 1.0f}},
         0.4f},
        {"SMOKE", // dark haze that hangs in the air
         {{"reverb", 1.5f},
          {"delay", 1.0f},
          {"chorus", 0.8f},
          {"tapestop", 0.6f},
          {"reverse", 0.6f},
          {"ringmod", -0.8f},
          {"glitch", -0.5f},
          {"comb", -0.3f}},
         {{nullptr, "TONE", -1.0f},
          {"reverb", "DAMP", 1.0f},
          {"reverb", "CLOUD", 0.8f},
          {"reverb", "SIZE", 0.4f}},
         {},
         0.3f},
        {"VAPOR", // airy, diffuse, drifting
         {{"chorus", 1.5f},
          {"reverb", 1.3f},
          {"autopan", 1.0f},
          {"delay", 0.7f},
          {"reverse", 0.5f},
          {"distortion", -1.2f},
          {"bitcrush", -0.8f},
          {"ringmod", -0.6f}},
         {{"reverb", "SIZE", 0.8f},
          {"reverb", "WIDTH", 0.6f},
          {"reverb", "CLOUD", 0.8f},
          {"chorus", "DEPTH", 0.4f},
          {nullptr, "SPREAD", 0.4f}},
         {},
         0.2f},
        {"CHROME", // metallic, polished, combed
         {{"flanger", 1.6f},
          {"ringmod", 1.4f},
          {"comb", 1.2f},
          {"phaser", 0.9f},
          {"distortion", 0.3f},
          {"chorus", -0.4f},
          {"reverb", -0.3f}},
         {{"flanger", "FB", 0.8f}, {"comb", "FB", 0.6f}, {"phaser", "FB", 0.5f}, {nullptr, "TONE", 0.4f}},
         {{"distortion", "MODE", {2, 5}, 1.0f}},
         0.7f},
        {"ASH", // grey, decayed, crumbling
         {{"bitcrush", 1.3f},
          {"reverse", 1.2f},
          {"tapestop", 1.2f},
          {"skew", 1.0f},
          {"reverb", 0.6f},
          {"ringmod", -0.6f},
          {"chorus", -0.5f},
          {"phaser", -0.3f}},
         {{nullptr, "TONE", -0.8f},
          {"reverb", "DAMP", 0.8f},
          {"reverb", "REVERSE", 0.6f},
          {"bitcrush", "RATE", -0.5f}},
         {},
         0.5f},
        {"NEON", // bright, buzzing, pulsing
         {{"tremolo", 1.4f},
          {"phaser", 1.3f},
          {"ringmod", 1.2f},
          {"chop", 1.0f},
          {"autopan", 1.0f},
          {"flanger", 0.5f},
          {"reverb", -0.5f},
          {"tapestop", -0.4f}},
         {{nullptr, "TONE", 0.8f},
          {"tremolo", "RATE", 0.6f},
          {"phaser", "RATE", 0.5f},
          {"chop", "RATE", 0.4f},
          {"reverb", "SHIMMER", 0.6f}},
         {{"tremolo", "SHAPE", {1}, 0.6f}, {"distortion", "MODE", {2}, 0.8f}},
         0.8f},
        {"DUST", // grainy lo-fi
         {{"bitcrush", 1.6f},
          {"skew", 1.3f},
          {"glitch", 1.0f},
          {"stutter", 0.8f},
          {"tapestop", 0.5f},
          {"chorus", -0.5f},
          {"reverb", -0.4f},
          {"flanger", -0.3f}},
         {{"bitcrush", "JITTER", 0.8f}, {"bitcrush", "BITS", -0.6f}, {nullptr, "TONE", -0.4f}},
         {{"glitch", "CHAR", {1, 2}, 0.5f}},
         0.6f},
        {"FROST", // cold, still, crystalline
         {{"reverb", 1.5f},
          {"comb", 1.1f},
          {"chorus", 0.8f},
          {"delay", 0.8f},
          {"phaser", 0.4f},
          {"distortion", -1.2f},
          {"skew", -0.8f},
          {"tremolo", -0.2f},
          {"stutter", -0.6f},
          {"glitch", -0.6f},
          {"chop", -0.4f}},
         {{nullptr, "TONE", 1.0f},
          {"reverb", "DAMP", -1.0f},
          {"reverb", "SHIMMER", 0.8f},
          {"reverb", "SIZE", 0.5f},
          {nullptr, "RATE", -0.3f}},
         {},
         0.25f},
        {"CINDER", // burnt fragments and crackle
         {{"distortion", 1.6f},
          {"glitch", 1.3f},
          {"bitcrush", 1.1f},
          {"stutter", 1.0f},
          {"chop", 0.6f},
          {"skew", 0.5f},
          {"chorus", -0.8f},
          {"reverb", -0.5f},
          {"autopan", -0.5f}},
         {{"distortion", "DRIVE", 0.8f}, {"glitch", "PROB", 0.5f}, {"bitcrush", "JITTER", 0.4f}},
         {{"distortion", "MODE", {1, 2}, 1.0f}},
         0.95f},
    };
    return words;
}

const std::vector<Style>& styles() {
    // The loops in factoryText visit source, then style, then colour, and earlier presets claim
    // seeds and type sequences first, so reordering any of these lists changes the output.
    static const std::vector<Style> list = {
        {"WRECK", "destroy", 0.47f, 0.98f, 2, 3, {kCategoryDrive, kCategoryLofi}},
        {"DRIFT", "drift", 0.25f, 0.64f, 4, 4, {}},
        {"MICRO", "micro", 0.07f, 0.35f, 1, 1, {}},
        {"CHOP", "rhythmic", 0.37f, 0.81f, 3, 3, {kCategoryGate}},
        {"SPACE", "space", 0.20f, 0.60f, 2, 3, {kCategoryTime, kCategorySpace}},
    };
    return list;
}

// The few names that break their style's usual slot count.
const std::set<std::string>& fourSlotChops() {
    // These must equal the names build forms, SOURCE STYLE COLOUR with single spaces.
    static const std::set<std::string> names = {"DRUMS CHOP NEON", "DRUMS CHOP CINDER", "SYNTH CHOP CHROME"};
    return names;
}
const std::set<std::string>& threeSlotDrifts() {
    // These drift presets keep the generator's three slots without the added colour module.
    static const std::set<std::string> names = {"GUITAR DRIFT VAPOR", "SYNTH DRIFT FROST"};
    return names;
}

int32_t moduleByKey(const char* key) {
    // A linear search by key; an unknown key stops the run with exit code 2 instead of writing a
    // wrong set.
    for (const ModuleDescriptor& m : moduleCatalogue())
        if (std::strcmp(m.key, key) == 0) return m.type;
    std::fprintf(stderr, "unknown module key %s\n", key);
    std::exit(2);
}

int32_t characterByKey(const char* key) {
    const auto id = parseCharacter(key);
    if (!id) {
        std::fprintf(stderr, "unknown character %s\n", key);
        std::exit(2);
    }
    return *id;
}

// Gives -1 for an unknown type or a name the module lacks, so leans and picks naming another
// module's parameters are skipped.
int paramIndex(int32_t type, const char* name) {
    const ModuleDescriptor* m = findModule(type);
    if (!m) return -1;
    for (int i = 0; i < m->paramCount; ++i)
        if (std::strcmp(m->params[i].name, name) == 0) return i;
    return -1;
}

float moduleAffinity(const Word& w, int32_t type) {
    float sum = 0.0f;
    // Every entry for the type is added, so a word listing a module twice counts it twice.
    for (const Affinity& a : w.modules)
        if (moduleByKey(a.module) == type) sum += a.weight;
    return sum;
}

float settingsFit(const Word& w, const Slot& slot) {
    float sum = 0.0f;
    for (const Lean& l : w.leans) {
        // A lean tied to another module is skipped; a nullptr lean applies to any module that has
        // the parameter name, e.g. TONE.
        if (l.module && moduleByKey(l.module) != slot.type) continue;
        const int p = paramIndex(slot.type, l.param);
        // Centred on 0.5, so a middle value adds nothing and the sign of the weight picks the
        // direction.
        if (p >= 0) sum += l.weight * (slot.values[p] - 0.5f);
    }
    for (const Pick& k : w.picks) {
        if (moduleByKey(k.module) != slot.type) continue;
        const int p = paramIndex(slot.type, k.param);
        if (p < 0) continue;
        // The normalized value is turned into the parameter's plain value and rounded to the
        // nearest step.
        const int step = static_cast<int>(toPlain(paramDescriptor(slot.type, p), slot.values[p]) + 0.5f);
        for (int s : k.steps)
            if (s == step) sum += k.weight;
    }
    return sum;
}

float slotFit(const Word& source, const Word& colour, const Slot& slot) {
    // The colour counts in full, the source at 0.8 for modules and 0.6 for settings, so the colour
    // leads the choice.
    return moduleAffinity(colour, slot.type) + 0.8f * moduleAffinity(source, slot.type) +
           settingsFit(colour, slot) + 0.6f * settingsFit(source, slot);
}

uint32_t nameHash(const std::string& name) {
    uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return h == 0 ? 1u : h;
}

std::string typeSequence(const Chain& chain) {
    std::string s;
    // Types joined with trailing commas, e.g. types 2, 5, 6 give "2,5,6,"; used only as a set key
    // for repeat checks.
    for (int i = 0; i < chain.count; ++i)
        s += std::to_string(chain.slots[i].type) + ",";
    return s;
}

// Chaos as the text will hold it (three decimals), so seed, chaos and slots stay consistent
// after a round trip through the file.
float chaosFor(const Style& style, const Word& source, const Word& colour, uint32_t hash) {
    // The two intensities blended, plus a per-name offset in [-0.06, 0.06) from the hash, then
    // clamped to 0..1.
    float k = 0.75f * colour.intensity + 0.25f * source.intensity;
    k += (static_cast<float>(hash % 1000u) / 1000.0f - 0.5f) * 0.12f;
    k = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
    // e.g. WRECK (0.47 to 0.98) with k = 0.5 gives raw 0.725.
    const float raw = style.chaosLow + (style.chaosHigh - style.chaosLow) * k;
    const int thousandths = static_cast<int>(std::lround(raw * 1000.0f));
    char text[32];
    // Printing three decimals and reading them back with strtof gives exactly the float the file
    // holds; the "0.%03d" form fits because every style's chaos lies below 1.
    std::snprintf(text, sizeof text, "0.%03d", thousandths);
    return std::strtof(text, nullptr);
}

// A module of the given type with values the generator drew at this chaos: the generator is
// run for characters that can pick the module until enough chains holding it turn up, and
// the draw that best fits the words wins.
Slot drawModule(int32_t type, float chaos, uint32_t seed, const Word& source, const Word& colour,
                const std::vector<Lean>& extraLeans) {
    Word leaning = colour;
    // The extra leans are added to the colour's own, not put in their place.
    leaning.leans.insert(leaning.leans.end(), extraLeans.begin(), extraLeans.end());
    Slot best{};
    float bestScore = -1e9f;
    int found = 0;
    uint32_t s = seed;
    // Stops after 48 matching slots or 20000 seeds; each seed is run for every eligible character,
    // so one seed can give several draws.
    for (int attempt = 0; attempt < 20000 && found < 48; ++attempt) {
        s = xorshift32(s);
        for (int32_t c = 0; c < kCharacterCount; ++c) {
            const CharacterProfile profile = characterProfile(c);
            const int category = moduleCategory(type);
            // A character is skipped when it is drift, or when it excludes the module's category
            // or gives it no weight.
            if (profile.isDrift || profile.excluded[category] || profile.weights[category] <= 0.0f) continue;
            Chain chain{};
            generateChain(chain, s, chaos, profile);
            for (int i = 0; i < chain.count; ++i) {
                if (chain.slots[i].type != type) continue;
                const float score =
                    settingsFit(leaning, chain.slots[i]) + 0.6f * settingsFit(source, chain.slots[i]);
                if (score > bestScore) {
                    bestScore = score;
                    best = chain.slots[i];
                }
                // found counts every matching slot, also those that did not beat the best.
                ++found;
            }
        }
    }
    if (found == 0) {
        std::fprintf(stderr, "the generator never drew module %d\n", type);
        std::exit(2);
    }
    return best;
}

// Drift chains run modulation, time, then reverb; the colour's module goes where the
// generator's category order would put it.
void insertByCategory(Chain& chain, const Slot& slot) {
    // The slot goes before the first slot of a higher category, after any of its own category, or
    // at the end; e.g. categories 1, 2, 4 with a new 3 give 1, 2, 3, 4.
    int at = chain.count;
    for (int i = 0; i < chain.count; ++i) {
        if (moduleCategory(chain.slots[i].type) > moduleCategory(slot.type)) {
            at = i;
            break;
        }
    }
    // Shifting from the back moves each slot before it is overwritten; the chain needs a free
    // slot, and drift chains arrive with three.
    for (int i = chain.count; i > at; --i)
        chain.slots[i] = chain.slots[i - 1];
    chain.slots[at] = slot;
    ++chain.count;
}

bool hasSignature(const Style& style, const Chain& chain) {
    // One slot in any listed category is enough.
    if (style.signature.empty()) return true;
    for (int i = 0; i < chain.count; ++i)
        for (int c : style.signature)
            if (moduleCategory(chain.slots[i].type) == c) return true;
    return false;
}

// build treats seed 0 as no chain found yet.
struct Chosen {
    uint32_t seed = 0;
    Chain chain{};
};

// Builds the named presets one at a time and keeps, across calls, the seeds, type sequences and
// drift extras earlier presets took, so the order of build calls shapes every result.
class FactoryBuilder {
  public:
    Preset build(const Style& style, const Word& source, const Word& colour) {
        const std::string name = std::string(source.word) + " " + style.word + " " + colour.word;
        const uint32_t hash = nameHash(name);
        // Chaos is fixed per name before the search, so every candidate is generated at the value
        // the file will hold.
        const float chaos = chaosFor(style, source, colour, hash);
        const CharacterProfile profile = characterProfile(characterByKey(style.character));

        int minSlots = style.minSlots;
        int maxSlots = style.maxSlots;
        // For the three listed CHOP names the style's three slots become four.
        if (fourSlotChops().count(name)) minSlots = maxSlots = 4;
        const bool drift = profile.isDrift;
        const bool addColourModule = drift && !threeSlotDrifts().count(name);
        // Drift searches for three-slot chains; addColourModule then brings all but the two listed
        // names to four.
        if (drift) minSlots = maxSlots = 3; // before the colour's module is added

        Chosen best;
        float bestScore = -1e9f;
        uint32_t s = hash;
        // 4000 seeds from a xorshift32 sequence started at the name's hash, so a name always tries
        // the same seeds.
        for (int attempt = 0; attempt < 4000; ++attempt) {
            s = xorshift32(s);
            // Seeds of earlier presets and of the angel presets are never reused.
            if (usedSeeds.count(s)) continue;
            Chain chain{};
            generateChain(chain, s, chaos, profile);
            // Chains of the wrong length or without a slot in the style's signature categories are
            // not scored.
            if (chain.count < minSlots || chain.count > maxSlots || !hasSignature(style, chain)) continue;
            float fit = 0.0f;
            for (int i = 0; i < chain.count; ++i)
                fit += slotFit(source, colour, chain.slots[i]);
            // Averaged per slot, so a longer chain is not preferred merely for having more slots.
            fit /= static_cast<float>(chain.count);
            // Hotter colours fill more slots where the style allows a choice.
            if (minSlots < maxSlots)
                fit += (colour.intensity - 0.5f) * 0.8f * static_cast<float>(chain.count - minSlots);
            // Sounds of one style should not repeat themselves.
            const std::string sequence = typeSequence(chain);
            if (!drift) {
                // Each earlier use of the same type sequence costs 1.5, counted once within the
                // style and once within the style with this source; drift chains are exempt.
                fit -= 1.5f * static_cast<float>(sequencesUsed[style.word].count(sequence));
                fit -= 1.5f * static_cast<float>(
                                  sequencesUsed[std::string(style.word) + source.word].count(sequence));
            }
            // Strict greater-than keeps the earliest seed on a tie.
            if (fit > bestScore) {
                bestScore = fit;
                best = {s, chain};
            }
        }
        if (best.seed == 0) {
            std::fprintf(stderr, "no chain fits %s\n", name.c_str());
            std::exit(2);
        }
        // Only the winner is recorded, which steers later names away from it.
        usedSeeds.insert(best.seed);
        sequencesUsed[style.word].insert(typeSequence(best.chain));
        sequencesUsed[std::string(style.word) + source.word].insert(typeSequence(best.chain));

        // The added slot comes from drawModule, not from best.seed, so it exists only in the
        // preset's stored slot values.
        if (addColourModule) addDriftColour(best.chain, source, colour, chaos, hash, name);

        Preset p;
        p.name = name;
        p.character = characterByKey(style.character);
        p.seed = best.seed;
        p.chaos = chaos;
        p.mix = 1.0f;
        // Slots past count stay zero, which appendPresetBlock leaves out of the text.
        for (int i = 0; i < best.chain.count; ++i) {
            p.slots[i].type = static_cast<float>(best.chain.slots[i].type);
            for (int v = 0; v < kSlotValues; ++v)
                p.slots[i].values[v] = best.chain.slots[i].values[v];
        }
        return p;
    }

    // Keeps build from choosing a seed already given to another preset.
    void reserveSeed(uint32_t seed) { usedSeeds.insert(seed); }

  private:
    void addDriftColour(Chain& chain, const Word& source, const Word& colour, float chaos, uint32_t hash,
                        const std::string& name) {
        int32_t bestType = 0;
        float bestScore = -1e9f;
        // Picks the best-scoring type the chain does not hold yet; reverb and delay are never
        // added, and on a tie the earlier catalogue entry stays.
        for (const ModuleDescriptor& m : moduleCatalogue()) {
            bool present = false;
            for (int i = 0; i < chain.count; ++i)
                present = present || chain.slots[i].type == m.type;
            if (present || m.type == kModuleReverb || m.type == kModuleDelay) continue;
            float score = moduleAffinity(colour, m.type) + 0.8f * moduleAffinity(source, m.type);
            // Every drift sound of one source gets a different fourth colour where it can.
            score -= 1.2f * static_cast<float>(driftExtrasUsed[source.word].count(m.type));
            if (score > bestScore) {
                bestScore = score;
                bestType = m.type;
            }
        }
        driftExtrasUsed[source.word].insert(bestType);
        // Drift sounds stay gentle: the added module sits back in the mix and moves slowly.
        const std::vector<Lean> gentle = {{nullptr, "MIX", -0.8f},
                                          {nullptr, "RATE", -0.5f},
                                          {nullptr, "DRIVE", -0.8f},
                                          {nullptr, "FB", -0.3f}};
        insertByCategory(chain,
                         drawModule(bestType, chaos, xorshift32(hash ^ 0x5bd1e995u), source, colour, gentle));
        // insertByCategory always adds one slot, so this stops the run when the chain did not
        // arrive with three.
        if (chain.count != 4) {
            std::fprintf(stderr, "%s: drift chain did not grow to four slots\n", name.c_str());
            std::exit(2);
        }
    }

    // All three live as long as the builder, and factoryText uses one builder for the whole set.
    std::set<uint32_t> usedSeeds;
    // Keyed by style word, and by style word plus source word; the values are typeSequence
    // strings.
    std::map<std::string, std::set<std::string>> sequencesUsed;
    // Keyed by source word: the fourth module types already given to that source's drift presets.
    std::map<std::string, std::set<int32_t>> driftExtrasUsed;
};

// A hand-set drift preset: its first slot and its reverb; the delay between them is shared by all
// of them.
struct Angel {
    const char* name;
    PresetSlot first;
    PresetSlot reverb;
};

std::vector<Preset> angelPresets() {
    // Values not listed in the braces are zero, e.g. chorus sets four of its eight.
    const PresetSlot chorus = {5.0f, {0.14f, 0.32f, 0.23f, 0.8f}};
    const PresetSlot autopan = {14.0f, {0.12f, 0.23f, 0.0f}};
    const PresetSlot delay = {3.0f, {0.59f, 0.32f, 0.54f, 0.2f, 0.76f}};
    const Angel angels[] = {
        {"ANGEL LUCENT CLOUD", chorus, {6.0f, {0.76f, 0.48f, 0.9f, 0.51f, 0.18f, 0.82f, 0.18f, 0.34f}}},
        {"ANGEL REVERSE BLOOM", autopan, {6.0f, {0.72f, 0.43f, 0.84f, 0.53f, 0.18f, 0.35f, 0.84f, 0.14f}}},
        {"ANGEL OCTAVE HALO", chorus, {6.0f, {0.82f, 0.36f, 0.94f, 0.52f, 0.21f, 0.48f, 0.12f, 0.82f}}},
        {"ANGEL VELVET AIR", chorus, {6.0f, {0.68f, 0.62f, 0.82f, 0.44f, 0.15f, 0.58f, 0.3f, 0.12f}}},
        {"ANGEL SLOW ORBIT", autopan, {6.0f, {0.79f, 0.5f, 0.95f, 0.5f, 0.23f, 0.68f, 0.5f, 0.38f}}},
        {"ANGEL GLASS GARDEN", chorus, {6.0f, {0.66f, 0.3f, 0.92f, 0.48f, 0.12f, 0.76f, 0.24f, 0.66f}}},
    };
    std::vector<Preset> list;
    // Consecutive seeds from a fixed start; factoryText reserves them before the named presets are
    // built so none is used twice.
    uint32_t seed = 0xA61F1000u;
    for (const Angel& a : angels) {
        Preset p;
        p.name = a.name;
        p.character = characterByKey("drift");
        p.seed = seed++;
        p.chaos = 0.5f;
        p.mix = 1.0f;
        // Slots 0..2 hold the first module, the delay and the reverb; the rest stay empty.
        p.slots[0] = a.first;
        p.slots[1] = delay;
        p.slots[2] = a.reverb;
        list.push_back(p);
    }
    return list;
}

std::string factoryText() {
    // The angels are made first only to reserve their seeds; they are written last.
    const std::vector<Preset> angels = angelPresets();
    FactoryBuilder builder;
    for (const Preset& p : angels)
        builder.reserveSeed(p.seed);

    std::string text = "# Tovik Dicewright factory presets.\n"
                       "# SOURCE STYLE COLOUR: the style is the character the chain was generated with\n"
                       "# (WRECK destroy, DRIFT drift, MICRO micro, CHOP rhythmic, SPACE space).\n"
                       "# Written by scripts/make-factory-presets.sh; edit the generator, not this file.\n";
    // Source, then style, then colour: the order of the blocks in the file and of the builder's
    // bookkeeping.
    for (const Word& source : sources())
        for (const Style& style : styles())
            for (const Word& colour : colours())
                appendPresetBlock(text, builder.build(style, source, colour));
    text += "\n# Angel drift: chorus or auto pan, one shared delay, a hand-set reverb with cloud, reverse "
            "and shimmer.\n";
    for (const Preset& p : angels)
        appendPresetBlock(text, p);
    return text;
}

} // namespace
} // namespace tovik

int main(int argc, char** argv) {
    const std::string text = tovik::factoryText();
    // Without a path argument the text goes to standard output.
    if (argc < 2) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    // Binary mode, so the file gets the same bytes as standard output would.
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    // Success needs a full write and a clean close, else exit code 1; errors in the tables end the
    // run earlier with code 2.
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
