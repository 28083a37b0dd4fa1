/*
 * Tests for the preset text format. parsePresetText is run over a table of edge cases, checked
 * against its preset cap and checked against a comma-decimal locale. sanitizeText is tested on its
 * own, and formatPresetText against an exact block and its field rules. A seeded random list is
 * written and read back. Expected presets are given as PresetExpectation values whose defaults
 * equal those of a fresh block. expectPreset compares every field and every slot value, treating
 * any slot or value not listed as zero.
 */
#include "presets/PresetText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace tovik {
namespace {

// index selects the slot. type is compared exactly, values within float tolerance.
struct SlotExpectation {
    int index;
    float type;
    std::vector<float> values; // leading values; the rest must be 0
};

// These defaults match the "defaults of a new block" case: character 0, empty instrument, seed 0,
// chaos 0.5 and mix 1.
struct PresetExpectation {
    std::string name;
    int32_t character = 0;
    std::string instrument;
    uint32_t seed = 0;
    float chaos = 0.5f;
    float mix = 1.0f;
    std::vector<SlotExpectation> slots; // every slot not listed must be all zero
};

struct ReaderCase {
    const char* what;
    std::string text;
    std::vector<PresetExpectation> expected;
};

// For each slot index the last listed expectation wins. An unlisted slot must have type 0 and all
// values 0. Type uses exact EXPECT_EQ, while values use EXPECT_FLOAT_EQ.
void expectPreset(const Preset& actual, const PresetExpectation& e) {
    EXPECT_EQ(actual.name, e.name);
    EXPECT_EQ(actual.character, e.character);
    EXPECT_EQ(actual.instrument, e.instrument);
    EXPECT_EQ(actual.seed, e.seed);
    EXPECT_FLOAT_EQ(actual.chaos, e.chaos);
    EXPECT_FLOAT_EQ(actual.mix, e.mix);
    for (int i = 0; i < kMaxSlots; ++i) {
        const SlotExpectation* want = nullptr;
        for (const auto& s : e.slots)
            if (s.index == i) want = &s;
        const PresetSlot& slot = actual.slots[i];
        EXPECT_EQ(slot.type, want ? want->type : 0.0f) << "slot " << i;
        for (int v = 0; v < kSlotValues; ++v) {
            const float expected = want && v < static_cast<int>(want->values.size())
                                       ? want->values[static_cast<std::size_t>(v)]
                                       : 0.0f;
            EXPECT_FLOAT_EQ(slot.values[v], expected) << "slot " << i << " value " << v;
        }
    }
}

PresetExpectation named(std::string name) {
    PresetExpectation e;
    e.name = std::move(name);
    return e;
}

PresetExpectation withSlots(std::string name, std::vector<SlotExpectation> slots) {
    PresetExpectation e = named(std::move(name));
    e.slots = std::move(slots);
    return e;
}

// Each case pairs input text with the presets it should yield. An empty expected list also means
// parsePresetText must return false.
std::vector<ReaderCase> readerCases() {
    std::vector<ReaderCase> cases;
    auto add = [&](const char* what, std::string text, std::vector<PresetExpectation> expected) {
        cases.push_back({what, std::move(text), std::move(expected)});
    };

    add("empty text", "", {});
    add("only comments", "# one\n   # two\n#preset x\n", {});
    add("keyword lines without a preset line", "character space\nseed 12\nslot 0 3 0.5\n", {});
    // Only a space after the word "preset" starts a block; a tab or further letters do not.
    add("preset followed by a tab is no block start", "preset\tname\nseed 5\n", {});
    add("preset glued to a word is no block start", "presets x\npresetx\n", {});

    add("the word preset alone", "preset\n", {named("untitled")});
    add("name cleaned of spaces and =", "preset    a=b   \n", {named("ab")});
    add("name of only = is untitled", "preset ===\n", {named("untitled")});
    // The ten '=' and the middle '=' are dropped before cutting. That leaves 35 'a' and 20 'b',
    // and the first 40 kept characters are 35 'a' and 5 'b'.
    add("name cut to its first 40 kept characters",
        "preset " + std::string(10, '=') + std::string(35, 'a') + "=" + std::string(20, 'b') + "\n",
        {named(std::string(35, 'a') + std::string(5, 'b'))});
    add("defaults of a new block", "preset x", {named("x")});

    {
        // "10" is read as hexadecimal, giving 0x10. "micro" gives character 4, and the tab before
        // the CR is trimmed.
        PresetExpectation e = named("crlf");
        e.seed = 0x10;
        e.character = 4;
        add("CRLF line ends and indentation", "\t  preset crlf \r\n\tseed 10\r\n  character micro\t\r\n",
            {e});
    }
    add("lines before the first block are ignored", "seed 5\nslot 0 3 1\npreset a\n", {named("a")});
    // The length 18 keeps the embedded NUL inside the std::string, so the test shows the parser
    // stops there rather than at the string's end.
    add("text ends at the first NUL", std::string("preset a\0preset b\n", 18), {named("a")});
    add("blocks in text order, last one without line end", "preset one\n\npreset two\n# c\npreset three",
        {named("one"), named("two"), named("three")});

    // Seeds are hexadecimal with an optional 0x or 0X prefix. Reading stops at the first non-hex
    // character, so "12g4" gives 0x12. Too many digits clamp to 0xFFFFFFFF, "-1" also gives
    // 0xFFFFFFFF, and no digits give 0.
    for (const auto& [value, seed] : std::vector<std::pair<std::string, uint32_t>>{{"0x1A", 26u},
                                                                                   {"1a", 26u},
                                                                                   {"0X1a", 26u},
                                                                                   {"346D5E9B", 0x346D5E9Bu},
                                                                                   {"1FFFFFFFF", 0xFFFFFFFFu},
                                                                                   {"FFFFFFFF", 0xFFFFFFFFu},
                                                                                   {"12g4", 0x12u},
                                                                                   {"zz", 0u},
                                                                                   {"0x", 0u},
                                                                                   {"-1", 0xFFFFFFFFu},
                                                                                   {"", 0u}}) {
        PresetExpectation e = named("s");
        e.seed = seed;
        cases.push_back({"seed value", "preset s\nseed " + value + "\n", {e}});
    }

    // Per the table, character names match case-insensitively as a single word or a two-word
    // phrase. Ids are space 1, destroy 2, drift 3 and micro 4. Partial or extended words such as
    // "spa" and "drifty" match nothing.
    for (const auto& [value, id] : std::vector<std::pair<std::string, int32_t>>{{"Spatial Bed", 1},
                                                                                {"SPACE", 1},
                                                                                {"destroy", 2},
                                                                                {"micro shift", 4},
                                                                                {"AMBIENT DRIFT", 3},
                                                                                {"spa", 3},
                                                                                {"drifty", 3},
                                                                                {"", 3}}) {
        // The block starts as drift, so a value that matches nothing must leave 3.
        PresetExpectation e = named("c");
        e.character = id;
        cases.push_back({"character value", "preset c\ncharacter drift\ncharacter " + value + "\n", {e}});
    }

    // A value that cleans to "untitled", whether literal or empty, is stored as an empty
    // instrument. Other values are cleaned and cut to 20 characters, as the alphabet case shows.
    for (const auto& [value, instrument] : std::vector<std::pair<std::string, std::string>>{
             {"untitled", ""},
             {"", ""},
             {"  Bass=Guitar  ", "BassGuitar"},
             {"Untitled", "Untitled"},
             {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"}}) {
        PresetExpectation e = named("i");
        e.instrument = instrument;
        cases.push_back({"instrument value", "preset i\ninstrument " + value + "\n", {e}});
    }

    // Chaos is clamped to 0..1. NaN and non-numbers give 0, trailing text after a number is
    // ignored, and exponents are accepted. A field not named keeps its block default, such as
    // chaos 0.5 when only mix appears.
    for (const auto& [line, chaos, mix] : std::vector<std::tuple<std::string, float, float>>{
             {"chaos 0.25", 0.25f, 1.0f},
             {"chaos 1.5", 1.0f, 1.0f},
             {"chaos -2", 0.0f, 1.0f},
             {"chaos nan", 0.0f, 1.0f},
             {"chaos abc", 0.0f, 1.0f},
             {"chaos 0.75xyz", 0.75f, 1.0f},
             {"chaos 2.5e-1", 0.25f, 1.0f},
             {"mix 0.3", 0.5f, 0.3f},
             {"mixer 0.3", 0.5f, 0.0f}, // a prefix match: the value "er 0.3" holds no number
         }) {
        PresetExpectation e = named("n");
        e.chaos = chaos;
        e.mix = mix;
        cases.push_back({"chaos and mix values", "preset n\n" + line + "\n", {e}});
    }

    // Only indices 0 to 5 are slot lines. Index 6, -1 and "x" are all skipped and leave every slot
    // zero.
    add("slot indices outside 0..5 are ignored", "preset s\nslot 6 3 0.5\nslot -1 3 0.5\nslot x 3\n",
        {named("s")});
    add("only the numbers present are stored", "preset s\nslot 2 7 0.5\n",
        {withSlots("s", {{2, 7.0f, {0.5f}}})});
    // The type is clamped to 0..17, so 25 becomes 17 and -3 becomes 0. Values are clamped to 0..1,
    // so 2.0 becomes 1.0. -0.5 and NaN both become 0, and 0.25 still lands in the third position.
    add("type and values are limited", "preset s\nslot 0 25 2.0\nslot 1 -3 -0.5 nan 0.25\n",
        {withSlots("s", {{0, 17.0f, {1.0f}}, {1, 0.0f, {0.0f, 0.0f, 0.25f}}})});
    add("reading stops at the first text that is not a number", "preset s\nslot 3 5 0.1 0.2 abc 0.4\n",
        {withSlots("s", {{3, 5.0f, {0.1f, 0.2f}}})});
    // After the index, nine numbers are read: one type and eight values. Here ".9" is the tenth
    // number and is dropped.
    add("at most nine numbers", "preset s\nslot 4 1 .1 .2 .3 .4 .5 .6 .7 .8 .9\n",
        {withSlots("s", {{4, 1.0f, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}}})});
    // Reading keeps a fractional type such as 3.4; rounding happens only when writing.
    add("the type is kept as read", "preset s\nslot 5 3.4 1\n", {withSlots("s", {{5, 3.4f, {1.0f}}})});
    // The second line sets only the type, so the three values written earlier stay.
    add("a later line for the same slot changes only what it holds",
        "preset s\nslot 0 3 0.1 0.2 0.3\nslot 0 4\n", {withSlots("s", {{0, 4.0f, {0.1f, 0.2f, 0.3f}}})});
    add("the index may follow the word directly; slots is no slot line",
        "preset s\nslot4 2 0.5\nslots 1 3 0.5\n", {withSlots("s", {{4, 2.0f, {0.5f}}})});

    {
        // 1023 characters form a line; the rest is read as a line of its own.
        PresetExpectation e = named(std::string(40, 'x'));
        e.seed = 5;
        // "preset " is 7 characters, and with 1016 'x' the first line reaches 1023 characters.
        // "seed 5" then starts a new line and applies to the block, whose name is cut to 40 'x'.
        add("an over-long line is split after 1023 characters",
            "preset " + std::string(1016, 'x') + "seed 5\n", {e});
    }
    return cases;
}

TEST(PresetReader, EdgeCases) {
    for (const ReaderCase& c : readerCases()) {
        // Each failure is labelled with the case name and the first 80 characters of its text.
        SCOPED_TRACE(std::string(c.what) + ": \"" + c.text.substr(0, 80) + "\"");
        std::vector<Preset> list;
        const bool added = parsePresetText(c.text, list);
        EXPECT_EQ(added, !c.expected.empty());
        ASSERT_EQ(list.size(), c.expected.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            expectPreset(list[i], c.expected[i]);
    }
}

// With 4097 blocks, only the first 4096 are kept, ending at p4095. A full list makes parsing
// return false and add nothing. With one free place, "last" fills it, "dropped" is discarded, and
// the call still returns true.
TEST(PresetReader, AppendsToTheListAndStopsAt4096) {
    std::string text;
    for (int i = 0; i < kMaxPresets + 1; ++i)
        text += "preset p" + std::to_string(i) + "\n";

    std::vector<Preset> list;
    EXPECT_TRUE(parsePresetText(text, list));
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kMaxPresets));
    EXPECT_EQ(list.back().name, "p4095");

    EXPECT_FALSE(parsePresetText("preset more\n", list));
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kMaxPresets));

    list.resize(kMaxPresets - 1);
    EXPECT_TRUE(parsePresetText("preset last\npreset dropped\n", list));
    EXPECT_EQ(list.back().name, "last");
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kMaxPresets));
}

