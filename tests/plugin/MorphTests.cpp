// MORPH through the bundle: the ends play the sounds themselves, RANDOM above 0 draws a target and
// leaves the sound alone, the target the controller sends takes over, and a project saves MORPH
// and its target once MORPH is in use and not before.

#include "Playing.h"

#include "hostlib/HostObjects.h"
#include "model/Generator.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::test::Playing;
using tovik::test::StateWriter;

namespace {

constexpr uint32_t kMorphTag = 0x4850524D;  // "MRPH"
constexpr uint32_t kTargetTag = 0x5447544D; // "MTGT"

// Holds one sound as the tests build it: the seed and character it was drawn from, and the chain
// generated from them.
struct Drawn {
    uint32_t seed;
    int32_t character;
    tovik::Chain chain{};
};

Drawn drawn(uint32_t seed, int32_t character) {
    Drawn d{seed, character};
    // The chain is generated with chaos 0.5 and the character's profile, the same chaos written
    // for the target in stateOf and sent in sendTarget.
    tovik::generateChain(d.chain, seed, 0.5f, tovik::characterProfile(character));
    return d;
}

// A processor state that plays a, with MORPH at morph towards target when one is given.
std::vector<char> stateOf(const Drawn& a, const Drawn* target = nullptr, float morph = 0.0f) {
    StateWriter w;
    // The base state is the header with the seed, the chain, the character word and two zero
    // words; any extra entries follow it, each as a tag word, a length word and that many bytes.
    w.header(a.seed).chain(a.chain).word(static_cast<uint32_t>(a.character)).word(0).word(0);
    // MORPH is written only when it is not 0, as a 4-byte entry holding one float.
    if (morph != 0.0f) w.word(kMorphTag).word(4).real(morph);
    if (target != nullptr) {
        // The declared length is 16 plus 36 per chain entry, so a chain of 3 entries gives 124
        // bytes.
        w.word(kTargetTag).word(16 + 36 * static_cast<uint32_t>(target->chain.count));
        w.word(target->seed).word(static_cast<uint32_t>(target->character)).real(0.5f);
        w.chain(target->chain);
    }
    return w.bytes;
}

// The extra entry with that tag in a saved state; empty when there is none.
std::vector<char> entry(const std::vector<char>& state, uint32_t tag) {
    const tovik::test::StateFields fields = tovik::test::parseState(state);
    // Extra entries start right after the base state of 40 plus 36 bytes per chain entry: with 3
    // entries, at byte 148.
    size_t at = 40 + 36 * static_cast<size_t>(fields.chain.count);
    auto word = [&](size_t pos) {
        uint32_t v = 0;
        std::memcpy(&v, state.data() + pos, 4);
        return v;
    };
    // Walks the tag and length entries until fewer than the 8 bytes of an entry head remain,
    // skipping each payload by its length.
    while (at + 8 <= state.size()) {
        const uint32_t length = word(at + 4);
        if (word(at) == tag)
            return {state.begin() + static_cast<long>(at + 8),
                    state.begin() + static_cast<long>(at + 8 + length)};
        at += 8 + length;
    }
    // No entry carries the tag, including when the state ends at the base state.
    return {};
}

uint32_t targetSeed(const std::vector<char>& state) {
    // The target payload starts with its seed, as stateOf writes it; 0 comes back when no target
    // is saved, and the tests read 0 as no target.
    const std::vector<char> target = entry(state, kTargetTag);
    uint32_t seed = 0;
    if (target.size() >= 4) std::memcpy(&seed, target.data(), 4);
    return seed;
}

std::vector<float> render(Playing& p, int blocks) {
    // Per block, the left channel's samples come first and then the right's, so two renders
    // compare equal only if both channels match sample for sample.
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        p.run(p.block);
        const std::vector<float> l = p.output(0, p.block);
        const std::vector<float> r = p.output(1, p.block);
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

void sendTarget(Playing& p, const Drawn& target, bool kept) {
    // Delivers the target through the processor's connection point, in the way the controller
    // would.
    FUnknownPtr<IConnectionPoint> point(p.component);
    // A failure here only leaves sendTarget; the calling test goes on.
    ASSERT_TRUE(point);
    IPtr<tovik::host::Message> message = owned(new tovik::host::Message());
    message->setMessageID("DicewrightMorphTarget");
    IAttributeList* attributes = message->getAttributes();
    const std::string digits = std::to_string(target.seed);
    // Each ASCII digit widens to one UTF-16 unit, giving the decimal seed as the TChar text the
    // attribute takes.
    std::u16string text(digits.begin(), digits.end());
    attributes->setString("seed", reinterpret_cast<const TChar*>(text.c_str()));
    attributes->setInt("character", target.character);
    attributes->setFloat("chaos", 0.5);
    // The whole Chain struct goes as raw bytes, including entries beyond its count.
    attributes->setBinary("chain", &target.chain, sizeof(tovik::Chain));
    attributes->setInt("kept", kept ? 1 : 0);
    EXPECT_EQ(point->notify(message.get()), kResultOk);
}

} // namespace

TEST(Morph, TheEndsPlayTheSoundAndTheTargetThemselves) {
    for (int32 sampleSize : {kSample32, kSample64}) {
        for (int32_t character = 0; character < tovik::kCharacterCount; ++character) {
            SCOPED_TRACE(::testing::Message() << "character " << character << " sample size " << sampleSize);
            const Drawn a = drawn(1000u + static_cast<uint32_t>(character), character);
            // The target takes the next character, wrapping modulo 5, so that the two ends use
            // different characters.
            const Drawn b = drawn(2000u + static_cast<uint32_t>(character), (character + 1) % 5);
            auto play = [&](const std::vector<char>& state) {
                Playing p(48000.0, 512, sampleSize);
                p.fillInput(5);
                EXPECT_EQ(p.loadState(state), kResultOk);
                return render(p, 40);
            };
            const std::vector<float> alone = play(stateOf(a));
            // A saved target with MORPH at 0 must render exactly like the state with no target.
            EXPECT_EQ(play(stateOf(a, &b, 0.0f)), alone) << "a target at 0 changes nothing";
            EXPECT_EQ(play(stateOf(a, &b, 1.0f)), play(stateOf(b))) << "at 1 the target plays alone";
        }
    }
}

TEST(Morph, RandomAboveZeroDrawsATargetAndLeavesTheSound) {
    const Drawn a = drawn(31u, tovik::kCharacterSpace);
    const Drawn b = drawn(32u, tovik::kCharacterDrift);
    Playing p;
    p.fillInput(7);
    ASSERT_EQ(p.loadState(stateOf(a, &b, 0.5f)), kResultOk);
    // RANDOM goes to 0 and then to 1 in separate blocks, so that it moves from 0 to 1.
    p.run(512, {{tovik::kParamRandomize, 0.0}});
    p.run(512, {{tovik::kParamRandomize, 1.0}});
    const std::vector<char> saved = p.saveState();
    const tovik::test::StateFields fields = tovik::test::parseState(saved);
    // With MORPH above 0, the saved sound keeps a's seed and its chain byte for byte.
    EXPECT_EQ(fields.seed, a.seed);
    EXPECT_EQ(std::memcmp(&fields.chain, &a.chain, sizeof(tovik::Chain)), 0);
    const uint32_t drawnSeed = targetSeed(saved);
    EXPECT_NE(drawnSeed, 0u);
    // The target is newly drawn: neither absent nor the loaded b.
    EXPECT_NE(drawnSeed, b.seed);
    double high = -1.0, low = -1.0;
    ASSERT_TRUE(p.reported(tovik::kParamTargetSeedHigh, high));
    ASSERT_TRUE(p.reported(tovik::kParamTargetSeedLow, low));
    // The two seed halves the processor reports must join to the seed saved as the target.
    EXPECT_EQ(tovik::seedFromValues(high, low), drawnSeed) << "the controller hears of the drawn target";

    // Back at 0, RANDOM draws the sound again, and the sound it replaces becomes the target.
    p.run(512, {{tovik::kParamMorph, 0.0}, {tovik::kParamRandomize, 0.0}});
    p.run(512, {{tovik::kParamRandomize, 1.0}});
    const std::vector<char> after = p.saveState();
    EXPECT_NE(tovik::test::parseState(after).seed, a.seed);
    EXPECT_EQ(targetSeed(after), a.seed);
    EXPECT_TRUE(entry(after, kMorphTag).empty()) << "MORPH at 0 is not saved";
}

TEST(Morph, AProjectThatNeverUsedMorphSavesWhatItAlwaysDid) {
    Playing p;
    p.fillInput(3);
    for (int i = 0; i < 4; ++i) {
        p.run(512, {{tovik::kParamRandomize, 0.0}});
        p.run(512, {{tovik::kParamRandomize, 1.0}});
    }
    const std::vector<char> saved = p.saveState();
    const tovik::test::StateFields fields = tovik::test::parseState(saved);
    // No extra entries at all: with a chain of 3 entries the state is exactly 148 bytes.
    EXPECT_EQ(saved.size(), 40u + 36u * static_cast<size_t>(fields.chain.count));

    // Moving MORPH puts it in use: the target that was kept all along is saved from then on.
    p.run(512, {{tovik::kParamMorph, 0.4}});
    const std::vector<char> used = p.saveState();
    EXPECT_NE(targetSeed(used), 0u);
    // MORPH is saved as one 4-byte float once it has moved.
    ASSERT_EQ(entry(used, kMorphTag).size(), 4u);
    Playing reloaded;
    ASSERT_EQ(reloaded.loadState(used), kResultOk);
    // Loading and saving again gives the same bytes, entries included.
    EXPECT_EQ(reloaded.saveState(), used);
}

TEST(Morph, TheControllersTargetTakesOverAndItsDefaultOnlyFillsAGap) {
    const Drawn a = drawn(51u, tovik::kCharacterRhythmic);
    const Drawn chosen = drawn(52u, tovik::kCharacterMicro);
    const Drawn fallback = drawn(53u, tovik::kCharacterSpace);
    struct Case {
        const char* what;
        bool hasTarget; // the loaded state names one already
        bool kept;
        uint32_t expected;
    };
    // Only a kept default that meets a target already in the state leaves that target, which is
    // fallback; every other case ends with chosen.
    const Case cases[] = {
        {"a chosen target replaces the one there", true, false, chosen.seed},
        {"a chosen target where none was", false, false, chosen.seed},
        {"the default where none was; saved once MORPH moves", false, true, chosen.seed},
        {"the default does not replace the one there", true, true, fallback.seed},
    };
    for (bool processing : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (processing ? ", while processing" : ""));
            // When processing is false, the message arrives before the processor starts, and start
            // is called after it.
            Playing p(48000.0, 512, kSample32, 2, 2, processing);
            p.fillInput(9);
            ASSERT_EQ(p.loadState(c.hasTarget ? stateOf(a, &fallback, 0.0f) : stateOf(a)), kResultOk);
            sendTarget(p, chosen, c.kept);
            if (!processing) p.start();
            p.run(512);
            const std::vector<char> before = p.saveState();
            if (c.kept && !c.hasTarget) {
                // A kept default that filled a gap is not saved while MORPH has not moved.
                EXPECT_EQ(targetSeed(before), 0u) << "a default is not saved until MORPH is used";
            }
            // Moving MORPH puts it in use, so the target is saved from this block on.
            p.run(512, {{tovik::kParamMorph, 0.5}});
            EXPECT_EQ(targetSeed(p.saveState()), c.expected);
        }
    }
}
