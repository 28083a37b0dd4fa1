// The processor's chain message, host parameter edits and the chain maintenance that follows
// the seed, chaos and character parameters.

#include "ControllerFixture.h"

#include "model/Catalogue.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace Steinberg;
using namespace tovik;
using namespace tovik::test;

namespace {

// Builds the processor's chain message. A null seedText leaves out the "seed" attribute and a null
// chainBytes leaves out the "chain" attribute. The size is passed through unchecked, so tests can
// send blobs of the wrong length.
IPtr<host::Message> chainMessage(const std::u16string* seedText, const void* chainBytes, uint32 size) {
    auto message = owned(new host::Message());
    message->setMessageID("DicewrightChain");
    if (seedText != nullptr)
        message->getAttributes()->setString("seed", reinterpret_cast<const Vst::TChar*>(seedText->c_str()));
    if (chainBytes != nullptr) message->getAttributes()->setBinary("chain", chainBytes, size);
    return message;
}

// Writes both seed halves straight into the parameter cache without going through
// setParamNormalized, so nothing is refreshed and localChainPending is untouched until the test
// acts.
void setSeedParams(Controller& c, uint32_t seed) {
    c.params[kParamSeedHigh] = seedHighValue(seed);
    c.params[kParamSeedLow] = seedLowValue(seed);
}

// A controller whose chain came from the processor: seed 1000, chaos 0.4, character 1.
IPtr<Controller> settledController() {
    auto c = makeInitializedController();
    StreamBytes state;
    state.header(1000, 0.4f, 1.0f, 0).u32(7).tail(1, 0, 0); // no chain: generated from the seed
    auto stream = state.stream();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(c->setComponentState(stream.get()), kResultOk);
    return c;
}

} // namespace

// A message carrying both a seed and a full chain takes over completely: chain, current seed, both
// seed parameters, the pending flag, the recorded chaos and the slot cache.
TEST(ChainMessage, SeedAndChainReplaceTheControllersChain) {
    auto c = makeInitializedController();
    // Initialization generates a chain locally and marks it pending until the processor's chain
    // arrives.
    ASSERT_TRUE(c->localChainPending) << "initialize made a chain of its own";
    const Chain sent = makeChain({{kModuleGlitch, 0.3f}, {kModuleTapeStop, 0.7f}});
    const std::u16string seed = u"305419896";
    auto message = chainMessage(&seed, &sent, sizeof sent);

    ASSERT_EQ(c->notify(message.get()), kResultOk);
    EXPECT_EQ(std::memcmp(&c->chain, &sent, sizeof sent), 0);
    EXPECT_EQ(c->currentSeed, 305419896u);
    EXPECT_DOUBLE_EQ(c->params[kParamSeedHigh], seedHighValue(305419896u));
    EXPECT_DOUBLE_EQ(c->params[kParamSeedLow], seedLowValue(305419896u));
    EXPECT_FALSE(c->localChainPending);
    // lastChaos is set to the chaos parameter, so a later refresh with the same chaos does not
    // regenerate.
    EXPECT_FLOAT_EQ(c->lastChaos, static_cast<float>(c->params[kParamChaos]));
    EXPECT_DOUBLE_EQ(c->params[slotTypeParamId(0)], moduleTypeValue(kModuleGlitch));
    // The cache keeps the chain's float value widened to double, hence the float cast in the
    // comparison.
    EXPECT_DOUBLE_EQ(c->params[slotValueParamId(1, 7)], static_cast<float>(0.7f));
    // Only two modules were sent, so slot 2 is empty and its type parameter reads 0.
    EXPECT_DOUBLE_EQ(c->params[slotTypeParamId(2)], 0.0);
}

