// The controller state stream: a processor state read through setComponentState, the
// controller's own state written and read back, and damaged or foreign streams.

#include "ControllerFixture.h"

#include "model/Catalogue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Steinberg;
using namespace tovik;
using namespace tovik::test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void expectChainsEqual(const Chain& actual, const Chain& expected, const char* what) {
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(Chain)), 0) << what;
}

// Collects the six mute parameters, ids 44 to 49, into a mask in which bit i is set when slot i's
// value is at least 0.5. So 0b100010 means slots 1 and 5 are muted.
uint32_t muteBits(const Controller& c) {
    uint32_t bits = 0;
    for (int i = 0; i < 6; ++i)
        if (c.params[44 + i] >= 0.5) bits |= 1u << i;
    return bits;
}

// The slot fields of the parameter cache describe the chain exactly.
void expectSlotParametersFollowChain(const Controller& c) {
    // A slot counts as used only within the chain's count and with a nonzero type. An unused slot
    // must show type 0 and all eight values as 0 in the parameter cache, whatever its chain entry
    // holds.
    for (int k = 0; k < 6; ++k) {
        const bool used = k < c.chain.count && c.chain.slots[k].type != 0;
        EXPECT_DOUBLE_EQ(c.params[slotTypeParamId(k)], used ? moduleTypeValue(c.chain.slots[k].type) : 0.0)
            << "slot " << k;
        for (int j = 0; j < 8; ++j)
            EXPECT_DOUBLE_EQ(c.params[slotValueParamId(k, j)], used ? c.chain.slots[k].values[j] : 0.0)
                << "slot " << k << " value " << j;
    }
}

} // namespace

// Builds the processor's layout: a 24-byte header (magic, version, seed, chaos, mix, bypass), a
// 4-byte slot count, 36 bytes per slot, and 12 trailing bytes of character, lock mask and mute
// mask. Three slots make 40 + 108 bytes.
TEST(ControllerState, ProcessorStateIsTakenOverAndWrittenBackByteForByte) {
    Chain chain = makeChain({{kModuleChop, 0.25f}, {kModuleNone, 0.0f}, {kModuleReverb, 0.5f}});
    chain.slots[0].values[7] = 0.125f;
    StreamBytes processorState;
    processorState.header(0x12345678, 0.25f, 0.75f, 1).chain(chain).tail(3, 5, 0b100010);
    ASSERT_EQ(processorState.bytes.size(), 40u + 3 * 36);

    auto c = makeInitializedController();
    auto stream = processorState.stream();
    ASSERT_EQ(c->setComponentState(stream.get()), kResultOk);

    expectChainsEqual(c->chain, chain, "the processor's chain wins over a generated one");
    EXPECT_EQ(c->currentSeed, 0x12345678u);
    EXPECT_FALSE(c->localChainPending);
    EXPECT_DOUBLE_EQ(c->params[kParamChaos], 0.25);
    EXPECT_DOUBLE_EQ(c->params[kParamMix], 0.75);
    EXPECT_DOUBLE_EQ(c->params[kParamBypass], 1.0);
    // The seed is split into 16-bit halves, each divided by 65535: 0x1234 / 65535 and 0x5678 /
    // 65535.
    EXPECT_DOUBLE_EQ(c->params[kParamSeedHigh], 0x1234 / 65535.0);
    EXPECT_DOUBLE_EQ(c->params[kParamSeedLow], 0x5678 / 65535.0);
    EXPECT_EQ(c->character, 3);
    // Character 3 from the tail shows as 0.75 on its parameter, and lock mask 5 locks slots 0 and
    // 2.
    EXPECT_DOUBLE_EQ(c->params[kParamCharacter], 0.75);
    EXPECT_EQ(c->lockMask(), 5u);
    EXPECT_EQ(muteBits(*c), 0b100010u);
    EXPECT_FLOAT_EQ(c->lastChaos, 0.25f);
    expectSlotParametersFollowChain(*c);

    // The controller's own state starts with the processor's bytes unchanged and adds more after
    // them.
    const std::vector<char> written = stateBytes(*c);
    ASSERT_GE(written.size(), processorState.bytes.size());
    EXPECT_TRUE(std::equal(processorState.bytes.begin(), processorState.bytes.end(), written.begin()))
        << "the leading section is the processor's layout";
}

