// The processor's saved state and its chain message through the loaded bundle: the byte
// layout, old and damaged streams, exact restores, and the message object itself.

#include "Playing.h"

#include "model/Generator.h"

#include "pluginterfaces/vst/ivstattributes.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::Chain;
using tovik::test::parseState;
using tovik::test::Playing;
using tovik::test::StateFields;
using tovik::test::StateWriter;

namespace {

// Fills all six slots with types 1, 4, 7, 10, 13 and 16. Value k of slot i is 0.1k + 0.01i, so
// slot 2 value 3 is 0.32. Every slot and value differs, which lets a byte comparison catch any
// slot written in the wrong place.
Chain sixSlots() {
    Chain c{};
    c.count = 6;
    for (int i = 0; i < 6; ++i) {
        c.slots[i].type = 1 + i * 3;
        for (int k = 0; k < 8; ++k)
            c.slots[i].values[k] = 0.1f * static_cast<float>(k) + 0.01f * static_cast<float>(i);
    }
    return c;
}

// Two slots with types 4 and 6 and every value at 0.5. This is the smallest valid chain the stream
// tests reuse.
Chain twoSlots() {
    Chain c{};
    c.count = 2;
    c.slots[0].type = 4; // delay
    c.slots[1].type = 6; // reverb
    for (int k = 0; k < 8; ++k)
        c.slots[0].values[k] = c.slots[1].values[k] = 0.5f;
    return c;
}

// Compares the count, then only the first count slots byte for byte. Slots past the count are
// ignored, and values compare by their bits, so a NaN matches only the same NaN.
bool sameChain(const Chain& a, const Chain& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (std::memcmp(&a.slots[i], &b.slots[i], sizeof(tovik::Slot)) != 0) return false;
    return true;
}

// The chain the generator builds for a seed, chaos and character. It is the expected result when a
// stream's own chain is not used.
Chain generated(uint32_t seed, float chaos, int32_t character) {
    Chain c{};
    tovik::generateChain(c, seed, chaos, tovik::characterProfile(character));
    return c;
}

// A peer that keeps every message it is sent.
class KeepingPoint final : public IConnectionPoint, public tovik::host::RefCounted {
  public:
    // Answers only IConnectionPoint and FUnknown, adding a reference on success as COM requires.
    // Any other interface gets a null pointer and kNoInterface.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = static_cast<IConnectionPoint*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TOVIK_HOST_REFCOUNT
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    // The IPtr takes its own reference, so each message stays alive after notify returns and the
    // tests can read it later.
    tresult PLUGIN_API notify(IMessage* message) override {
        messages.push_back(IPtr<IMessage>(message));
        return kResultOk;
    }
    std::vector<IPtr<IMessage>> messages;
};

// Casts each TChar to a char, so only ASCII text survives. It stops at the first zero with no
// length bound, so the text must be terminated.
std::string narrowText(const TChar* text) {
    std::string s;
    for (int i = 0; text[i] != 0; ++i)
        s.push_back(static_cast<char>(text[i]));
    return s;
}

} // namespace