// Out-of-range counts are clamped, not rejected: -3 becomes 0, 9 becomes 6, and 6 is kept. Without
// a seed attribute the seed stays 1000 in every case.
TEST(ChainMessage, ChainRecordsFromOutside) {
    struct Case {
        const char* what;
        int32_t count;
        int expectedCount;
    };
    const Case cases[] = {{"negative count", -3, 0}, {"count 9", 9, 6}, {"count 6", 6, 6}};
    for (const Case& t : cases) {
        auto c = settledController();
        Chain sent = makeChain({{1, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.5f}, {6, 0.5f}});
        sent.count = t.count;
        auto message = chainMessage(nullptr, &sent, sizeof sent);
        ASSERT_EQ(c->notify(message.get()), kResultOk) << t.what;
        EXPECT_EQ(c->chain.count, t.expectedCount) << t.what;
        EXPECT_EQ(c->currentSeed, 1000u) << t.what << ": rebuilt from the seed parameters";
    }

    // Garbage in a record cannot reach the cache as values outside [0, 1].
    auto c = settledController();
    // Slot 0 gets a NaN, and a second value of 7.0 is set below. Type 40 is not a module the
    // controller accepts.
    Chain odd = makeChain({{kModuleDelay, std::numeric_limits<float>::quiet_NaN()}, {40, 0.5f}});
    odd.slots[0].values[1] = 7.0f;
    auto message = chainMessage(nullptr, &odd, sizeof odd);
    ASSERT_EQ(c->notify(message.get()), kResultOk);
    // NaN is stored as 0, 7.0 clamps to 1, and the unknown type leaves slot 1 empty.
    EXPECT_EQ(c->chain.slots[0].values[0], 0.0f);
    EXPECT_EQ(c->chain.slots[0].values[1], 1.0f);
    EXPECT_EQ(c->chain.slots[1].type, 0);
    // Every cached parameter, slot values included, must end up inside [0, 1].
    for (double p : c->params)
        EXPECT_TRUE(p >= 0.0 && p <= 1.0);
}

// When the message brings no usable chain, the seed parameters and the pending flag decide whether
// the cached chain stays or is regenerated from a seed.
TEST(ChainMessage, WithoutAUsableChainTheParametersDecide) {
    const Chain settled = settledController()->chain;
    const Chain sent = makeChain({{kModuleChop, 0.5f}});

    struct Case {
        const char* what;
        std::u16string seed;    // empty: no seed attribute
        uint32 chainSize;       // 0: no chain attribute
        uint32_t newSeedParams; // 0: leave the seed parameters
        bool pending;
        uint32_t expectedSeed;
        bool regenerated;
    };
    // Seed text "0" counts as no seed. Chains of 219 or 221 bytes are both refused, leaving the
    // seed parameters to decide. "4294967296" does not fit in 32 bits and is dropped. Parsing
    // "40é00" stops at the é, giving seed 40. A pending local chain ignores even a new seed.
    const Case cases[] = {
        {"seed 0, no chain, parameters match the chain", u"0", 0, 0, false, 1000, false},
        {"seed 0, no chain, the host moved the seed", u"0", 0, 2000, false, 2000, true},
        {"a 219-byte chain is ignored", u"", 219, 0, false, 1000, false},
        {"a 221-byte chain is ignored", u"", 221, 2000, false, 2000, true},
        {"a new seed regenerates", u"3000", 0, 0, false, 3000, true},
        {"text that is no number changes nothing", u"abc", 0, 0, false, 1000, false},
        {"a seed beyond 32 bits changes nothing", u"4294967296", 0, 0, false, 1000, false},
        {"non-ASCII text stops the number", u"40\u00e900", 0, 0, false, 40, true},
        {"a chain of our own waits for the processor", u"3000", 0, 0, true, 1000, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        auto c = settledController();
        if (t.newSeedParams != 0) setSeedParams(*c, t.newSeedParams);
        c->localChainPending = t.pending;
        std::vector<char> bytes(t.chainSize, 0);
        // Only the 221-byte buffer is large enough to hold the whole chain at its start. The
        // 219-byte one stays all zeros.
        if (t.chainSize >= sizeof sent) std::memcpy(bytes.data(), &sent, sizeof sent);
        auto message = chainMessage(t.seed.empty() ? nullptr : &t.seed,
                                    t.chainSize != 0 ? bytes.data() : nullptr, t.chainSize);
        ASSERT_EQ(c->notify(message.get()), kResultOk);
        if (t.regenerated) {
            EXPECT_EQ(c->currentSeed, t.expectedSeed);
            EXPECT_FALSE(sameChain(c->chain, settled));
            // The regenerated chain must equal what the expected seed produces with chaos 0.4 and
            // character 1, starting from the settled chain with no slot locked.
            EXPECT_TRUE(sameChain(c->chain, generated(t.expectedSeed, 0.4f, 1, settled, 0)));
        } else {
            EXPECT_EQ(c->currentSeed, 1000u);
            EXPECT_TRUE(sameChain(c->chain, settled));
        }
        // The message never changes the pending flag in any of these cases.
        EXPECT_EQ(c->localChainPending, t.pending);
    }
}

TEST(ChainMessage, NullMessageAndMissingAttributes) {
    auto c = settledController();
    // A null message is the only input here that is refused with an error.
    EXPECT_EQ(c->notify(nullptr), kInvalidArgument);

    // A message with the right ID whose getAttributes returns null. It must be accepted and leave
    // the seed at 1000.
    struct NoAttributes final : Vst::IMessage, host::RefCounted {
        tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
            *obj = nullptr;
            return kNoInterface;
        }
        TOVIK_HOST_REFCOUNT
        FIDString PLUGIN_API getMessageID() override { return "DicewrightChain"; }
        void PLUGIN_API setMessageID(FIDString) override {}
        Vst::IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }
    };
    auto bare = owned(new NoAttributes());
    EXPECT_EQ(c->notify(bare.get()), kResultOk);
    EXPECT_EQ(c->currentSeed, 1000u);
}