TEST(PresetReader, NumbersIgnoreTheProcessLocale) {
    // A host may switch the process to a locale whose decimal point is a comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    std::vector<Preset> list;
    parsePresetText("preset l\nchaos 0.25\nslot 0 3 0.5\n", list);
    Preset p;
    p.name = "w";
    p.chaos = 0.25f;
    const std::string written = formatPresetText({p});
    // The locale is restored before any assertion, so a failing check cannot leave the comma
    // locale active for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());

    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].chaos, 0.25f);
    EXPECT_EQ(list[0].slots[0].values[0], 0.5f);
    // The writer must use '.' as the decimal point even while the comma locale is active.
    EXPECT_NE(written.find("chaos 0.250000\n"), std::string::npos);
}

// Covers the cleaning rules: ends are trimmed of space, tab, CR and LF, and CR, LF and '=' are
// dropped anywhere. The result is cut to the limit after dropping, so "a==b==c" with limit 2 gives
// "ab". An empty result becomes "untitled", and reading stops at a NUL.
TEST(SanitizeText, TrimsDropsAndCuts) {
    EXPECT_EQ(sanitizeText(" \t name \t\r\n", 40), "name");
    EXPECT_EQ(sanitizeText("a\rb\nc=d", 40), "abcd");
    EXPECT_EQ(sanitizeText("a==b==c", 2), "ab");
    EXPECT_EQ(sanitizeText(" = \r ", 40), "untitled");
    EXPECT_EQ(sanitizeText("", 40), "untitled");
    EXPECT_EQ(sanitizeText(std::string("ab\0cd", 5), 40), "ab");
}

