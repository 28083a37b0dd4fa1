// MORPH on the controller's side: the target it shows, targets the processor reports, MORPH TO,
// SWAP, the mod wheel, and MORPH and its target in the states.

#include "ControllerFixture.h"

#include "session/ChainMessage.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace tovik;
using namespace tovik::test;

namespace {

// Keeps the targets the controller sends: seed, chain and whether it is only the default.
class TargetPeer final : public IConnectionPoint, public host::RefCounted {
  public:
    // Answers only for IConnectionPoint and FUnknown, adding a reference for the pointer it hands
    // out; any other id clears obj and returns kNoInterface.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid) ||
            FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = static_cast<IConnectionPoint*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    TOVIK_HOST_REFCOUNT
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    // Records only messages whose id is the morph target id, so sends counts target reports alone
    // and ignores anything else the controller sends once connected. Each target message becomes
    // one Sent holding the seed parsed from its text, the chain decoded from its binary payload
    // and its kept flag.
    tresult PLUGIN_API notify(IMessage* message) override {
        if (std::string(message->getMessageID()) != kMorphTargetMessageId) return kResultOk;
        Sent sent;
        IAttributeList* a = message->getAttributes();
        // Zeroed so the parse always meets a terminator, even when the string is short; getString
        // gets the buffer size in bytes, while parseSeedText gets it in char16 units.
        TChar text[kSeedTextReadUnits] = {};
        a->getString(kChainSeedAttribute, text, sizeof text);
        sent.seed = parseSeedText(reinterpret_cast<const char16_t*>(text), kSeedTextReadUnits);
        const void* data = nullptr;
        uint32 size = 0;
        a->getBinary(kChainAttribute, data, size);
        decodeChainPayload(data, size, sent.chain);
        a->getInt(kTargetKeptAttribute, sent.kept);
        sends.push_back(sent);
        return kResultOk;
    }
    // kept starts at -1, which differs from the 0 the tests expect when the controller puts a
    // target into use.
    struct Sent {
        uint32_t seed = 0;
        Chain chain{};
        int64 kept = -1;
    };
    std::vector<Sent> sends;
};

// Each test's starting point is a controller that has read a processor state with one sound, a
// reverb then a delay, and is connected to a TargetPeer that records its target messages. The
// destructor body disconnects while both members are still alive, before they are released.
struct Connected {
    IPtr<Controller> controller = makeInitializedController();
    IPtr<TargetPeer> peer = owned(new TargetPeer());
    Connected() {
        StreamBytes processor;
        // header takes seed, chaos, mix and bypass; tail takes character, lock mask and mute mask.
        // So this sound has character 1, with nothing locked or muted.
        processor.header(0x0DD5EED, 0.5f, 1.0f, 0)
            .chain(makeChain({{kModuleReverb, 0.4f}, {kModuleDelay, 0.6f}}))
            .tail(1, 0, 0);
        EXPECT_EQ(controller->setComponentState(processor.stream().get()), kResultOk);
        controller->connect(peer.get());
    }
    ~Connected() { controller->disconnect(peer.get()); }
};

// Looks for the four bytes MTGT anywhere in the controller's state, so it tells only whether a
// target entry was written, not what it holds.
bool savesTarget(Controller& c) {
    const std::vector<char> bytes = stateBytes(c);
    const std::string text(bytes.begin(), bytes.end());
    return text.find("MTGT") != std::string::npos;
}

} // namespace

// The target shown follows the history. After two rerolls there are three entries and the target
// is history[1], the one before the playing sound. Auditioning history[1] makes history[0] the
// target. Until MORPH moves, nothing is sent and no target entry is saved.
TEST(MorphController, UntilMorphIsUsedTheTargetIsTheEntryBeforeTheSound) {
    Connected s;
    Controller& c = *s.controller;
    EXPECT_EQ(c.morphTarget(), nullptr) << "one sound: nothing to go to";
    c.rerollSound();
    const uint32_t first = c.history[0].sound.seed;
    c.rerollSound();
    ASSERT_NE(c.morphTarget(), nullptr);
    EXPECT_EQ(c.morphTarget()->seed, c.history[1].sound.seed);
    // Playing an older entry makes the one before it the target.
    ASSERT_TRUE(c.auditionSound(c.history[1].id));
    EXPECT_EQ(c.morphTarget()->seed, first);
    EXPECT_FALSE(savesTarget(c));
    EXPECT_TRUE(s.peer->sends.empty());

    // Moving MORPH takes the shown target into use: the processor is told, the project keeps it.
    c.setParamNormalized(kParamMorph, 0.3);
    ASSERT_EQ(s.peer->sends.size(), 1u);
    EXPECT_EQ(s.peer->sends[0].seed, first);
    EXPECT_EQ(s.peer->sends[0].kept, 0);
    EXPECT_TRUE(savesTarget(c));
    EXPECT_EQ(c.extras.morph, 0.3f);
}