TEST(ChainMaintenance, OnlyANewSeedRegenerates) {
    auto c = settledController();
    const Chain settled = c->chain;
    // The settled chain is exactly what seed 1000, chaos 0.4 and character 1 generate.
    EXPECT_TRUE(sameChain(settled, generated(1000, 0.4f, 1)));

    c->refreshChainFromParameters();
    EXPECT_EQ(std::memcmp(&c->chain, &settled, sizeof settled), 0) << "same seed and chaos: nothing to do";

    // Chaos alone, as the editor's INTENSITY leaves it: the processor plays on with its chain and
    // makes the next one with this chaos, and so does the controller.
    c->params[kParamChaos] = 0.9;
    // A new chaos alone keeps the chain. Regeneration below happens only because lastChaos no
    // longer matches.
    c->refreshChainFromParameters();
    EXPECT_TRUE(sameChain(c->chain, settled));
    c->lastChaos = -1.0f; // asks for the seed's chain again (a damaged state does)
    c->refreshChainFromParameters();
    EXPECT_TRUE(sameChain(c->chain, generated(1000, 0.9f, 1, settled)));
    // After regenerating, lastChaos holds the chaos that was used, here 0.9.
    EXPECT_FLOAT_EQ(c->lastChaos, 0.9f);

    // The character parameter picks the profile; the locks keep slots of the chain being replaced.
    const Chain before = c->chain;
    // With slot 0 locked, the fifth argument to generated becomes 1, where the unlocked cases pass
    // 0. Character 0.5 leads to character 2.
    c->toggleSlotLock(0);
    c->params[kParamCharacter] = 0.5;
    setSeedParams(*c, 5555);
    c->refreshChainFromParameters();
    EXPECT_TRUE(sameChain(c->chain, generated(5555, 0.9f, 2, before, 1)));
    EXPECT_EQ(c->currentSeed, 5555u);

    // A seed of 0 from the parameters is rejected, so the seed from the previous step is kept.
    setSeedParams(*c, 0);
    c->refreshChainFromParameters();
    EXPECT_EQ(c->currentSeed, 5555u) << "seed 0 is no sound";
}