// With no slots the processor's section is 24 + 4 + 12 = 40 bytes, and setState accepts it without
// any history section after it.
TEST(ControllerState, EmptyChainStateIsFortyBytesBeforeTheHistory) {
    StreamBytes state;
    state.header(77, 0.5f, 1.0f, 0).chain(Chain{}).tail(0, 0, 0);
    auto c = makeInitializedController();
    auto stream = state.stream();
    ASSERT_EQ(c->setState(stream.get()), kResultOk);
    EXPECT_EQ(c->chain.count, 0);
    const std::vector<char> written = stateBytes(*c);
    ASSERT_GE(written.size(), 40u);
    EXPECT_TRUE(std::equal(state.bytes.begin(), state.bytes.end(), written.begin()));
}

// Edits a generated sound by several paths (slot values, locks, a mute, mix, bypass), then loads
// the saved bytes into a second controller. Every parameter from id 1 on, the chain, the seed and
// the snapshot must match, and the second controller must write the same bytes again.
TEST(ControllerState, EditedSoundSurvivesARoundTrip) {
    auto a = makeInitializedController();
    a->newRandomSound(kCharacterDestroy);
    a->rerollSound();
    a->editParameter(slotValueParamId(0, 1), 0.875);
    a->editParameter(slotValueParamId(0, 6), 0.0625);
    a->toggleSlotLock(0);
    a->toggleSlotLock(4);
    a->setParameter(muteParamId(1), 1.0);
    a->setParameter(kParamMix, 0.33);
    a->setParameter(kParamBypass, 1.0);

    const std::vector<char> saved = stateBytes(*a);
    auto b = makeInitializedController();
    auto stream = owned(new host::MemoryStream(saved));
    ASSERT_EQ(b->setState(stream.get()), kResultOk);

    expectChainsEqual(b->chain, a->chain, "chain");
    EXPECT_EQ(b->character, kCharacterDestroy);
    EXPECT_EQ(b->currentSeed, a->currentSeed);
    for (int id = 1; id < kParameterCount; ++id)
        EXPECT_NEAR(b->params[id], a->params[id], 1e-7) << "parameter " << id;
    EXPECT_TRUE(b->snapshotSound() == a->snapshotSound());
    EXPECT_EQ(stateBytes(*b), saved) << "writing again gives the same stream";
}