// The block follows the header and one blank line. The seed is written as eight upper-case hex
// digits, chaos and mix with six decimals, and each slot with all eight values at four decimals.
// Character 0 is written as rhythmic, all-zero slots 2 to 5 get no line, and an empty instrument
// gets no line.
TEST(PresetWriter, WritesTheDocumentedBlock) {
    Preset p;
    p.name = "Tovik 1";
    p.seed = 0x346D5E9B;
    p.chaos = 0.580206f;
    p.slots[0] = {2.0f, {0.3967f, 0.3474f, 0.4984f, 0.7867f, 0.5899f}};
    p.slots[1] = {9.0f, {0.4018f, 0.5135f, 0.2475f, 0.0f, 0.9121f}};

    EXPECT_EQ(formatPresetText({p}), "# Tovik Dicewright presets\n"
                                     "# A chain is reproduced from its seed, so this file stays small.\n"
                                     "# Edit it by hand if you like; it is read back verbatim.\n"
                                     "\n"
                                     "preset Tovik 1\n"
                                     "character rhythmic\n"
                                     "seed 346D5E9B\n"
                                     "chaos 0.580206\n"
                                     "mix 1.000000\n"
                                     "slot 0 2 0.3967 0.3474 0.4984 0.7867 0.5899 0.0000 0.0000 0.0000\n"
                                     "slot 1 9 0.4018 0.5135 0.2475 0.0000 0.9121 0.0000 0.0000 0.0000\n");
}