TEST(Parameters, SetParameterClampsAndReportsOneTriplet) {
    auto c = makeInitializedController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());

    struct Case {
        int32_t id;
        double value;
        double stored;
    };
    // Negative values clamp to 0 and 1.5 clamps to 1. NaN, infinity and 1e300 are all stored as 0.
    // Parameter 67 stores 0.1 rounded to float precision.
    const Case cases[] = {{2, 0.25, 0.25},
                          {2, -0.5, 0.0},
                          {2, 1.5, 1.0},
                          {2, std::numeric_limits<double>::quiet_NaN(), 0.0},
                          {2, std::numeric_limits<double>::infinity(), 0.0},
                          {2, 1e300, 0.0},
                          {67, 0.1, static_cast<double>(0.1f)}};
    for (const Case& t : cases) {
        handler->edits.clear();
        c->setParameter(t.id, t.value);
        EXPECT_EQ(c->params[t.id], t.stored) << t.value;
        std::vector<Vst::ParamID> ids;
        // editIds checks that the handler saw one edit triplet and collects its IDs. edits[1], the
        // middle entry, carries the stored value.
        ASSERT_TRUE(editIds(*handler, ids)) << editTrace(*handler);
        ASSERT_EQ(ids, std::vector<Vst::ParamID>{static_cast<Vst::ParamID>(t.id)});
        EXPECT_EQ(handler->edits[1].value, t.stored);
    }
    handler->edits.clear();
    // IDs outside [0, kParameterCount) are dropped silently, with nothing sent to the handler.
    c->setParameter(kParameterCount, 0.5);
    c->setParameter(-1, 0.5);
    EXPECT_TRUE(handler->edits.empty());
    // The handler is detached before the test's reference to it is released.
    c->setComponentHandler(nullptr);
}

TEST(Parameters, EditParameterMovesTheChainToo) {
    auto c = settledController();
    ASSERT_GE(c->chain.count, 1);

    // editParameter writes the cache and the matching chain slot together.
    c->editParameter(slotValueParamId(0, 2), 0.125);
    EXPECT_EQ(c->chain.slots[0].values[2], 0.125f);
    c->editParameter(slotValueParamId(5, 7), 0.75);
    EXPECT_EQ(c->chain.slots[5].values[7], 0.75f) << "hidden values are written without a check";
    // Giving slot 5 a type extends the count to 6. The slot then takes its values from the cache,
    // which keeps the 0.75 written earlier.
    c->editParameter(slotTypeParamId(5), moduleTypeValue(kModuleSkew));
    EXPECT_EQ(c->chain.count, 6);
    EXPECT_EQ(c->chain.slots[5].type, kModuleSkew);
    EXPECT_EQ(c->chain.slots[5].values[7], 0.75f) << "values reload from the cache";
    // A non-slot parameter such as mix leaves the chain's slot count alone.
    c->editParameter(kParamMix, 0.5);
    EXPECT_EQ(c->chain.count, 6);

    // Without a handler an edit only changes the cache.
    c->editParameter(slotValueParamId(0, 0), 0.5);
    EXPECT_EQ(c->params[slotValueParamId(0, 0)], 0.5);
}

TEST(Parameters, HostSeedEditsEndALocalChain) {
    // A host write to any of these three IDs cancels the pending local chain.
    for (Vst::ParamID id : {3u, 4u, 6u}) {
        auto c = makeInitializedController();
        ASSERT_TRUE(c->localChainPending);
        ASSERT_EQ(c->setParamNormalized(id, 0.5), kResultOk);
        EXPECT_FALSE(c->localChainPending) << id;
    }
}