// Each case starts from a controller set to a base sound and feeds it a stream through
// setComponentState. A refused stream must leave parameters, chain and seed untouched. An accepted
// one takes the stream's seed. It then either keeps the stream's chain or, when that chain can't
// be used, generates one from the seed and chaos read with the base character and locks.
TEST(ControllerState, DamagedStreams) {
    const uint32_t baseSeed = 0xCAFE0001;
    const Chain baseChain = makeChain({{kModuleChop, 0.2f}, {kModuleDelay, 0.4f}});
    const int32_t baseCharacter = kCharacterDestroy, baseLocks = 0b000001, baseMutes = 0b000100;

    const uint32_t seed = 0x0BADF00D;
    const Chain streamChain =
        makeChain({{kModulePhaser, 0.1f}, {kModuleReverb, 0.9f}, {kModuleSkew, 0.3f}, {kModuleComb, 0.6f}});
    // The header is magic, version 1, the shared seed, chaos, mix and bypass 1. The defaults give
    // chaos 0.6 and mix 0.5.
    const auto header = [&](float chaos = 0.6f, float mix = 0.5f) {
        StreamBytes s;
        s.header(seed, chaos, mix, 1);
        return s;
    };
    const auto upToSlots = [&](const Chain& chain) {
        StreamBytes s = header();
        s.chain(chain);
        return s;
    };

    enum Outcome { kRefused, kStored, kRegenerated };
    struct Case {
        const char* what;
        std::vector<char> bytes;
        size_t failAt; // reads fail from this offset on; SIZE_MAX for none
        Outcome outcome;
        float chaos; // expected chaos for accepted streams
        int32_t character, locks, mutes;
        Chain stored; // for kStored
    };
    const size_t never = SIZE_MAX;

    std::vector<Case> cases;
    {
        StreamBytes s;
        // Has the same fields as header() but a different first word, so the magic check alone
        // must refuse it.
        s.u32(0x58524148).u32(1).u32(seed).f32(0.6f).f32(0.5f).u32(1);
        cases.push_back({"wrong magic", s.bytes, never, kRefused, 0, 0, 0, 0, {}});
    }
    {
        StreamBytes s;
        // The magic is right but the version is 2; the stream is refused although a whole chain
        // and tail follow.
        s.u32(0x5A52414D).u32(2).u32(seed).f32(0.6f).f32(0.5f).u32(1).chain(streamChain).tail(0, 0, 0);
        cases.push_back({"version 2", s.bytes, never, kRefused, 0, 0, 0, 0, {}});
    }
    {
        StreamBytes s = upToSlots(streamChain);
        // Reads fail from byte 20, the first byte of the bypass word. A read error inside the
        // header refuses the stream even though all the bytes are present.
        cases.push_back({"the bypass read reports an error", s.bytes, 20, kRefused, 0, 0, 0, 0, {}});
    }
    {
        StreamBytes s = header();
        // Keeps only magic, version and seed. The stream is taken, chaos reads 0.5 rather than the
        // base's 0.3, and the chain is regenerated.
        s.bytes.resize(12);
        cases.push_back({"ends after the seed: chaos and mix keep their presets",
                         s.bytes,
                         never,
                         kRegenerated,
                         0.5f,
                         baseCharacter,
                         baseLocks,
                         baseMutes,
                         {}});
    }
    cases.push_back({"ends after the bypass",
                     header().bytes,
                     never,
                     kRegenerated,
                     0.6f,
                     baseCharacter,
                     baseLocks,
                     baseMutes,
                     {}});
    {
        StreamBytes s = header();
        // A slot count of 7 is more than the six slots, so the chain can't be used. The character
        // and masks after it are not taken either; the base's stay.
        s.u32(7).tail(1, 2, 3);
        cases.push_back(
            {"slot count 7", s.bytes, never, kRegenerated, 0.6f, baseCharacter, baseLocks, baseMutes, {}});
    }
    {
        Chain bad = streamChain;
        // Type 18 is past the module catalogue. One bad slot discards the whole chain, the three
        // good slots before it included, and the tail after it is not taken.
        bad.slots[3].type = 18;
        StreamBytes s = upToSlots(bad);
        s.tail(1, 2, 3);
        cases.push_back({"module type 18 in slot 3 after three good slots",
                         s.bytes,
                         never,
                         kRegenerated,
                         0.6f,
                         baseCharacter,
                         baseLocks,
                         baseMutes,
                         {}});
    }
    {
        StreamBytes s = upToSlots(streamChain);
        // Keeps the 24-byte header, the 4-byte count, slot 0's 36 bytes, and 20 bytes of slot 1:
        // its type and four of its eight values.
        s.bytes.resize(24 + 4 + 36 + 20);
        cases.push_back({"ends inside the values of slot 1",
                         s.bytes,
                         never,
                         kRegenerated,
                         0.6f,
                         baseCharacter,
                         baseLocks,
                         baseMutes,
                         {}});
    }
    // A stream that ends right after the slots keeps its chain, while character, locks and mutes
    // stay the base's.
    cases.push_back({"ends after the slots (older layout)", upToSlots(streamChain).bytes, never, kStored,
                     0.6f, baseCharacter, baseLocks, baseMutes, streamChain});
    {
        StreamBytes s = upToSlots(streamChain);
        s.i32(kCharacterMicro);
        cases.push_back({"character only: locks kept, mutes cleared", s.bytes, never, kStored, 0.6f,
                         kCharacterMicro, baseLocks, 0, streamChain});
    }
    {
        StreamBytes s = upToSlots(streamChain);
        s.tail(kCharacterSpace, 0b010010, 0b000011);
        cases.push_back(
            {"complete", s.bytes, never, kStored, 0.6f, kCharacterSpace, 0b010010, 0b000011, streamChain});
    }
    {
        StreamBytes s = upToSlots(streamChain);
        s.tail(9, 200, 0);
        // Character 9 reads as kCharacterMicro, and lock mask 200 reads as 63, all six slot bits
        // set.
        cases.push_back({"character 9 and lock mask 200 are limited", s.bytes, never, kStored, 0.6f,
                         kCharacterMicro, 63, 0, streamChain});
    }
    {
        StreamBytes s = upToSlots(streamChain);
        s.tail(-1, -3, 0);
        cases.push_back({"negative character and lock mask read as 0", s.bytes, never, kStored, 0.6f, 0, 0, 0,
                         streamChain});
    }
    {
        // The controller reads a NaN chaos as 0, and the stream is still taken with its chain.
        StreamBytes s = header(kNaN, kInf);
        s.chain(streamChain).tail(0, 0, 0);
        cases.push_back(
            {"chaos NaN and mix infinity read as 0", s.bytes, never, kStored, 0.0f, 0, 0, 0, streamChain});
    }
    {
        // In slot 1, -0.5, NaN, infinity and 1.5 read as 0, 0, 0 and 1.
        Chain odd = streamChain;
        odd.slots[1].values[0] = -0.5f;
        odd.slots[1].values[1] = kNaN;
        odd.slots[1].values[2] = kInf;
        odd.slots[1].values[3] = 1.5f;
        Chain clean = streamChain;
        clean.slots[1].values[0] = 0.0f;
        clean.slots[1].values[1] = 0.0f;
        clean.slots[1].values[2] = 0.0f;
        clean.slots[1].values[3] = 1.0f;
        StreamBytes s = upToSlots(odd);
        s.tail(0, 0, 0);
        cases.push_back({"slot values out of range are kept to what the processor plays", s.bytes, never,
                         kStored, 0.6f, 0, 0, 0, clean});
    }

    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        auto c = makeInitializedController();
        StreamBytes base;
        base.header(baseSeed, 0.3f, 0.8f, 0).chain(baseChain).tail(baseCharacter, baseLocks, baseMutes);
        auto baseStream = base.stream();
        ASSERT_EQ(c->setState(baseStream.get()), kResultOk);
        // Set before each read so that every case, refused ones included, shows setComponentState
        // clearing it.
        c->localChainPending = true;

        // Copies the whole parameter cache and the chain so a refused stream can be shown to have
        // changed nothing.
        double paramsBefore[kParameterCount];
        std::memcpy(paramsBefore, c->params, sizeof paramsBefore);
        const Chain chainBefore = c->chain;

        IPtr<IBStream> stream;
        // An empty byte list would pass a null stream. Otherwise the bytes go in a MemoryStream,
        // or in a FailingStream when the case sets failAt.
        if (t.failAt == never)
            stream = t.bytes.empty() ? nullptr : IPtr<IBStream>(owned(new host::MemoryStream(t.bytes)));
        else
            stream = owned(new FailingStream(t.bytes, t.failAt));
        const tresult result = c->setComponentState(stream.get());
        EXPECT_FALSE(c->localChainPending);

        if (t.outcome == kRefused) {
            EXPECT_EQ(result, kResultFalse);
            EXPECT_EQ(std::memcmp(paramsBefore, c->params, sizeof paramsBefore), 0) << "parameters unchanged";
            expectChainsEqual(c->chain, chainBefore, "chain unchanged");
            EXPECT_EQ(c->currentSeed, baseSeed);
            continue;
        }
        ASSERT_EQ(result, kResultOk);
        EXPECT_EQ(c->currentSeed, seed);
        EXPECT_DOUBLE_EQ(c->params[kParamSeedHigh], seedHighValue(seed));
        EXPECT_DOUBLE_EQ(c->params[kParamSeedLow], seedLowValue(seed));
        EXPECT_FLOAT_EQ(static_cast<float>(c->params[kParamChaos]), t.chaos);
        EXPECT_FLOAT_EQ(c->lastChaos, t.chaos);
        EXPECT_EQ(c->character, t.character);
        EXPECT_DOUBLE_EQ(c->params[kParamCharacter], characterValue(t.character));
        EXPECT_EQ(c->lockMask(), static_cast<uint32_t>(t.locks));
        EXPECT_EQ(muteBits(*c), static_cast<uint32_t>(t.mutes));
        // A regenerated chain is expected from the stream's seed and chaos with the base character
        // and locks, given the chain held before the read.
        if (t.outcome == kStored)
            expectChainsEqual(c->chain, t.stored, "the stored chain");
        else
            expectChainsEqual(c->chain, generated(seed, t.chaos, baseCharacter, chainBefore, baseLocks),
                              "regenerated from seed, chaos, character and locks");
        expectSlotParametersFollowChain(*c);
    }
}

