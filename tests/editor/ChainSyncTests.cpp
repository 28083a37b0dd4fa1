// The chain the editor draws is the chain that plays. The editor's input drives a controller
// whose edits reach the real processor of the built bundle the way a host passes them on (the
// last value of each id in the next block, the processor's reported seed and mutes handed back
// to the controller); after every action the processor's chain message is compared with the
// panel's snapshot.

#include "EditorFixture.h"
#include "Playing.h"

#include "editor/Browser.h"
#include "editor/EditorKeys.h"
#include "editor/Panel.h"
#include "model/Catalogue.h"

#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>

using namespace Steinberg;
using namespace tovik;
using namespace tovik::editor;
using namespace tovik::test;

namespace {

int paramCount(int type) {
    const ModuleDescriptor* module = findModule(type);
    return module != nullptr ? module->paramCount : 0;
}

// A connection point that keeps the chain of the last chain message it was sent.
class ChainRecorder final : public tovik::test::CountingPoint {
  public:
    tresult PLUGIN_API notify(Vst::IMessage* message) override {
        const void* data = nullptr;
        uint32 size = 0;
        received = message != nullptr && message->getAttributes() != nullptr &&
                   message->getAttributes()->getBinary("chain", data, size) == kResultOk &&
                   size == sizeof(Chain);
        if (received) std::memcpy(&chain, data, sizeof chain);
        return kResultOk;
    }
    bool received = false;
    Chain chain{};
};

// The editor over a controller that is joined to a playing processor.
struct Rig {
    // relay: the host hands what the processor reports back to the controller (most do).
    explicit Rig(bool relay = true) : relay(relay) {
        FUnknownPtr<Vst::IConnectionPoint> point(processor.component);
        processorPoint = point;
        // The start a host makes: the processor's chain message reaches the controller.
        processorPoint->connect(static_cast<Vst::IConnectionPoint*>(f.controller.get()));
        settle();
    }

    // What a host does between two editor actions: the edits go to the next block (the last
    // value of each id), and what the processor reports comes back to the controller.
    void settle() {
        std::map<int32, double> edits;
        for (const auto& edit : f.handler->edits)
            if (edit.kind == 'p') edits[static_cast<int32>(edit.id)] = edit.value;
        f.handler->edits.clear();
        for (int b = 0; b < 10; ++b) {
            ASSERT_EQ(processor.run(processor.block, b == 0 ? edits : std::map<int32, double>{}), kResultOk);
            for (int32 id = 0; id < kParameterCount; ++id) {
                if (!relay) break;
                // What the processor reports: the seed, and the mutes a new seed cleared.
                if (id != kParamSeedHigh && id != kParamSeedLow && !isMuteParamId(id)) continue;
                double value = 0.0;
                if (processor.reported(id, value))
                    f.controller->setParamNormalized(static_cast<Vst::ParamID>(id), value);
            }
        }
        f.handler->edits.clear(); // nothing above is an edit of the user's
        refreshSnapshot(f.state, f.controller.get());
    }

    Chain messageChain() {
        auto recorder = owned(new ChainRecorder());
        processorPoint->connect(recorder.get());
        EXPECT_TRUE(recorder->received);
        return recorder->chain;
    }