TEST(ChainMaintenance, HostSoundChangesReachTheSlotCacheAndTheHostRereadsOnlyRealChanges) {
    auto c = settledController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    const uint32_t seed = 0x4CCD9999;
    const double high = seedHighValue(seed);
    const double low = seedLowValue(seed);
    // The new high half joined to the low half of 1000: 0x4CCD0000 | 0x03E8 gives 0x4CCD03E8. This
    // is the seed in effect after only the high half has arrived.
    const uint32_t halfway = (seed & 0xFFFF0000u) | (1000u & 0xFFFFu);

    struct Step {
        const char* what;
        Vst::ParamID id;
        double value;
        uint32_t expectedSeed;
        float expectedChaos; // of a chain made in this step
        int32_t expectedCharacter;
        bool reread; // a new chain: the slot cache changed and the host is asked to read it
    };
    // A host chaos or character alone leaves the chain as it is: the processor also plays on until
    // it makes the next chain, for a character with a seed it draws and reports back.
    const Step steps[] = {
        {"chaos alone", kParamChaos, 0.7, 1000, 0.0f, 1, false},
        {"character alone", kParamCharacter, 0.75, 1000, 0.0f, 3, false},
        {"the first half of a seed", kParamSeedHigh, high, halfway, 0.7f, 3, true},
        {"the second half", kParamSeedLow, low, seed, 0.7f, 3, true},
        {"the same half again", kParamSeedLow, low, seed, 0.0f, 3, false},
        {"the same chaos again", kParamChaos, 0.7, seed, 0.0f, 3, false},
    };
    for (const Step& t : steps) {
        SCOPED_TRACE(t.what);
        handler->restarts.clear();
        const Chain before = c->chain;
        ASSERT_EQ(c->setParamNormalized(t.id, t.value), kResultOk);
        EXPECT_EQ(c->currentSeed, t.expectedSeed);
        EXPECT_EQ(c->character, t.expectedCharacter);
        if (t.reread)
            EXPECT_TRUE(sameChain(c->chain, generated(t.expectedSeed, t.expectedChaos, 3, before)));
        else
            EXPECT_TRUE(sameChain(c->chain, before));
        // Slots at or past the chain's count must read type 0 with all eight values 0. Filled
        // slots mirror the chain exactly.
        for (int k = 0; k < kMaxSlots; ++k) {
            const int32_t type = k < c->chain.count ? c->chain.slots[k].type : 0;
            EXPECT_DOUBLE_EQ(c->params[slotTypeParamId(k)], moduleTypeValue(type)) << "slot " << k;
            for (int j = 0; j < 8; ++j)
                EXPECT_DOUBLE_EQ(c->params[slotValueParamId(k, j)],
                                 type != 0 ? c->chain.slots[k].values[j] : 0.0)
                    << "slot " << k << " value " << j;
        }
        // restartComponent with kParamValuesChanged is sent once, and only when the chain was
        // regenerated.
        EXPECT_EQ(handler->restarts,
                  t.reread ? std::vector<int32>{Vst::kParamValuesChanged} : std::vector<int32>{});
        EXPECT_TRUE(handler->edits.empty()) << "a host change is never reported back as an edit";
    }

    // A chain of our own waiting for the processor ignores the host's chaos like the rest.
    c->rerollSound();
    handler->restarts.clear();
    const Chain local = c->chain;
    ASSERT_EQ(c->setParamNormalized(kParamChaos, 0.2), kResultOk);
    EXPECT_TRUE(sameChain(c->chain, local));
    EXPECT_TRUE(handler->restarts.empty());
    c->setComponentHandler(nullptr);
}

TEST(ChainMessage, AChainThatChangesTheCacheAsksTheHostToRereadIt) {
    auto c = settledController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    const Chain sent = makeChain({{kModuleGlitch, 0.3f}});
    auto message = chainMessage(nullptr, &sent, sizeof sent);

    ASSERT_EQ(c->notify(message.get()), kResultOk);
    // A chain that differs from the cache triggers one restart. Resending the identical chain
    // below triggers none.
    EXPECT_EQ(handler->restarts, std::vector<int32>{Vst::kParamValuesChanged});
    handler->restarts.clear();
    ASSERT_EQ(c->notify(message.get()), kResultOk);
    EXPECT_TRUE(handler->restarts.empty()) << "the same chain again changes nothing";
    c->setComponentHandler(nullptr);
}