// Null streams give kInvalidArgument for all three calls. A stream that refuses every read and
// write still lets getState return kResultOk, but setState returns kResultFalse.
TEST(ControllerState, NullAndRefusingStreams) {
    auto c = makeInitializedController();
    EXPECT_EQ(c->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(c->setComponentState(nullptr), kInvalidArgument);
    EXPECT_EQ(c->getState(nullptr), kInvalidArgument);

    auto refusing = owned(new FailingStream({}, 0));
    EXPECT_EQ(c->getState(refusing.get()), kResultOk) << "write failures are not reported";
    EXPECT_EQ(c->setState(refusing.get()), kResultFalse);
}

TEST(ControllerState, OurOwnStateRightAfterTheProcessorsKeepsTheSoundThatPlays) {
    // What a host restores when this controller never heard of the seed the processor drew: the
    // processor's state with its chain, then our state from the same save with an older sound.
    const Chain played = makeChain({{kModuleDelay, 0.25f}, {kModuleFlanger, 0.5f}});
    StreamBytes processorState;
    processorState.header(0x5EED0001, 0.7f, 1.0f, 0).chain(played).tail(3, 0, 0);
    auto old = makeInitializedController();
    StreamBytes oldSound;
    oldSound.header(0x01D50001, 0.4f, 1.0f, 0).chain(makeChain({{kModuleChop, 0.5f}})).tail(1, 0, 0);
    auto oldStream = oldSound.stream();
    ASSERT_EQ(old->setComponentState(oldStream.get()), kResultOk);
    // Locking slot 1 gives lock mask 2, which only our saved state carries.
    old->toggleSlotLock(1); // something of ours that the history will not bring back
    const std::vector<char> ours = stateBytes(*old);

    struct Case {
        const char* what;
        bool editInBetween;
        bool processorSoundStays;
    };
    // Our older saved sound gives way to the processor's sound only when nothing was edited after
    // the processor's state was read. A MIX edit in between brings our sound back, with character
    // 1, lock mask 2 and a parameter restart.
    const Case cases[] = {{"straight after the processor's state", false, true},
                          {"after an edit of the sound", true, false}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        auto c = makeInitializedController();
        auto handler = owned(new host::ComponentHandler());
        c->setComponentHandler(handler.get());
        auto component = processorState.stream();
        ASSERT_EQ(c->setComponentState(component.get()), kResultOk);
        // Reading a processor state asks for exactly one restart, kParamValuesChanged.
        EXPECT_EQ(handler->restarts, std::vector<int32>{Vst::kParamValuesChanged});
        if (t.editInBetween) {
            ASSERT_EQ(c->setParamNormalized(kParamMix, 0.5), kResultOk);
        }
        handler->restarts.clear();

        auto own = owned(new host::MemoryStream(ours));
        ASSERT_EQ(c->setState(own.get()), kResultOk);
        if (t.processorSoundStays) {
            expectChainsEqual(c->chain, played, "the processor's chain");
            EXPECT_EQ(c->currentSeed, 0x5EED0001u);
            EXPECT_EQ(c->character, 3);
            EXPECT_DOUBLE_EQ(c->params[kParamChaos], static_cast<double>(0.7f));
            EXPECT_EQ(c->lockMask(), 0u);
            EXPECT_TRUE(handler->restarts.empty());
        } else {
            expectChainsEqual(c->chain, old->chain, "our state");
            EXPECT_EQ(c->character, 1);
            EXPECT_EQ(c->lockMask(), 2u);
            EXPECT_EQ(handler->restarts, std::vector<int32>{Vst::kParamValuesChanged});
        }
        expectSlotParametersFollowChain(*c);
        EXPECT_EQ(c->history.size(), old->history.size()) << "the history is ours either way";
        c->setComponentHandler(nullptr);
    }
}

// Extra settings come after the processor's fields in its state and after the history section in
// ours. A state without them is today's; with them, older readers stop before them unharmed.
TEST(ControllerState, ExtraSettingsAfterTheHistory) {
    const Chain chain = makeChain({{kModuleChop, 0.25f}, {kModuleReverb, 0.5f}});
    StreamBytes processorState;
    processorState.header(0x12345678, 0.25f, 0.75f, 0).chain(chain).tail(1, 0, 0);
    StreamBytes withSync = processorState;
    // Appends a settings entry to the processor's state: a tag, length 4 and the value 1, 12 bytes
    // in all.
    withSync.u32(0x434E5953).u32(4).u32(1);

    // The processor's settings reach the controller; its history is not touched by them.
    auto c = makeInitializedController();
    const size_t historyBefore = c->history.size();
    auto stream = withSync.stream();
    ASSERT_EQ(c->setComponentState(stream.get()), kResultOk);
    EXPECT_TRUE(c->extras.sync);
    EXPECT_EQ(c->params[kParamSync], 1.0) << "the host sees the setting as its parameter";
    EXPECT_EQ(c->currentSeed, 0x12345678u);
    // Compared with GE rather than EQ, since reading the state may add the processor's sound to
    // the history.
    EXPECT_GE(c->history.size(), historyBefore);

    // Our own state: processor fields, the whole history section, then the entry.
    const std::vector<char> saved = stateBytes(*c);
    ASSERT_GT(saved.size(), withSync.bytes.size() + 12);
    // The last 12 bytes of the processor stream are the settings entry, and our state must end
    // with the same 12 bytes.
    const std::vector<char> entry(withSync.bytes.end() - 12, withSync.bytes.end());
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), saved.end() - 12)) << "the entry comes last";
    EXPECT_EQ(std::memcmp(saved.data() + processorState.bytes.size(), "INSP", 4), 0)
        << "the history still follows the processor's fields, where older builds read it";

    auto restored = makeInitializedController();
    auto savedStream = StreamBytes{saved}.stream();
    ASSERT_EQ(restored->setState(savedStream.get()), kResultOk);
    EXPECT_TRUE(restored->extras.sync);
    EXPECT_EQ(restored->history.size(), c->history.size());

    // Defaults write nothing: the state is exactly today's.
    restored->extras.sync = false;
    // With sync off, the state is exactly its 12-byte entry shorter.
    const std::vector<char> plain = stateBytes(*restored);
    EXPECT_EQ(plain.size(), saved.size() - 12);

    // A damaged history is not read as settings.
    std::vector<char> damaged = saved;
    // The history version sits 4 bytes into the history section, and 9 makes the history
    // unreadable. setState still succeeds, but the settings behind that history are not read, so
    // Sync stays 0.
    damaged[processorState.bytes.size() + 4] = 9; // history version
    auto damagedStream = StreamBytes{damaged}.stream();
    auto third = makeInitializedController();
    ASSERT_EQ(third->setState(damagedStream.get()), kResultOk);
    EXPECT_FALSE(third->extras.sync);
    EXPECT_EQ(third->params[kParamSync], 0.0);
}