    // The panel against the processor: the modules, every value a slot shows, the summary line,
    // and the settings that shape what plays next.
    ::testing::AssertionResult showsWhatPlays() {
        const Chain played = messageChain();
        const StateFields state = processor.state();
        const PanelSnapshot& snap = f.state.snapshot;
        const Controller& c = *f.controller;
        std::ostringstream why;
        for (int k = 0; k < kMaxSlots; ++k) {
            const int type = k < played.count ? played.slots[k].type : 0;
            if (snap.slotType[k] != static_cast<float>(type)) {
                why << "slot " << k + 1 << " shows module " << snap.slotType[k] << ", plays " << type << "; ";
                continue;
            }
            for (int i = 0; i < paramCount(type); ++i)
                if (snap.slotValues[k][i] != played.slots[k].values[i])
                    why << "slot " << k + 1 << " value " << i + 1 << " shows " << snap.slotValues[k][i]
                        << ", plays " << played.slots[k].values[i] << "; ";
        }
        char summary[192];
        chainSummary(played, summary, sizeof summary);
        if (snap.chainSummary != summary)
            why << "summary '" << snap.chainSummary << "' vs '" << summary << "'; ";
        if (state.seed != c.currentSeed) why << "seed " << c.currentSeed << " vs " << state.seed << "; ";
        if (state.character != c.character)
            why << "character " << c.character << " vs " << state.character << "; ";
        if (state.chaos != snap.chaos) why << "chaos " << snap.chaos << " vs " << state.chaos << "; ";
        if (state.lockMask != static_cast<int32_t>(c.lockMask())) why << "locks differ; ";
        if (state.muteMask != static_cast<int32_t>(c.muteMask())) why << "mutes differ; ";
        if (why.str().empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why.str();
    }

    int slotType(int k) const {
        return k < f.controller->chain.count ? f.controller->chain.slots[k].type : 0;
    }
    static int slotTop(int k) { return 494 + 60 * k; }

    void click(int x, int y) {
        f.input.buttonDown(x, y);
        f.input.buttonUp();
    }
    void drag(int x0, int y, int x1) {
        f.input.buttonDown(x0, y);
        f.input.pointerMove((x0 + x1) / 2, y);
        f.input.pointerMove(x1, y);
        f.input.buttonUp();
    }
    void intensity(double from, double to) {
        drag(170 + static_cast<int>(from * 541), 426, 170 + static_cast<int>(to * 541));
    }
    void pickModule(int k, int type) {
        click(400, slotTop(k) + 12);
        ASSERT_TRUE(f.view.menu.has_value());
        f.view.choose(type == 0 ? kCommandEmptySlot : kCommandFirstModule + type);
        f.view.menu.reset();
    }
    void audition(int card) {
        click(850, 360); // INSPIRATIONS
        ASSERT_TRUE(f.state.browserOpen);
        const Rect r = browserCardRect(card);
        click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        click(890, 380); // CLOSE
        ASSERT_FALSE(f.state.browserOpen);
    }

    bool relay;
    Playing processor;
    EditorFixture f;
    IPtr<Vst::IConnectionPoint> processorPoint;
};

} // namespace

// The orders the issue names, each an explicit case: after RANDOM, a card, undo, redo and an
// audition, INTENSITY moved from 50 % to 89 % leaves the chain that plays, and the panel with it.
TEST(ShownChain, IntensityAfterEveryKindOfNewSoundChangesNoSlot) {
    const struct {
        const char* what;
        std::function<void(Rig&)> before;
    } cases[] = {
        {"RANDOM", [](Rig& r) { r.click(480, 187); }},
        {"a character card", [](Rig& r) { r.click(112 + 184 * 2, 319); }},
        {"undo",
         [](Rig& r) {
             r.click(480, 187);
             r.settle();
             r.f.input.keyDown(Key::Z, true, false);
         }},
        {"redo",
         [](Rig& r) {
             r.click(480, 187);
             r.settle();
             r.f.input.keyDown(Key::Z, true, false);
             r.settle();
             r.f.input.keyDown(Key::Y, true, false);
         }},
        {"an audition",
         [](Rig& r) {
             r.click(480, 187);
             r.settle();
             r.audition(1);
         }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        Rig rig;
        t.before(rig);
        rig.settle();
        ASSERT_TRUE(rig.showsWhatPlays());
        const Chain before = rig.f.controller->chain;
        rig.intensity(0.5, 0.89);
        rig.settle();
        EXPECT_NEAR(rig.f.controller->params[kParamChaos], 0.89, 0.01);
        EXPECT_TRUE(sameChain(rig.f.controller->chain, before)) << "INTENSITY shapes the next draw only";
        EXPECT_TRUE(rig.showsWhatPlays());
    }
}

// RANDOM keeps the INTENSITY the user set; a character card sets it from the character's range.
TEST(ShownChain, RandomKeepsTheUsersIntensityAndACardBringsTheCharactersOwn) {
    Rig rig;
    rig.intensity(0.2, 0.06);
    rig.settle();
    const double chosen = rig.f.controller->params[kParamChaos];
    ASSERT_NEAR(chosen, 0.06, 0.01);
    for (int i = 0; i < 3; ++i) {
        rig.click(480, 187);
        rig.settle();
        EXPECT_EQ(rig.f.controller->params[kParamChaos], chosen) << "RANDOM " << i;
        EXPECT_TRUE(rig.showsWhatPlays());
    }
    for (int character = 0; character < kCharacterCount; ++character) {
        rig.click(112 + 184 * character, 319);
        rig.settle();
        const CharacterProfile profile = characterProfile(character);
        const auto chaos = static_cast<float>(rig.f.controller->params[kParamChaos]);
        EXPECT_GE(chaos, profile.chaosLow) << character;
        EXPECT_LE(chaos, profile.chaosHigh) << character;
        EXPECT_TRUE(rig.showsWhatPlays());
    }
}

// A seeded random walk through everything the editor can do to the sound.
TEST(ShownChain, EqualsThePlayedChainAfterEveryStepOfARandomSession) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const bool relay = seed % 2 == 1;
        SCOPED_TRACE(testing::Message() << "session seed " << seed << (relay ? "" : ", reports not relayed"));
        Rig rig(relay);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        const auto unit = [&] { return (random() % 1001) / 1000.0; };
        ASSERT_TRUE(rig.showsWhatPlays()) << "at the start";
        std::string log;
        for (int step = 0; step < 120; ++step) {
            const int slot = pick(kMaxSlots);
            const int top = Rig::slotTop(slot);
            std::string what;
            switch (pick(13)) {
            case 0:
                what = "RANDOM";
                rig.click(480, 187);
                break;
            case 1: {
                const int card = pick(kCharacterCount);
                what = "card " + std::to_string(card);
                rig.click(112 + 184 * card, 319);
                break;
            }
            case 2:
            case 3:
                what = "INTENSITY";
                rig.intensity(unit(), unit());
                break;
            case 4: {
                const int type = rig.slotType(slot);
                const int column = pick(5);
                if (type == 0 || column >= paramCount(type)) continue;
                what = "value drag, slot " + std::to_string(slot + 1);
                rig.drag(66 + 170 * column + pick(154), top + 40, 66 + 170 * column + pick(154));
                break;
            }
            case 5: {
                const int type = pick(kModuleCount + 1);
                what = "module " + std::to_string(type) + " into slot " + std::to_string(slot + 1);
                rig.pickModule(slot, type);
                break;
            }
            case 6:
                what = "lock " + std::to_string(slot + 1);
                rig.click(71, top + 13);
                break;
            case 7:
                if (rig.slotType(slot) == 0) continue;
                what = "mute " + std::to_string(slot + 1);
                rig.click(849, top + 13);
                break;
            case 8:
                what = "undo";
                rig.f.input.keyDown(Key::Z, true, false);
                break;
            case 9:
                what = "redo";
                rig.f.input.keyDown(Key::Y, true, false);
                break;
            case 10:
                what = "audition";
                rig.audition(pick(6));
                break;
            case 11:
                what = "preset";
                rig.click(pick(2) == 0 ? 42 : 536, 887); // < or >
                break;
            case 12: {
                const int direction = pick(4);
                what = "evolve " + std::to_string(direction);
                rig.click(97 + 154 * direction, 465);
                break;
            }
            }
            log += std::to_string(step) + ": " + what + "\n";
            rig.settle();
            ASSERT_TRUE(rig.showsWhatPlays()) << log;
        }
    }
}