// A state is a 40-byte head plus 36 bytes per slot, one type word and eight floats. Six slots give
// 40 + 216 = 256 bytes and an empty chain gives 40.
TEST(ProcessorState, EmptyAndFullChainsGiveFortyAnd256Bytes) {
    // A fresh processor has its chain before the first setup: the state carries it.
    Playing fresh(48000.0, 512, kSample32, 2, 2, false);
    const auto first = fresh.saveState();
    const StateFields s = parseState(first);
    ASSERT_GT(s.chain.count, 0);
    // A fresh chain of two slots, for example, would give 112 bytes.
    EXPECT_EQ(first.size(), 40u + 36u * static_cast<size_t>(s.chain.count));
    EXPECT_EQ(std::memcmp(first.data(), "MARZ", 4), 0);
    EXPECT_EQ(s.version, 1u);
    EXPECT_NE(s.seed, 0u);
    EXPECT_EQ(s.chaos, 0.5f);
    EXPECT_EQ(s.mix, 1.0f);
    EXPECT_EQ(s.bypass, 0u);
    EXPECT_EQ(s.character, 1);
    EXPECT_EQ(s.lockMask, 0);
    EXPECT_EQ(s.muteMask, 0);

    // A chain emptied on purpose stays empty: 40 bytes, read back byte for byte.
    const auto empty = StateWriter().header(42).chain(Chain{}).word(1).word(0).word(0).bytes;
    ASSERT_EQ(empty.size(), 40u);
    Playing emptied;
    ASSERT_EQ(emptied.loadState(empty), kResultOk);
    // Playing a block must not swap the empty chain for a generated one, or the second save would
    // grow past 40 bytes.
    emptied.run(emptied.block);
    EXPECT_EQ(emptied.saveState(), empty);

    Playing p;
    const auto full =
        StateWriter().header(42, 0.25f, 0.75f, 1).chain(sixSlots()).word(2).word(5).word(9).bytes;
    ASSERT_EQ(full.size(), 256u);
    ASSERT_EQ(p.loadState(full), kResultOk);
    EXPECT_EQ(p.saveState(), full) << "a saved state reads back byte for byte";
    p.run(p.block);
    EXPECT_EQ(p.saveState(), full) << "and plays exactly that";

    // A null stream is refused in both directions.
    EXPECT_EQ(p.component->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(p.component->setState(nullptr), kInvalidArgument);
}

TEST(ProcessorState, OldAndDamagedStreams) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Chain odd = twoSlots();
    odd.slots[0].values[0] = -0.5f;
    odd.slots[0].values[1] = nan;
    odd.slots[0].values[2] = inf;
    odd.slots[0].values[3] = 1.5f;
    Chain oddSanitised = twoSlots();
    oddSanitised.slots[0].values[0] = 0.0f;
    oddSanitised.slots[0].values[1] = 0.0f;
    oddSanitised.slots[0].values[2] = 0.0f;
    oddSanitised.slots[0].values[3] = 1.0f;
    Chain badType = twoSlots();
    // Type 18 is out of range for a slot, so this stream's chain must be dropped.
    badType.slots[1].type = 18;

    // The processor starts from character 4 (micro), lock mask 7 and mute mask 1.
    struct Case {
        const char* what;
        std::vector<char> bytes;
        tresult result;
        uint32_t seed;
        float chaos, mix;
        uint32_t bypass;
        // False means the chain must equal a fresh generation from the loaded seed, chaos and
        // character, or at least be non-empty when slots are locked.
        bool chainFromStream; // else generated from seed, chaos and character
        Chain chain;
        int32_t character, lockMask, muteMask;
    };
    // The three words after the chain are character, lock mask and mute mask. Fields a stream
    // lacks keep the processor's earlier values, except bypass and mute in the older layout, which
    // read 0. Out-of-range words are clamped, so lock 200 becomes 63 and mute -3 becomes 0. A
    // refused character skips the lock word. A chaos that is not finite returns to 0.5, and mix is
    // clamped to 0..1.
    const std::vector<Case> cases = {
        {"current layout",
         StateWriter().header(10, 0.3f, 0.6f, 1).chain(twoSlots()).word(2).word(9).word(4).bytes, kResultOk,
         10, 0.3f, 0.6f, 1, true, twoSlots(), 2, 9, 4},
        {"older layout ends after the slots", StateWriter().header(11, 0.3f, 0.6f).chain(twoSlots()).bytes,
         kResultOk, 11, 0.3f, 0.6f, 0, true, twoSlots(), 4, 7, 0},
        {"count 7: the words after it are character, lock and mute",
         StateWriter().header(12).word(7).word(3).word(200).word(static_cast<uint32_t>(-3)).bytes,
         kResultOk,
         12,
         0.5f,
         1.0f,
         0,
         false,
         {},
         3,
         63,
         0},
        {"slot values sanitised", StateWriter().header(13).chain(odd).word(0).word(0).word(0).bytes,
         kResultOk, 13, 0.5f, 1.0f, 0, true, oddSanitised, 0, 0, 0},
        {"slot type 18 abandons the chain; the rest is read from there",
         StateWriter().header(14).chain(badType).word(1).word(1).word(1).bytes,
         kResultOk,
         14,
         0.5f,
         1.0f,
         0,
         false,
         {},
         1,
         1,
         1},
        {"chaos NaN, mix infinite",
         StateWriter().header(15, nan, inf).word(0).word(1).word(0).word(0).bytes,
         kResultOk,
         15,
         0.5f,
         1.0f,
         0,
         true,
         {},
         1,
         0,
         0},
        {"chaos infinite below, mix negative",
         StateWriter().header(16, -inf, -2.0f).word(0).word(1).word(0).word(0).bytes,
         kResultOk,
         16,
         0.5f,
         0.0f,
         0,
         true,
         {},
         1,
         0,
         0},
        {"character 5 is refused: lock mask not read, the next word is the mute mask",
         StateWriter().header(17).word(0).word(5).word(3).word(1).bytes,
         kResultOk,
         17,
         0.5f,
         1.0f,
         0,
         true,
         {},
         4,
         7,
         3},
        {"only a mute mask after the chain",
         StateWriter().header(18).word(0).word(6).bytes,
         kResultOk,
         18,
         0.5f,
         1.0f,
         0,
         true,
         {},
         4,
         7,
         6},
        {"wrong magic",
         StateWriter().word(0x5A52414E).word(1).word(1).real(0).real(0).word(0).word(0).bytes,
         kResultFalse,
         0,
         0,
         0,
         0,
         false,
         {},
         0,
         0,
         0},
        {"version 2",
         StateWriter().word(0x5A52414D).word(2).word(1).real(0).real(0).word(0).word(0).bytes,
         kResultFalse,
         0,
         0,
         0,
         0,
         false,
         {},
         0,
         0,
         0},
        {"ends within the first six fields",
         StateWriter().word(0x5A52414D).word(1).word(1).real(0).real(0).bytes,
         kResultFalse,
         0,
         0,
         0,
         0,
         false,
         {},
         0,
         0,
         0},
        {"empty stream", {}, kResultFalse, 0, 0, 0, 0, false, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Playing p;
        // Character 1.0 selects character 4 and the lock mask is 7. The next block mutes slot 0,
        // which gives the mute mask 1 that the assertion checks.
        p.run(p.block, {{tovik::kParamCharacter, 1.0}, {tovik::kParamLockedSlots, tovik::lockMaskValue(7)}});
        p.run(p.block, {{tovik::muteParamId(0), 1.0}});
        const auto before = p.saveState();
        ASSERT_EQ(parseState(before).muteMask, 1);
        ASSERT_EQ(p.loadState(c.bytes), c.result);
        if (c.result != kResultOk) {
            // A refused stream must leave the whole saved state unchanged.
            EXPECT_EQ(p.saveState(), before) << "a refused stream changes nothing";
            continue;
        }
        const StateFields s = p.state();
        EXPECT_EQ(s.seed, c.seed);
        EXPECT_EQ(s.chaos, c.chaos);
        EXPECT_EQ(s.mix, c.mix);
        EXPECT_EQ(s.bypass, c.bypass);
        EXPECT_EQ(s.character, c.character);
        EXPECT_EQ(s.lockMask, c.lockMask);
        EXPECT_EQ(s.muteMask, c.muteMask);
        // The chain can equal a fresh generation only when no slot is locked. With locks, the test
        // only checks that some chain was built.
        if (c.chainFromStream)
            EXPECT_TRUE(sameChain(s.chain, c.chain));
        else if (c.lockMask == 0)
            EXPECT_TRUE(sameChain(s.chain, generated(c.seed, c.chaos, c.character)))
                << "generated from the seed";
        else
            EXPECT_GT(s.chain.count, 0) << "generated from the seed";
    }
}

// Settings after the original fields, as tagged entries. Today's layout stays byte for byte when
// no setting is away from its default; damaged or unknown entries never break the sound.
TEST(ProcessorState, ExtraSettingsAfterTheOriginalFields) {
    // Seed 42, chaos 0.25, mix 0.75, six slots, then character 2, lock 5 and mute 9. The tagged
    // entries below follow it, each a tag word, a byte length and then a payload of that length.
    const std::vector<char> plain =
        StateWriter().header(42, 0.25f, 0.75f).chain(sixSlots()).word(2).word(5).word(9).bytes;
    const std::vector<char> syncOn = StateWriter().word(0x434E5953).word(4).word(1).bytes; // "SYNC", on
    // A tag the loader does not know, with a length of 8 and two payload words, which must be
    // skipped whole.
    const std::vector<char> unknown = StateWriter().word(0x4B4E5546).word(8).word(7).word(0x0000FFFF).bytes;
    // Joins streams end to end, so an entry can be placed after the base state in any order.
    auto join = [](std::initializer_list<std::vector<char>> parts) {
        std::vector<char> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<char> withSync = join({plain, syncOn});
    struct Case {
        const char* name;
        std::vector<char> stream;
        // Refers to plain or withSync. Both outlive the array because they are declared earlier in
        // the same scope.
        const std::vector<char>& saved; // what the processor saves after loading it
    };
    // A bad entry drops only itself and what follows: a length past the end, a truncated entry, a
    // wrong payload size or a stray half word. Anything read before the damage, such as sync, is
    // kept.
    const Case cases[] = {
        {"no extension", plain, plain},
        {"sync on", withSync, withSync},
        {"an unknown entry is skipped", join({plain, unknown}), plain},
        {"unknown, then sync", join({plain, unknown, syncOn}), withSync},
        {"sync, then an unknown entry", join({plain, syncOn, unknown}), withSync},
        {"sync off is the default and not written",
         join({plain, StateWriter().word(0x434E5953).word(4).word(0).bytes}), plain},
        {"a length past the end", join({plain, StateWriter().word(0x434E5953).word(400).word(1).bytes}),
         plain},
        {"a huge length", join({plain, StateWriter().word(0x4B4E5546).word(0xFFFFFFFFu).word(1).bytes}),
         plain},
        {"a truncated entry", join({plain, StateWriter().word(0x434E5953).word(4).bytes}), plain},
        {"sync of the wrong size", join({plain, StateWriter().word(0x434E5953).word(2).word(1).bytes}),
         plain},
        {"a stray half word", join({plain, {'S', 'Y'}}), plain},
        {"sync kept before a damaged entry",
         join({plain, syncOn, StateWriter().word(0x4B4E5546).word(99).bytes}), withSync},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playing p;
        ASSERT_EQ(p.loadState(c.stream), kResultOk);
        // The base fields load whatever follows them, so seed 42 is read in every case.
        EXPECT_EQ(parseState(p.saveState()).seed, 42u) << "the sound loads whatever follows it";
        EXPECT_EQ(p.saveState(), c.saved);
        // Playing a block must not change the saved settings or their layout.
        p.run(p.block);
        EXPECT_EQ(p.saveState(), c.saved);
    }

    // The Sync parameter is the same setting, saved the same way.
    Playing p;
    ASSERT_EQ(p.loadState(plain), kResultOk);
    // Parameter 68 writes the same setting. Turning it on appends the sync entry, and turning it
    // off removes it.
    p.run(p.block, {{68, 1.0}});
    EXPECT_EQ(p.saveState(), withSync);
    p.run(p.block, {{68, 0.0}});
    EXPECT_EQ(p.saveState(), plain);
}

// Level is a second entry of its own: either order loads, both survive a round trip, and the
// parameter turns the saved setting on and off.
TEST(ProcessorState, LevelIsSavedAsItsOwnEntry) {
    const std::vector<char> plain =
        StateWriter().header(42, 0.25f, 0.75f).chain(sixSlots()).word(2).word(5).word(9).bytes;
    const std::vector<char> syncOn = StateWriter().word(0x434E5953).word(4).word(1).bytes;  // "SYNC", on
    const std::vector<char> levelOn = StateWriter().word(0x4C56454C).word(4).word(1).bytes; // "LEVL", on
    auto join = [](std::initializer_list<std::vector<char>> parts) {
        std::vector<char> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<char> withLevel = join({plain, levelOn});
    const std::vector<char> withBoth = join({plain, syncOn, levelOn});
    struct Case {
        const char* name;
        std::vector<char> stream;
        const std::vector<char>& saved;
    };
    // Level before sync loads both, but saving writes sync first, so the stream saved back equals
    // withBoth.
    const Case cases[] = {
        {"level on", withLevel, withLevel},
        {"sync and level", withBoth, withBoth},
        {"level before sync", join({plain, levelOn, syncOn}), withBoth},
        {"level of the wrong size", join({plain, StateWriter().word(0x4C56454C).word(2).word(1).bytes}),
         plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playing p;
        ASSERT_EQ(p.loadState(c.stream), kResultOk);
        p.run(p.block);
        EXPECT_EQ(p.saveState(), c.saved);
    }

    Playing p;
    ASSERT_EQ(p.loadState(plain), kResultOk);
    // Parameter 69 turns level on and off. On appends the level entry; off brings the stream back
    // to plain.
    p.run(p.block, {{69, 1.0}});
    EXPECT_EQ(p.saveState(), withLevel);
    p.run(p.block, {{69, 0.0}});
    EXPECT_EQ(p.saveState(), plain);
}

TEST(ProcessorState, SeedZeroGetsARandomSeed) {
    Playing p;
    // Seed 0 and a chain count of 0, with the stream ending there. The loader must not keep 0 as
    // the seed.
    ASSERT_EQ(p.loadState(StateWriter().header(0).word(0).bytes), kResultOk);
    EXPECT_NE(p.state().seed, 0u);
}

TEST(ProcessorState, ARestoredStateReplaysTheSoundSampleForSample) {
    // A played sound with single-slot edits, mutes, mix and chaos changed on the way.
    Playing original;
    original.fillInput(21);
    // Seed high, seed low, chaos and character 0.0 in one block. Later blocks add a slot value
    // edit, a mute and a mix change, so the state holds edits and not only a generated chain.
    original.run(original.block, {{tovik::kParamSeedHigh, 0.2},
                                  {tovik::kParamSeedLow, 0.7},
                                  {tovik::kParamChaos, 0.9},
                                  {tovik::kParamCharacter, 0.0}});
    for (int i = 0; i < 10; ++i)
        original.run(original.block);
    original.run(
        original.block,
        {{tovik::slotValueParamId(0, 1), 0.3}, {tovik::muteParamId(1), 1.0}, {tovik::kParamMix, 0.8}});
    for (int i = 0; i < 10; ++i)
        original.run(original.block);
    const auto saved = original.saveState();

    // A host loading a project: state before setup, in a new instance.
    Playing reloaded(48000.0, 512, kSample32, 2, 2, false);
    ASSERT_EQ(reloaded.loadState(saved), kResultOk);
    ASSERT_TRUE(reloaded.start());
    reloaded.fillInput(21);
    // The original restores its own state, which starts every module from silence as well.
    ASSERT_EQ(original.loadState(saved), kResultOk);
    // Thirty blocks of new noise, seeds 100 to 129, fed to both. The outputs must compare equal in
    // every frame.
    for (int b = 0; b < 30; ++b) {
        original.fillInput(100 + static_cast<uint32_t>(b));
        reloaded.fillInput(100 + static_cast<uint32_t>(b));
        original.run(original.block);
        reloaded.run(reloaded.block);
        for (int32 c = 0; c < 2; ++c)
            for (int32 f = 0; f < original.block; ++f)
                ASSERT_EQ(original.buffers.output(c, f), reloaded.buffers.output(c, f))
                    << b << " " << c << " " << f;
    }
    // Thirty blocks of playing must leave the reloaded state exactly as it was loaded.
    EXPECT_EQ(reloaded.saveState(), saved);
}

TEST(ProcessorState, ASecondSetupKeepsThePlayingChain) {
    Playing p;
    ASSERT_EQ(p.loadState(StateWriter().header(5).chain(twoSlots()).word(1).word(0).word(0).bytes),
              kResultOk);
    p.stop();
    // Realtime mode, 32-bit samples, at most 256 frames and 96 kHz, all different from the first
    // setup. The chain must survive this second setup without being generated again.
    ProcessSetup setup{kRealtime, kSample32, 256, 96000.0};
    ASSERT_EQ(p.processor->setupProcessing(setup), kResultOk);
    EXPECT_TRUE(sameChain(p.state().chain, twoSlots()));
}

TEST(ChainMessage, CarriesSeedAndChainOnEveryConnect) {
    Playing p;
    ASSERT_EQ(p.loadState(StateWriter().header(305419896u).chain(twoSlots()).word(1).word(0).word(0).bytes),
              kResultOk);
    FUnknownPtr<IConnectionPoint> point(p.component);
    IPtr<KeepingPoint> peer = owned(new KeepingPoint());
    // Each connect sends its own message. Connecting twice to the same peer must give two
    // messages.
    ASSERT_EQ(point->connect(peer.get()), kResultOk);
    ASSERT_EQ(point->connect(peer.get()), kResultOk);
    ASSERT_EQ(peer->messages.size(), 2u) << "two connects, two messages";

    IMessage* message = peer->messages[0].get();
    EXPECT_STREQ(message->getMessageID(), "DicewrightChain");
    IAttributeList* attributes = message->getAttributes();
    ASSERT_NE(attributes, nullptr);
    TChar text[64] = {};
    // The size is given in bytes, 64 TChars, and the seed arrives as decimal text.
    ASSERT_EQ(attributes->getString("seed", text, sizeof(text)), kResultOk);
    EXPECT_EQ(narrowText(text), "305419896");
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(attributes->getBinary("chain", data, size), kResultOk);
    // 220 bytes is one count word plus six 36-byte slot records, 4 + 216. It covers every slot,
    // not just the two used, and the memcpy below fills the whole Chain from it.
    ASSERT_EQ(size, 220u);
    Chain chain{};
    std::memcpy(&chain, data, sizeof(chain));
    EXPECT_TRUE(sameChain(chain, twoSlots()));
    // Disconnects so the processor drops its link to the peer before both are released.
    point->disconnect(peer.get());
}

TEST(HostMessage, AttributesKeepTheirTextAndSizeLimits) {
    Playing p;
    IPtr<KeepingPoint> peer = owned(new KeepingPoint());
    FUnknownPtr<IConnectionPoint>(p.component)->connect(peer.get());
    ASSERT_EQ(peer->messages.size(), 1u);
    IMessage* message = peer->messages[0].get();
    IAttributeList* list = message->getAttributes();

    // One object, one reference count, both faces.
    void* face = nullptr;
    // The attribute list is the message object itself. queryInterface returns the same pointer as
    // getAttributes and adds a reference, which is released here.
    ASSERT_EQ(message->queryInterface(IAttributeList::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<void*>(list));
    static_cast<IAttributeList*>(face)->release();
    // An interface the message does not offer gives kNoInterface and clears the out pointer.
    EXPECT_EQ(message->queryInterface(IConnectionPoint::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);

    int64 i = 0;
    double d = 0;
    EXPECT_EQ(list->setInt("n", -5), kResultOk);
    EXPECT_EQ(list->getInt("n", i), kResultOk);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(list->getFloat("n", d), kResultOk);
    EXPECT_EQ(d, -5.0) << "integers and floats share their text";

    // The float widens to a double and is stored as text with nine significant digits. 0.1f
    // therefore reads back as 0.100000001, not 0.1.
    list->setFloat("f", 0.1f); // a float's value, as controllers send them
    TChar text[64] = {};
    list->getString("f", text, sizeof(text));
    EXPECT_EQ(narrowText(text), "0.100000001");
    list->getFloat("f", d);
    EXPECT_EQ(d, 0.100000001);

    // A character beyond ASCII is stored as a question mark.
    const TChar wide[] = {'a', 0x00E9, 'b', 0};
    list->setString("s", wide);
    list->getString("s", text, sizeof(text));
    EXPECT_EQ(narrowText(text), "a?b");
    // Two TChars are four bytes: room for one character and its terminator. A one-byte size cannot
    // hold even the terminator, so it is refused.
    TChar small[2] = {};
    ASSERT_EQ(list->getString("s", small, sizeof(small)), kResultOk);
    EXPECT_EQ(narrowText(small), "a") << "a 4-byte buffer holds one character";
    EXPECT_EQ(list->getString("s", small, 1), kInvalidArgument);

    // Binary data is cut to 1024 bytes, so 2000 bytes read back as 1024.
    std::vector<char> big(2000, 'x');
    list->setBinary("b", big.data(), 2000);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(list->getBinary("b", data, size), kResultOk);
    EXPECT_EQ(size, 1024u);

    // A missing string reads as empty text with kResultOk. A missing binary or integer gives
    // kResultFalse, and the binary's pointer and size are cleared.
    ASSERT_EQ(list->getString("missing", text, sizeof(text)), kResultOk);
    EXPECT_EQ(narrowText(text), "");
    EXPECT_EQ(list->getBinary("missing", data, size), kResultFalse);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(list->getInt("missing", i), kResultFalse);

    // Eight entries: seed, chain, chaos, n, f, s, b, then one more; the ninth name takes the eighth.
    list->setInt("g", 7);
    // The list has eight entries, so this ninth name overwrites g in the eighth place.
    list->setInt("ninth", 9);
    EXPECT_EQ(list->getInt("g", i), kResultFalse);
    EXPECT_EQ(list->getInt("ninth", i), kResultOk);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(list->getInt("b", i), kResultFalse) << "a binary entry has no number";
    EXPECT_EQ(list->getBinary("chain", data, size), kResultOk) << "the first seven survive";
    EXPECT_EQ(list->getFloat("chaos", d), kResultOk);

    // A null ID reads back as empty text. A 100-character ID is cut to 63 characters, which leaves
    // room for a terminator.
    message->setMessageID(nullptr);
    EXPECT_STREQ(message->getMessageID(), "");
    message->setMessageID(std::string(100, 'm').c_str());
    EXPECT_EQ(std::string(message->getMessageID()), std::string(63, 'm'));
}