// The Sync parameter is the setting: a host edit saves the entry, turning it off saves today's bytes.
TEST(ControllerState, SyncParameterIsTheSavedSetting) {
    // Starts from the bytes of a fresh controller. Setting Sync appends one 12-byte entry
    // beginning with SYNC, a restored controller reports Sync as 1, and setting it back to 0 gives
    // the fresh bytes again.
    auto c = makeInitializedController();
    const std::vector<char> plain = stateBytes(*c);
    ASSERT_EQ(c->setParamNormalized(kParamSync, 1.0), kResultOk);
    const std::vector<char> on = stateBytes(*c);
    ASSERT_EQ(on.size(), plain.size() + 12);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), on.begin()));
    EXPECT_EQ(std::memcmp(on.data() + plain.size(), "SYNC", 4), 0);

    auto restored = makeInitializedController();
    auto stream = StreamBytes{on}.stream();
    ASSERT_EQ(restored->setState(stream.get()), kResultOk);
    EXPECT_EQ(restored->getParamNormalized(kParamSync), 1.0);

    c->setParameter(kParamSync, 0.0);
    EXPECT_EQ(stateBytes(*c), plain);
}

// Level rides beside Sync: its own entry, restored as its parameter, and gone again when off.
TEST(ControllerState, LevelParameterIsTheSavedSetting) {
    // Level and Sync each add a 12-byte entry. The LEVL tag sits 12 bytes after the plain bytes,
    // behind the Sync entry, even though Level was set first, so the entries do not follow the
    // order of the edits.
    auto c = makeInitializedController();
    const std::vector<char> plain = stateBytes(*c);
    ASSERT_EQ(c->setParamNormalized(kParamLevel, 1.0), kResultOk);
    ASSERT_EQ(c->setParamNormalized(kParamSync, 1.0), kResultOk);
    const std::vector<char> on = stateBytes(*c);
    ASSERT_EQ(on.size(), plain.size() + 24);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), on.begin()));
    EXPECT_EQ(std::memcmp(on.data() + plain.size() + 12, "LEVL", 4), 0);

    auto restored = makeInitializedController();
    auto stream = StreamBytes{on}.stream();
    ASSERT_EQ(restored->setState(stream.get()), kResultOk);
    EXPECT_EQ(restored->getParamNormalized(kParamLevel), 1.0);
    EXPECT_EQ(restored->getParamNormalized(kParamSync), 1.0);
    EXPECT_TRUE(restored->extras.level);

    c->setParameter(kParamLevel, 0.0);
    c->setParameter(kParamSync, 0.0);
    EXPECT_EQ(stateBytes(*c), plain);
}