// Character 7 is written as rhythmic and reads back as 0. Type 16.5 rounds to 17, NaN gives 0 and
// 1e30 clamps to 17. A NaN value still counts as non-empty, is written as "nan" and reads back as
// 0. Slots 0 and 5 stay all zero and get no line.
TEST(PresetWriter, FieldRules) {
    Preset p;
    p.name = "w";
    p.character = 7;            // no such character: written as rhythmic
    p.instrument = "Bass";      // written because it is not empty
    p.seed = 0x1a;              // eight upper-case digits
    p.slots[1].type = 16.5f;    // trunc(16.5 + 0.5)
    p.slots[2].values[7] = NAN; // a NaN makes the slot non-empty
    p.slots[3].type = NAN;      // and a NaN type writes no garbage number
    p.slots[4].type = 1e30f;

    const std::string text = formatPresetText({p});
    EXPECT_NE(text.find("\npreset w\ncharacter rhythmic\ninstrument Bass\nseed 0000001A\n"),
              std::string::npos);
    EXPECT_EQ(text.find("slot 0"), std::string::npos);
    EXPECT_NE(text.find("slot 1 17 0.0000"), std::string::npos);
    EXPECT_NE(text.find("slot 2 0 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 nan\n"),
              std::string::npos);
    EXPECT_NE(text.find("slot 3 0 "), std::string::npos);
    EXPECT_NE(text.find("slot 4 17 "), std::string::npos);
    EXPECT_EQ(text.find("slot 5"), std::string::npos);

    std::vector<Preset> back;
    ASSERT_TRUE(parsePresetText(text, back));
    EXPECT_EQ(back[0].character, 0);
    EXPECT_EQ(back[0].slots[2].values[7], 0.0f); // NaN reads back as 0
}