// A seed the processor reports arrives as two parameters. Only once both halves are in does the
// controller add a history entry, parented to the playing sound, and make it the target. Its chain
// is generated from that seed with the current chaos and character.
TEST(MorphController, ATargetTheProcessorDrewJoinsTheHistoryBesideTheSound) {
    Connected s;
    Controller& c = *s.controller;
    c.rerollSound();
    const size_t entriesBefore = c.history.size();
    const uint32_t current = c.currentSoundId;
    const uint32_t drawnSeed = 0xABCD1234u;
    c.setParamNormalized(kParamTargetSeedHigh, seedHighValue(drawnSeed));
    EXPECT_EQ(c.history.size(), entriesBefore) << "half a seed is not a target yet";
    c.setParamNormalized(kParamTargetSeedLow, seedLowValue(drawnSeed));
    ASSERT_EQ(c.history.size(), entriesBefore + 1);
    EXPECT_EQ(c.currentSoundId, current) << "the sound stays the current entry";
    EXPECT_EQ(c.history.back().parentId, current);
    EXPECT_EQ(c.history.back().sound.seed, drawnSeed);
    ASSERT_NE(c.morphTarget(), nullptr);
    EXPECT_EQ(c.morphTarget()->seed, drawnSeed);
    EXPECT_TRUE(
        sameChain(c.morphTarget()->chain, generated(drawnSeed, static_cast<float>(c.params[kParamChaos]),
                                                    c.character, c.morphTarget()->chain)));
    EXPECT_TRUE(savesTarget(c));

    // A reported seed the history holds (the sound the processor kept) adds nothing.
    const uint32_t kept = c.history[0].sound.seed;
    c.setParamNormalized(kParamTargetSeedHigh, seedHighValue(kept));
    c.setParamNormalized(kParamTargetSeedLow, seedLowValue(kept));
    EXPECT_EQ(c.history.size(), entriesBefore + 1);
    EXPECT_EQ(c.morphTarget()->seed, kept);
}

// morphTo refuses an id no history entry has (999 here) and sends nothing. A known id becomes the
// target at once, with one message and a saved entry, without MORPH having moved.
TEST(MorphController, MorphToAndSwap) {
    Connected s;
    Controller& c = *s.controller;
    c.rerollSound();
    c.rerollSound();
    const HistoryEntry first = c.history[0];
    const uint32_t soundSeed = c.history[2].sound.seed;
    EXPECT_FALSE(c.morphTo(999));
    ASSERT_TRUE(c.morphTo(first.id));
    ASSERT_EQ(s.peer->sends.size(), 1u);
    EXPECT_EQ(s.peer->sends[0].seed, first.sound.seed);
    EXPECT_EQ(s.peer->sends[0].kept, 0);
    EXPECT_TRUE(savesTarget(c));

    // SWAP: the target plays (as its own history entry), the sound becomes the target.
    const double morph = 0.7;
    c.setParamNormalized(kParamMorph, morph);
    ASSERT_TRUE(c.swapMorph());
    // After the swap the first entry plays, and the sound that was playing, history[2], becomes
    // the target and is sent again.
    EXPECT_EQ(c.currentSoundId, first.id);
    EXPECT_EQ(c.currentSeed, first.sound.seed);
    ASSERT_NE(c.morphTarget(), nullptr);
    EXPECT_EQ(c.morphTarget()->seed, soundSeed);
    EXPECT_EQ(s.peer->sends.back().seed, soundSeed);
    // params hold MORPH at float precision, so 0.7 is compared after a round trip through float.
    EXPECT_EQ(c.params[kParamMorph], static_cast<double>(static_cast<float>(morph)))
        << "MORPH stays where it is";
    // And back.
    ASSERT_TRUE(c.swapMorph());
    EXPECT_EQ(c.currentSeed, soundSeed);
    EXPECT_EQ(c.morphTarget()->seed, first.sound.seed);
}

