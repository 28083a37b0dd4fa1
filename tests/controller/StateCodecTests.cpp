// The state and chain message codecs on their own, over memory: what a plug-in format without
// host streams (a block of bytes handed over whole) gets. This binary links the session layer
// only, so nothing here can lean on a VST 3 type.

#include "model/Catalogue.h"
#include "session/ChainMessage.h"
#include "session/StateCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace tovik {
namespace {

// Reads a golden file whole from TOVIK_GOLDEN_DIR. A missing file gives an empty vector, which the
// size check or the reader's refusal then fails.
std::vector<uint8_t> goldenFile(const char* name) {
    std::ifstream in(std::string(TOVIK_GOLDEN_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A growable sink, as a format that collects the state into one block uses.
class VectorSink final : public ByteSink {
  public:
    // Never refuses, so a write failure in these tests can only come from the codec; size is the
    // count of bytes to append.
    bool write(const void* data, int32_t size) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
        return true;
    }
    std::vector<uint8_t> out;
};

// Turns the controller reader's stored sound back into a SoundSection for writing. Chaos and mix
// are held as raw bit patterns, so the bits read, NaN included, go back out as they were; the
// byte-for-byte comparison depends on this.
SoundSection fromStoredSound(const StoredSound& stored) {
    SoundSection sound;
    sound.seed = stored.seed;
    sound.chaos = floatFromBits(stored.chaosBits);
    sound.mix = floatFromBits(stored.mixBits);
    sound.bypass = stored.bypass != 0;
    sound.chain = stored.chain;
    sound.character = stored.character;
    sound.lockMask = stored.locks;
    sound.muteMask = stored.mutes;
    return sound;
}

TEST(StateCodec, GoldenStatesReadAndWriteBackByteForByteOverMemory) {
    const std::vector<uint8_t> processor = goldenFile("processor-state.bin");
    // soundSectionBytes(0) is the length of a section with an empty chain, the least a processor
    // state can be.
    ASSERT_GE(processor.size(), soundSectionBytes(0));
    MemorySource source(processor.data(), processor.size());
    ProcessorStateRead read;
    ASSERT_TRUE(readProcessorState(source, read));
    EXPECT_TRUE(read.chainValid && read.characterRead && read.lockMaskRead && read.muteMaskRead);
    VectorSink sink;
    ASSERT_TRUE(writeProcessorState(sink, soundSectionOf(read), read.extras));
    EXPECT_EQ(sink.out, processor);

    const std::vector<uint8_t> controller = goldenFile("controller-state.bin");
    MemorySource controllerSource(controller.data(), controller.size());
    ControllerStateRead state;
    ASSERT_TRUE(readControllerState(controllerSource, state));
    ASSERT_TRUE(state.sound.chainRead && state.sound.characterRead && state.historyRead);
    // The golden controller state carries a full history of kHistoryLimit entries, so the round
    // trip covers the largest history section.
    EXPECT_EQ(state.history.entries.size(), static_cast<size_t>(kHistoryLimit));
    VectorSink controllerSink;
    // The state is rebuilt from the fields read rather than copied, so equal bytes show that
    // reader and writer agree on every field.
    writeControllerState(controllerSink, fromStoredSound(state.sound), state.history.currentId,
                         state.history.nextId, state.history.evolveAmount, state.history.entries,
                         state.extras);
    EXPECT_EQ(controllerSink.out, controller);
}

// What each reader takes from the sound section and how far it reads, for the defects old and
// damaged projects have.
TEST(StateCodec, EachSideKeepsItsOwnReadingOfADamagedSection) {
    SoundSection sound;
    sound.seed = 77;
    sound.chaos = 0.25f;
    sound.mix = 0.75f;
    sound.chain.count = 2;
    sound.chain.slots[0].type = 3;
    sound.chain.slots[1].type = 9;
    sound.character = 2;
    sound.lockMask = 5;
    sound.muteMask = 1;
    uint8_t bytes[kLargestSoundSection];
    const size_t size = encodeSoundSection(sound, bytes);
    ASSERT_EQ(size, soundSectionBytes(2));

    struct Case {
        const char* what;
        size_t length;       // bytes handed over
        int damagedType;     // -1: none, else the slot whose type reads 99
        bool processorTakes; // readProcessorState's answer
        bool processorChain; // its chainValid
        bool processorCharacter;
        bool controllerTakes; // readControllerState's answer
        bool controllerChain; // its chainRead
        bool controllerCharacter;
    };
    // Offsets follow the layout: a 24-byte header, the slot count at 24, 36-byte slots from 28,
    // then 12 bytes of character, lock mask and mute mask. So 28 + 36 + 10 ends inside slot 1, and
    // size - 12 drops just the trailing fields. The two readers differ: a 10-byte stream is
    // refused by the processor's reader but taken by the controller's, and a bad module type costs
    // the controller the character as well as the chain.
    const Case cases[] = {
        {"whole", size, -1, true, true, true, true, true, true},
        {"header only (an empty stream after it)", 24, -1, true, false, false, true, false, false},
        {"seed cut short", 10, -1, false, false, false, true, false, false},
        {"magic cut short", 3, -1, false, false, false, false, false, false},
        {"chain cut in its second slot", 28 + 36 + 10, -1, true, false, false, true, false, false},
        {"older stream without the trailing fields", soundSectionBytes(2) - 12, -1, true, true, false, true,
         true, false},
        {"a module type out of range", size, 1, true, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t damaged[kLargestSoundSection];
        // Each case damages a fresh copy, so nothing carries over into the next case.
        std::memcpy(damaged, bytes, size);
        // Overwrites the type word at the start of the chosen slot, 28 + 36 × slot index; for slot
        // 1 that is offset 64.
        if (c.damagedType >= 0) putWord(damaged + 28 + 36 * c.damagedType, 99);

        MemorySource forProcessor(damaged, c.length);
        ProcessorStateRead processor;
        EXPECT_EQ(readProcessorState(forProcessor, processor), c.processorTakes);
        if (c.processorTakes) {
            EXPECT_EQ(processor.chainValid, c.processorChain);
            EXPECT_EQ(processor.characterRead, c.processorCharacter);
        }
        MemorySource forController(damaged, c.length);
        ControllerStateRead controller;
        EXPECT_EQ(readControllerState(forController, controller), c.controllerTakes);
        if (c.controllerTakes) {
            EXPECT_EQ(controller.sound.chainRead, c.controllerChain);
            EXPECT_EQ(controller.sound.characterRead, c.controllerCharacter);
        }
    }
}

// The processor's reader turns a NaN chaos into 0.5 and an infinite mix into 1.0. Both readers
// keep slot values between 0 and 1, so NaN reads as 0 and 3.0 as 1. Only the controller's reader
// keeps chaos as the raw bits it found.
TEST(StateCodec, NotANumberReadsAsEachSideTakesIt) {
    SoundSection sound;
    sound.chaos = std::numeric_limits<float>::quiet_NaN();
    sound.mix = std::numeric_limits<float>::infinity();
    sound.chain.count = 1;
    sound.chain.slots[0].type = 4;
    sound.chain.slots[0].values[0] = std::numeric_limits<float>::quiet_NaN();
    sound.chain.slots[0].values[1] = 3.0f;
    uint8_t bytes[kLargestSoundSection];
    const size_t size = encodeSoundSection(sound, bytes);

    MemorySource forProcessor(bytes, size);
    ProcessorStateRead processor;
    ASSERT_TRUE(readProcessorState(forProcessor, processor));
    EXPECT_EQ(processor.chaos, 0.5f) << "the processor falls back to the default";
    EXPECT_EQ(processor.mix, 1.0f);
    EXPECT_EQ(processor.chain.slots[0].values[0], 0.0f);
    EXPECT_EQ(processor.chain.slots[0].values[1], 1.0f);

    MemorySource forController(bytes, size);
    ControllerStateRead controller;
    ASSERT_TRUE(readControllerState(forController, controller));
    EXPECT_TRUE(std::isnan(floatFromBits(controller.sound.chaosBits))) << "the controller limits it itself";
    EXPECT_EQ(controller.sound.chain.slots[0].values[0], 0.0f);
    EXPECT_EQ(controller.sound.chain.slots[0].values[1], 1.0f);
}

// Each settings entry here is 12 bytes: a four-byte tag, a length of 4 and the value. Sync and
// program together therefore add 24.
TEST(StateCodec, SettingsEntriesAfterTheSection) {
    ExtraSettings settings;
    settings.sync = true;
    settings.program = 7;
    VectorSink sink;
    ASSERT_TRUE(writeProcessorState(sink, SoundSection{}, settings));
    ASSERT_EQ(sink.out.size(), soundSectionBytes(0) + 24);
    // An entry this build does not know, then a cut one.
    const uint8_t unknown[] = {'Z', 'Z', 'Z', 'Z', 2, 0, 0, 0, 9, 9, 'L', 'E', 'V', 'L', 4, 0, 0, 0, 1};
    // The unknown entry states a length of 2 and is stepped over by it, 10 bytes in all. The LEVL
    // entry after it states 4 but has only 1 byte left.
    sink.out.insert(sink.out.end(), std::begin(unknown), std::end(unknown));

    MemorySource source(sink.out.data(), sink.out.size());
    ProcessorStateRead read;
    ASSERT_TRUE(readProcessorState(source, read));
    EXPECT_TRUE(read.extras.sync);
    EXPECT_FALSE(read.extras.level) << "a cut entry is not taken";
    EXPECT_EQ(read.extras.program, 7);
    // extraEntriesWhole fails over the whole tail because of the cut entry. It passes over the
    // first 34 bytes: the two written entries and the skipped one.
    EXPECT_FALSE(
        extraEntriesWhole(sink.out.data() + soundSectionBytes(0), sink.out.size() - soundSectionBytes(0)));
    EXPECT_TRUE(extraEntriesWhole(sink.out.data() + soundSectionBytes(0), 24 + 10));
}

// parseSeedText reads leading decimal digits and stops at the first non-digit, so 12ab gives 12.
// It gives 0 when the first unit is not a digit or the value passes 4294967295, and it accepts
// leading zeros. Text written by seedText parses back to the same seed.
TEST(ChainMessageCodec, SeedText) {
    struct Case {
        std::u16string text;
        uint32_t seed;
    };
    const Case cases[] = {
        {u"0", 0},          {u"1", 1},      {u"4294967295", 4294967295u},
        {u"4294967296", 0}, {u"12ab", 12},  {u"x12", 0},
        {u"", 0},           {u"00042", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSeedText(c.text.c_str(), kSeedTextReadUnits - 1), c.seed)
            << std::string(c.text.begin(), c.text.end());
    for (uint32_t seed : {1u, 90210u, 4294967295u}) {
        char16_t text[kSeedTextUnits];
        seedText(seed, text);
        EXPECT_EQ(parseSeedText(text, kSeedTextUnits), seed);
    }
}

// decodeChainPayload takes only a non-null block of exactly kChainPayloadBytes. For a sent count
// of 9 the count comes back as kMaxSlots. Module type 40 becomes kModuleNone, and that slot's NaN
// value reads 0. A known type keeps its values as sent.
TEST(ChainMessageCodec, ChainPayloadIsOneWholeChainKeptToWhatPlays) {
    Chain sent{};
    sent.count = 9;
    sent.slots[0].type = 40;
    sent.slots[0].values[0] = std::numeric_limits<float>::quiet_NaN();
    sent.slots[1].type = 5;
    sent.slots[1].values[2] = 0.5f;
    Chain received{};
    EXPECT_FALSE(decodeChainPayload(nullptr, kChainPayloadBytes, received));
    EXPECT_FALSE(decodeChainPayload(&sent, kChainPayloadBytes - 1, received));
    ASSERT_TRUE(decodeChainPayload(&sent, kChainPayloadBytes, received));
    EXPECT_EQ(received.count, kMaxSlots);
    EXPECT_EQ(received.slots[0].type, kModuleNone);
    EXPECT_EQ(received.slots[0].values[0], 0.0f);
    EXPECT_EQ(received.slots[1].type, 5);
    EXPECT_EQ(received.slots[1].values[2], 0.5f);
}

// With default settings nothing is appended. MORPH adds one 12-byte entry. The target adds 8 bytes
// of tag and length, 16 of seed, character, chaos and slot count, and 36 per slot: 12 + 8 + 16 + 2
// × 36 = 108 bytes here.
TEST(StateCodec, MorphAndItsTargetAreEntriesOnlyOnceInUse) {
    // Nothing by default: a sound that never used MORPH saves the bytes it always did.
    VectorSink plain;
    ASSERT_TRUE(writeProcessorState(plain, SoundSection{}, ExtraSettings{}));
    EXPECT_EQ(plain.out.size(), soundSectionBytes(0));

    ExtraSettings settings;
    settings.morph = 0.25f;
    settings.target.present = true;
    settings.target.seed = 0xC0FFEE;
    settings.target.character = 3;
    settings.target.chaos = 0.75f;
    settings.target.chain.count = 2;
    settings.target.chain.slots[0] = Slot{kModuleDelay, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0, 0, 0}};
    settings.target.chain.slots[1] = Slot{kModuleReverb, {1, 0, 1, 0, 1, 0, 0, 0}};
    VectorSink sink;
    ASSERT_TRUE(writeProcessorState(sink, SoundSection{}, settings));
    ASSERT_EQ(sink.out.size(), soundSectionBytes(0) + 12 + 8 + 16 + 2 * 36);
    MemorySource source(sink.out.data(), sink.out.size());
    ProcessorStateRead read;
    ASSERT_TRUE(readProcessorState(source, read));
    // Comparing the whole ExtraSettings shows that every target field, down to the slot values,
    // comes back.
    EXPECT_TRUE(read.extras == settings);
}

// Each case appends a target entry built word by word, then a 12-byte level entry. The level entry
// must be read in every case, so the reader has to step over a rejected target by its stated
// length.
TEST(StateCodec, ADamagedTargetIsDroppedAndWhatFollowsStillReads) {
    struct Case {
        const char* what;
        uint32_t length; // the entry's stated length
        uint32_t count;  // the slot count inside it
        uint32_t type;   // the first slot's module type
        bool taken;
    };
    const Case cases[] = {
        {"whole", 16 + 36, 1, kModuleChop, true},
        {"a count beyond six slots", 16 + 36, 7, kModuleChop, false},
        {"a length that disagrees with the count", 16 + 36, 2, kModuleChop, false},
        {"too short for its fields", 12, 0, kModuleChop, false},
        {"a module type past the catalogue plays an empty slot", 16 + 36, 1, 99, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorSink sink;
        ASSERT_TRUE(writeProcessorState(sink, SoundSection{}, ExtraSettings{}));
        std::vector<uint32_t> words = {kExtraTargetTag, c.length, 77, 1, floatBits(0.5f), c.count, c.type};
        for (int k = 0; k < kSlotValues; ++k)
            words.push_back(floatBits(0.5f));
        // Keeps two words of tag and length, then length / 4 payload words. For 16 + 36 that is
        // seed, character, chaos, count, type and eight values (13 words); for 12 the entry ends
        // after chaos.
        words.resize(2 + c.length / 4, 0);
        words.insert(words.end(), {kExtraLevelTag, 4, 1});
        // Each word goes out low byte first, the order the reader takes words in.
        for (uint32_t w : words)
            for (int b = 0; b < 4; ++b)
                sink.out.push_back(static_cast<uint8_t>(w >> (8 * b)));
        MemorySource source(sink.out.data(), sink.out.size());
        ProcessorStateRead read;
        ASSERT_TRUE(readProcessorState(source, read));
        EXPECT_EQ(read.extras.target.present, c.taken);
        if (c.taken) {
            EXPECT_EQ(read.extras.target.seed, 77u);
            // Types above 17 are expected to read as 0, an empty slot, while the entry itself is
            // still taken.
            EXPECT_EQ(read.extras.target.chain.slots[0].type,
                      c.type <= 17 ? static_cast<int32_t>(c.type) : 0);
        }
        EXPECT_TRUE(read.extras.level) << "the entry after the target";
    }
}

} // namespace
} // namespace tovik