// xorshift32 from a fixed start gives the same list on every run. unit() takes the top 24 bits
// over 2^24, giving values in [0,1). The tolerances sit just over half a unit of the printed
// precision: 1e-6 for chaos and mix, 1e-4 for slot values. Types are whole numbers 0 to 17, so
// they compare exactly.
TEST(PresetWriter, RoundTripKeepsEverythingToItsPrecision) {
    uint32_t s = 0x1234567u;
    auto next = [&] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };
    auto unit = [&] { return static_cast<float>(next() >> 8) / 16777216.0f; };

    std::vector<Preset> list;
    for (int i = 0; i < 64; ++i) {
        Preset p;
        p.name = "Preset " + std::to_string(i) + (i % 3 == 0 ? " with a longer name" : "");
        p.character = static_cast<int32_t>(next() % 5);
        p.instrument = i % 2 ? "Guitar " + std::to_string(i) : "";
        p.seed = next();
        p.chaos = unit();
        p.mix = unit();
        for (int k = 0; k < kMaxSlots; ++k) {
            if (next() % 3 == 0) continue; // leave some slots all zero
            p.slots[k].type = static_cast<float>(next() % 18);
            for (float& v : p.slots[k].values)
                v = next() % 4 == 0 ? 0.0f : unit();
        }
        list.push_back(p);
    }

    std::vector<Preset> back;
    ASSERT_TRUE(parsePresetText(formatPresetText(list), back));
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].name);
        EXPECT_EQ(back[i].name, list[i].name);
        EXPECT_EQ(back[i].character, list[i].character);
        EXPECT_EQ(back[i].instrument, list[i].instrument);
        EXPECT_EQ(back[i].seed, list[i].seed);
        EXPECT_NEAR(back[i].chaos, list[i].chaos, 5.1e-7);
        EXPECT_NEAR(back[i].mix, list[i].mix, 5.1e-7);
        for (int k = 0; k < kMaxSlots; ++k) {
            EXPECT_EQ(back[i].slots[k].type, list[i].slots[k].type);
            for (int v = 0; v < kSlotValues; ++v)
                EXPECT_NEAR(back[i].slots[k].values[v], list[i].slots[k].values[v], 5.1e-5);
        }
    }
}

} // namespace
} // namespace tovik