// The mod wheel maps to MORPH on bus 0 for every channel tried. Another controller number, or the
// mod wheel on bus 1, gets kResultFalse.
TEST(MorphController, TheModWheelMovesMorph) {
    auto c = makeInitializedController();
    FUnknownPtr<IMidiMapping> mapping(static_cast<IEditController*>(c.get()));
    ASSERT_TRUE(mapping);
    ParamID id = 0;
    for (int16 channel : {0, 9, 15}) {
        EXPECT_EQ(mapping->getMidiControllerAssignment(0, channel, kCtrlModWheel, id), kResultTrue);
        EXPECT_EQ(id, static_cast<ParamID>(kParamMorph));
    }
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, kCtrlVolume, id), kResultFalse);
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, kCtrlModWheel, id), kResultFalse);
}

// The two extra entries are written by hand, each as a tag, a byte length and a payload. The first
// carries MORPH's float in 4 bytes. The target's payload is 16 bytes (seed 4242, character 2,
// chaos 0.5, slot count) plus 36 for its one slot.
TEST(MorphController, TheProcessorsStateBringsMorphAndItsTarget) {
    auto c = makeInitializedController();
    const Chain target = makeChain({{kModuleChop, 0.2f}});
    StreamBytes processor;
    processor.header(0x0DD5EED, 0.5f, 1.0f, 0).chain(makeChain({{kModuleReverb, 0.4f}})).tail(1, 0, 0);
    processor.u32(0x4850524D).u32(4).f32(0.625f);
    processor.u32(0x5447544D).u32(16 + 36).u32(4242).u32(2).f32(0.5f).chain(target);
    ASSERT_EQ(c->setComponentState(processor.stream().get()), kResultOk);
    EXPECT_EQ(c->params[kParamMorph], 0.625);
    ASSERT_NE(c->morphTarget(), nullptr);
    EXPECT_EQ(c->morphTarget()->seed, 4242u);
    EXPECT_EQ(c->morphTarget()->character, 2);
    EXPECT_TRUE(sameChain(c->morphTarget()->chain, target));
    EXPECT_TRUE(savesTarget(*c));
}

// MORPH decides which side EVOLVE varies. At 0.4 it varies the sound and leaves the target's chain
// alone. At 0.6 the sound stays and the target varies: it keeps its seed, is sent again, and joins
// the history as a Wilder entry parented to the playing sound.
TEST(MorphController, EvolveVariesTheSoundMorphStandsNearer) {
    Connected s;
    Controller& c = *s.controller;
    c.rerollSound();
    c.rerollSound();
    ASSERT_TRUE(c.morphTo(c.history[0].id));
    const MorphTarget target = *c.morphTarget();
    const uint32_t current = c.currentSoundId;
    c.setEvolveAmount(0.8);

    // Nearer the sound: the sound varies, as without a target.
    c.setParamNormalized(kParamMorph, 0.4);
    ASSERT_TRUE(c.evolve(EvolveKind::Wilder, 99));
    EXPECT_NE(c.currentSoundId, current);
    EXPECT_TRUE(sameChain(c.morphTarget()->chain, target.chain));

    // Nearer the target: the target varies and joins the history beside the sound.
    const uint32_t now = c.currentSoundId;
    const Chain varied = c.chain;
    const size_t sends = s.peer->sends.size();
    c.setParamNormalized(kParamMorph, 0.6);
    ASSERT_TRUE(c.evolve(EvolveKind::Wilder, 99));
    EXPECT_EQ(c.currentSoundId, now);
    EXPECT_TRUE(sameChain(c.chain, varied));
    EXPECT_FALSE(sameChain(c.morphTarget()->chain, target.chain));
    EXPECT_EQ(c.morphTarget()->seed, target.seed);
    ASSERT_EQ(s.peer->sends.size(), sends + 1);
    EXPECT_TRUE(sameChain(s.peer->sends.back().chain, c.morphTarget()->chain));
    EXPECT_EQ(c.history.back().origin, SoundOrigin::Wilder);
    EXPECT_EQ(c.history.back().parentId, now);
}
