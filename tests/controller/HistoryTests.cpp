// The sound history and undo stack: numbering, parents and origins, eviction, undo and redo,
// auditioning, favourites, the evolve amount, and the history section of the controller state.

#include "ControllerFixture.h"

#include "model/Catalogue.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace tovik;
using namespace tovik::test;

namespace {

// The three fields a test compares as a whole; defaulted equality plus the printer below lets
// gtest show a mismatch as "#id<-parent origin".
struct EntryView {
    uint32_t id;
    uint32_t parentId;
    SoundOrigin origin;
    bool operator==(const EntryView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const EntryView& e) {
    return out << "#" << e.id << "<-" << e.parentId << " "
               << soundOriginLabel(static_cast<uint32_t>(e.origin));
}

// Entries are listed in history order, oldest first.
std::vector<EntryView> entries(const Controller& c) {
    std::vector<EntryView> out;
    for (const HistoryEntry& e : c.history)
        out.push_back({e.id, e.parentId, e.origin});
    return out;
}

// Linear search by id; nullptr means the entry is absent, for instance evicted. The pointer is
// valid only until the history next changes.
const HistoryEntry* entryWithId(const Controller& c, uint32_t id) {
    for (const HistoryEntry& e : c.history)
        if (e.id == id) return &e;
    return nullptr;
}

// A sound of its own: one module whose values all equal value, at a fixed seed.
Sound soundWith(int32_t type, float value, uint32_t seed) {
    // The type must have a catalogue entry, since findModule's result is used without a check;
    // every parameter of slot 0 gets the same value.
    Sound s;
    s.character = 2;
    s.seed = seed;
    s.chaos = 0.4f;
    s.mix = 0.8f;
    s.slots[0].type = static_cast<float>(type);
    for (int j = 0; j < findModule(type)->paramCount; ++j)
        s.slots[0].values[j] = value;
    return s;
}

// Everything the history section saves and the undo stack, for before/after comparisons.
struct HistoryState {
    // Copies of every history field the controller state saves, plus the undo stack, taken by
    // value so later changes to the controller cannot alter them.
    std::vector<HistoryEntry> history;
    uint32_t currentSoundId, nextSoundId;
    float evolveAmount;
    int32_t undoCount, undoIndex;
    UndoStack undoStack;

    explicit HistoryState(const Controller& c)
        : history(c.history), currentSoundId(c.currentSoundId), nextSoundId(c.nextSoundId),
          evolveAmount(c.evolveAmount), undoCount(c.undoCount), undoIndex(c.undoIndex),
          undoStack(c.undoStack) {}
};

// Compares field by field rather than whole entries, so a failure names the entry index and the
// field.
void expectSameHistory(const HistoryState& a, const HistoryState& b) {
    ASSERT_EQ(a.history.size(), b.history.size());
    for (size_t i = 0; i < a.history.size(); ++i) {
        const HistoryEntry &x = a.history[i], &y = b.history[i];
        EXPECT_EQ(x.id, y.id) << i;
        EXPECT_EQ(x.parentId, y.parentId) << i;
        EXPECT_EQ(x.origin, y.origin) << i;
        EXPECT_EQ(x.favourite, y.favourite) << i;
        EXPECT_TRUE(x.sound == y.sound) << i;
    }
    EXPECT_EQ(a.currentSoundId, b.currentSoundId);
    EXPECT_EQ(a.nextSoundId, b.nextSoundId);
    // Compared by bytes, so a NaN amount matches itself, and 0.0f and -0.0f count as different.
    EXPECT_EQ(std::memcmp(&a.evolveAmount, &b.evolveAmount, sizeof(float)), 0);
    EXPECT_EQ(a.undoCount, b.undoCount);
    EXPECT_EQ(a.undoIndex, b.undoIndex);
    // Only the first undoCount steps are compared; slots past the count may hold anything.
    for (int i = 0; i < a.undoCount; ++i)
        EXPECT_TRUE(a.undoStack[i] == b.undoStack[i]) << "undo step " << i;
}

// A fresh controller that has heard from its processor: the processor's sound (seed 0x0DD5EED,
// a reverb and a delay, character 1) came with its state, and is entry #1.
IPtr<Controller> heardController() {
    // Initialized controller that then receives a processor state; the tests expect this to become
    // entry #1, marked Random, with one undo step.
    auto c = makeInitializedController();
    StreamBytes processor;
    processor.header(0x0DD5EED, 0.5f, 1.0f, 0)
        .chain(makeChain({{kModuleReverb, 0.4f}, {kModuleDelay, 0.6f}}))
        .tail(1, 0, 0);
    EXPECT_EQ(c->setComponentState(processor.stream().get()), kResultOk);
    return c;
}

// Fills the history to its limit with new random sounds.
void fillHistory(Controller& c) {
    // Each reroll without edits adds exactly one entry, so this stops at the limit; the eviction
    // tests then assert 48 entries, ids 1 to 48.
    while (c.history.size() < static_cast<size_t>(kHistoryLimit))
        c.rerollSound();
}

// Changes a value of the first slot: an edit the user has not recorded yet.
void editFirstSlot(Controller& c, double value) {
    // No undo step is pushed, so the change stays unrecorded until something captures it.
    c.editParameter(slotValueParamId(0, 0), value);
}

} // namespace

// ---- Numbering, parents and origins ----

// A fresh instance hears its processor in one of several ways, or not at all. The history's
// first entry is the sound that plays, once, marked as drawn by chance; the controller's own
// first draw, shown before the processor's sound arrived, never enters it.
TEST(History, AFreshInstanceRecordsOnlyTheSoundItHears) {
    const Chain played = makeChain({{kModuleChorus, 0.3f}, {kModuleReverb, 0.6f}});
    // Builds a processor state with the given seed and chain; the same header and tail are used
    // for every order, so only seed and chain vary.
    const auto processorState = [&](uint32_t seed, const Chain& chain) {
        StreamBytes bytes;
        bytes.header(seed, 0.5f, 1.0f, 0).chain(chain).tail(1, 0, 0);
        return bytes.stream();
    };
    // Sends the chain message: the seed as UTF-16 decimal text, the chain as its raw bytes and a
    // chaos value.
    const auto message = [&](Controller& c) {
        auto m = owned(new host::Message());
        m->setMessageID("DicewrightChain");
        const std::u16string seed = u"3054198";
        m->getAttributes()->setString("seed", reinterpret_cast<const Vst::TChar*>(seed.c_str()));
        m->getAttributes()->setBinary("chain", &played, sizeof played);
        m->getAttributes()->setFloat("chaos", 0.5);
        ASSERT_EQ(c.notify(m.get()), kResultOk);
    };
    struct Order {
        const char* what;
        std::function<void(Controller&)> hear;
        uint32_t seed;  // of the sound heard; 0 when nothing was heard
        bool generated; // the chain comes from the seed, at the processor's first chaos 0.5
    };
    // Each order either delivers a sound (seed set) or leaves the first draw provisional (seed 0).
    const Order orders[] = {
        {"the chain message", message, 3054198, false},
        {"the processor state",
         [&](Controller& c) {
             ASSERT_EQ(c.setComponentState(processorState(3054198, played).get()), kResultOk);
         },
         3054198, false},
        {"the state before the message",
         [&](Controller& c) {
             ASSERT_EQ(c.setComponentState(processorState(3054198, played).get()), kResultOk);
             message(c);
         },
         3054198, false},
        {"a first state, then the project's",
         [&](Controller& c) {
             // Two states in turn: only the second, the project's seed 3054198 with the played
             // chain, may become entry #1.
             ASSERT_EQ(c.setComponentState(processorState(777, makeChain({{kModuleChop, 0.5f}})).get()),
                       kResultOk);
             ASSERT_EQ(c.setComponentState(processorState(3054198, played).get()), kResultOk);
         },
         3054198, false},
        {"only the reported seed, in two halves",
         [&](Controller& c) {
             // Only the seed arrives, as its high and low halves; the controller must build the
             // chain from it, compared below against generated(seed, 0.5, 1).
             c.setParamNormalized(kParamSeedHigh, seedHighValue(0x2E9A0F37u));
             c.setParamNormalized(kParamSeedLow, seedLowValue(0x2E9A0F37u));
         },
         0x2E9A0F37u, true},
        {"nothing", [](Controller&) {}, 0, false},
        {"nothing but edits of the first draw",
         [](Controller& c) {
             // Lock and mix edits on the provisional first draw still leave it provisional, with
             // no entry and no undo.
             c.toggleSlotLock(0);
             c.editParameter(kParamMix, 0.5);
         },
         0, false},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.what);
        auto c = makeInitializedController();
        EXPECT_TRUE(c->history.empty()) << "the first draw is no sound anybody heard";
        order.hear(*c);
        // Seed 0 marks the orders that heard nothing.
        if (order.seed == 0) {
            EXPECT_TRUE(c->soundProvisional());
            EXPECT_TRUE(c->history.empty());
            EXPECT_FALSE(c->canUndo());
        } else {
            EXPECT_FALSE(c->soundProvisional());
            // Whichever way the sound arrived, exactly one entry: id 1, no parent, origin Random.
            ASSERT_EQ(entries(*c), (std::vector<EntryView>{{1, 0, SoundOrigin::Random}}));
            EXPECT_EQ(c->history[0].sound.seed, order.seed);
            const Chain expected = order.generated ? generated(order.seed, 0.5f, 1) : played;
            EXPECT_TRUE(sameChain(c->chain, expected));
            EXPECT_TRUE(c->history[0].sound == c->snapshotSound());
            EXPECT_EQ(c->undoCount, 1);
            EXPECT_EQ(c->currentSoundId, 1u);
        }
        // Opening the browser records the sound as the user left it: nothing new here.
        const size_t entriesBefore = c->history.size();
        // Pushing with CapturedEdits is what opening the browser does; it must add nothing, either
        // because the sound matches entry #1 or because no sound was heard.
        c->pendingOrigin = SoundOrigin::CapturedEdits;
        c->pushUndo();
        EXPECT_EQ(c->history.size(), entriesBefore);

        c->rerollSound();
        EXPECT_EQ(c->history.back().origin, SoundOrigin::Random);
        // Parent 1 when a sound was heard, 0 when the history was empty, since there is no entry
        // to descend from.
        EXPECT_EQ(c->history.back().parentId, order.seed == 0 ? 0u : 1u);
        EXPECT_EQ(c->history.size(), entriesBefore + 1) << "no captured edits of a sound nobody heard";
    }
}

// Locks shape the next draw; they change nothing that is heard, so they add no entry. The entry
// and the undo step take the locks, so that UNDO brings them back with the sound.
TEST(History, LocksAddNoEntryAndComeBackWithUndo) {
    auto c = heardController();
    // Bit 1 of the lock mask, 0b10, expected below in entry #1 rather than as a new entry.
    c->toggleSlotLock(1);
    c->pendingOrigin = SoundOrigin::CapturedEdits;
    c->pushUndo(); // the browser opens
    EXPECT_EQ(entries(*c), (std::vector<EntryView>{{1, 0, SoundOrigin::Random}}));
    EXPECT_EQ(c->history[0].sound.lockMask, 0b10u);

    c->rerollSound();
    EXPECT_EQ(entries(*c),
              (std::vector<EntryView>{{1, 0, SoundOrigin::Random}, {2, 1, SoundOrigin::Random}}));
    // Undoing the reroll brings back the step holding the lock, so the mask returns along with the
    // sound.
    c->undo();
    EXPECT_EQ(c->lockMask(), 0b10u);
    EXPECT_EQ(c->currentSoundId, 1u);
    EXPECT_EQ(c->history.size(), 2u);
}

TEST(History, ThreeRandomsWithoutEditsChainOneAfterAnother) {
    auto c = heardController();
    c->rerollSound();
    c->rerollSound();
    EXPECT_EQ(entries(*c),
              (std::vector<EntryView>{
                  {1, 0, SoundOrigin::Random}, {2, 1, SoundOrigin::Random}, {3, 2, SoundOrigin::Random}}));
    EXPECT_EQ(c->undoCount, 3);
    // The index is that of the last step, one below the count.
    EXPECT_EQ(c->undoIndex, 2);
    EXPECT_EQ(c->currentSoundId, 3u);
    EXPECT_TRUE(c->undoStack[2] == c->history[2].sound);
}

TEST(History, AnEditIsCapturedBeforeTheNextSoundReplacesIt) {
    auto c = heardController();
    // Picks a target on the far side of 0.5 from the current value, so the edit always changes it.
    editFirstSlot(*c, c->chain.slots[0].values[0] > 0.5f ? 0.1 : 0.9);
    const Sound edited = c->snapshotSound();
    c->rerollSound();
    // The capture takes id 2 before the reroll takes id 3, so the new sound's parent is the
    // capture, not #1.
    EXPECT_EQ(entries(*c), (std::vector<EntryView>{{1, 0, SoundOrigin::Random},
                                                   {2, 1, SoundOrigin::CapturedEdits},
                                                   {3, 2, SoundOrigin::Random}}));
    EXPECT_TRUE(c->history[1].sound == edited);
    EXPECT_EQ(c->undoCount, 3);
}

TEST(History, APresetEntryKeepsNoName) {
    auto c = heardController();
    // A Preset is built from a Sound, then given a name and instrument that the entry must not
    // keep.
    Preset p = soundWith(kModuleDelay, 0.3f, 777);
    p.name = "Tape Room";
    p.instrument = "keys";
    c->applyPreset(p);
    ASSERT_EQ(c->history.size(), 2u);
    EXPECT_EQ(c->history[1].origin, SoundOrigin::Preset);
    EXPECT_TRUE(c->history[1].sound.name.empty());
    EXPECT_TRUE(c->history[1].sound.instrument.empty());
    // The name lives on in the controller's current preset name even though the entry drops it.
    EXPECT_EQ(c->currentPresetName, "Tape Room");
}

// ---- Eviction ----

TEST(History, EvictionSkipsFavouritesAndOrphansTheChildren) {
    auto c = heardController();
    fillHistory(*c);
    // #1 plus 47 rerolls fill the 48 slots with ids 1 to 48.
    ASSERT_EQ(c->history.back().id, 48u);
    ASSERT_TRUE(c->toggleFavourite(1));
    // history[2] is #3, whose parent is #2, the entry about to be evicted.
    ASSERT_EQ(c->history[2].parentId, 2u);

    // Adding #49 to a full history evicts the oldest entry that is not a favourite: #1 is starred,
    // so #2 goes.
    c->rerollSound();
    ASSERT_EQ(c->history.size(), 48u);
    EXPECT_EQ(c->history[0].id, 1u) << "the favourite stays";
    EXPECT_EQ(c->history[1].id, 3u) << "#2 was the oldest that could go";
    EXPECT_EQ(c->history[1].parentId, 0u) << "#2's child is a root now";
    EXPECT_EQ(entryWithId(*c, 49)->parentId, 48u);
    EXPECT_EQ(c->currentSoundId, 49u);

    // The current entry is skipped too: audition the oldest entry that could go, then move on.
    auto d = heardController();
    fillHistory(*d);
    // Sixteen favourites, ids 1 to 16, so the oldest entry that could otherwise go is #17.
    for (uint32_t id = 1; id <= 16; ++id)
        ASSERT_TRUE(d->toggleFavourite(id));
    // Auditioning #17 makes it current; with no edits there is nothing to capture, so the count
    // stays 48.
    ASSERT_TRUE(d->auditionSound(17));
    ASSERT_EQ(d->history.size(), 48u) << "nothing was left to capture";
    // #17 is current and so kept; #18 is evicted instead, and #49 descends from the auditioned
    // #17.
    d->rerollSound();
    EXPECT_NE(entryWithId(*d, 17), nullptr);
    EXPECT_EQ(entryWithId(*d, 18), nullptr);
    EXPECT_EQ(entryWithId(*d, 49)->parentId, 17u);
}

TEST(History, WhenNothingCanBeEvictedTheSoundReachesOnlyTheUndoStack) {
    // Not reachable through favourites alone (16 of 48); built directly to show the rule.
    auto c = heardController();
    fillHistory(*c);
    // Starring every entry directly, bypassing toggleFavourite's limit of 16, leaves nothing that
    // may be evicted.
    for (HistoryEntry& e : c->history)
        e.favourite = true;
    const HistoryState before(*c);
    c->rerollSound();
    EXPECT_EQ(c->history.size(), 48u);
    EXPECT_EQ(c->history.back().id, 48u);
    EXPECT_EQ(c->currentSoundId, 48u);
    // The history stays at #48 and current stays 48, yet id 49 is consumed, so the next id is 50.
    EXPECT_EQ(c->nextSoundId, 50u) << "the id is used up all the same";
    EXPECT_TRUE(c->undoStack[c->undoIndex] == c->snapshotSound());
    // The new sound still becomes an undo step, distinct from the step that was on top before.
    EXPECT_FALSE(c->undoStack[c->undoIndex] == before.undoStack[before.undoIndex]);
}

// ---- Undo and redo ----

TEST(Undo, TwentySoundsKeepTheNewestSixteen) {
    auto c = heardController();
    // sounds[i] is the (i+1)-th sound, id i+1: #1 heard, then 19 rerolls.
    std::vector<Sound> sounds{c->snapshotSound()};
    for (int i = 1; i < 20; ++i) {
        c->rerollSound();
        sounds.push_back(c->snapshotSound());
    }
    // 20 sounds, 16 steps kept: the four oldest, sounds[0] to sounds[3], fall off.
    EXPECT_EQ(c->undoCount, 16);
    EXPECT_EQ(c->undoIndex, 15);
    int undos = 0;
    while (c->canUndo()) {
        c->undo();
        ++undos;
    }
    EXPECT_EQ(undos, 15);
    EXPECT_EQ(c->undoIndex, 0);
    // The oldest kept step is sounds[4], id 5.
    EXPECT_TRUE(c->snapshotSound() == sounds[4]);
    EXPECT_EQ(c->currentSoundId, 5u);
    c->undo(); // at the first step: nothing
    EXPECT_EQ(c->undoIndex, 0);
    EXPECT_TRUE(c->snapshotSound() == sounds[4]);
    EXPECT_EQ(c->history.size(), 20u) << "undo adds no entries";

    while (c->canRedo())
        c->redo();
    EXPECT_TRUE(c->snapshotSound() == sounds[19]);
    EXPECT_EQ(c->currentSoundId, 20u);
    c->redo(); // at the last step: nothing
    EXPECT_EQ(c->undoIndex, 15);
}

TEST(Undo, ANewSoundAfterUndoDropsTheRedoSteps) {
    auto c = heardController();
    c->rerollSound();
    c->rerollSound();
    // Two undos reach #1 at index 0, leaving two redo steps.
    c->undo();
    c->undo();
    ASSERT_TRUE(c->canRedo());
    c->rerollSound();
    EXPECT_FALSE(c->canRedo());
    // The reroll discards both redo steps and sits on top of step 0.
    EXPECT_EQ(c->undoCount, 2);
    EXPECT_EQ(c->undoIndex, 1);
    // The new entry #4 descends from #1, where undo had led, not from #3.
    EXPECT_EQ(entries(*c).back(), (EntryView{4, 1, SoundOrigin::Random})) << "the parent is where undo led";
}

TEST(Undo, KeepsThePresetNameAndMovesToTheNewestMatchingEntry) {
    auto c = heardController();
    Preset p = soundWith(kModuleComb, 0.6f, 4040);
    p.name = "Comb Bells";
    c->applyPreset(p); // #2
    c->rerollSound();  // #3
    // The same preset again gives #4, whose sound equals #2's.
    c->applyPreset(p); // #4, the same sound as #2
    ASSERT_EQ(c->history.size(), 4u);
    ASSERT_TRUE(c->history[1].sound == c->history[3].sound);
    // Set by hand, to show that undo leaves the preset name alone.
    c->currentPresetName = "kept";

    // The step before #4's holds #3's sound.
    c->undo();
    EXPECT_EQ(c->currentSoundId, 3u);
    // The step before holds the preset sound, which both #2 and #4 match; the current id becomes
    // the newest match, 4.
    c->undo();
    EXPECT_EQ(c->currentSoundId, 4u) << "#2 and #4 match; the newer wins";
    EXPECT_EQ(c->currentPresetName, "kept");
    // The restoring flag must be cleared once undo returns.
    EXPECT_FALSE(c->restoring);
    EXPECT_EQ(c->history.size(), 4u);
}

TEST(Undo, RestoringReportsTheSoundToTheHost) {
    auto c = heardController();
    c->rerollSound();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    const int32_t counter = c->changeCounter;
    // Undo goes from the reroll back to #1, step 0.
    c->undo();
    std::vector<Vst::ParamID> ids;
    ASSERT_TRUE(editIds(*handler, ids));
    EXPECT_FALSE(ids.empty());
    EXPECT_GT(c->changeCounter, counter);
    // The reported seed high parameter must hold step 0's seed, compared at float precision.
    EXPECT_EQ(c->params[kParamSeedHigh], static_cast<float>(seedHighValue(c->undoStack[0].seed)));
}

// ---- Auditioning ----

TEST(Audition, UndoReturnsToTheSoundTheUserLeft) {
    auto c = heardController();
    c->rerollSound();
    // Edits #2 after the reroll, always changing the value, as in
    // AnEditIsCapturedBeforeTheNextSoundReplacesIt.
    editFirstSlot(*c, c->chain.slots[0].values[0] > 0.5f ? 0.15 : 0.85);
    const Sound left = c->snapshotSound();
    const Sound first = c->history[0].sound;

    // Auditioning first captures the edits as #3 (parent #2), then loads #1 without a new entry.
    ASSERT_TRUE(c->auditionSound(1));
    EXPECT_TRUE(c->snapshotSound() == first);
    EXPECT_EQ(c->currentSoundId, 1u);
    EXPECT_EQ(entries(*c).back(), (EntryView{3, 2, SoundOrigin::CapturedEdits}));
    EXPECT_EQ(c->history.size(), 3u) << "auditioning adds no entry for the auditioned sound";
    // Steps: #1, #2, the captured #3 and the auditioned #1.
    EXPECT_EQ(c->undoCount, 4);
    EXPECT_TRUE(c->currentPresetName.empty());

    // One undo returns to the captured edits, id 3.
    c->undo();
    EXPECT_TRUE(c->snapshotSound() == left);
    EXPECT_EQ(c->currentSoundId, 3u);
}

TEST(Audition, TheAuditionedEntryCannotBeEvictedByIt) {
    auto c = heardController();
    fillHistory(*c);
    const Sound oldest = c->history[0].sound;
    // Forces an edit so the audition must capture it into a full history.
    editFirstSlot(*c, c->chain.slots[0].values[0] > 0.5f ? 0.05 : 0.95);
    ASSERT_TRUE(c->auditionSound(1));
    EXPECT_NE(entryWithId(*c, 1), nullptr);
    // Capturing needs room; #1 is the audition target and is kept, so #2 is evicted.
    EXPECT_EQ(entryWithId(*c, 2), nullptr) << "the captured edits evicted the next oldest";
    EXPECT_TRUE(c->snapshotSound() == oldest);
    EXPECT_EQ(c->currentSoundId, 1u);
    // The guard on the auditioned id is cleared once the audition is done.
    EXPECT_EQ(c->protectedSoundId, 0u);
}

TEST(Audition, AnUnknownIdChangesNothing) {
    auto c = heardController();
    c->rerollSound();
    const HistoryState before(*c);
    const int32_t counter = c->changeCounter;
    // Only ids 1 and 2 exist: both 0 and 3 are refused without touching anything.
    EXPECT_FALSE(c->auditionSound(0));
    EXPECT_FALSE(c->auditionSound(3));
    expectSameHistory(HistoryState(*c), before);
    EXPECT_EQ(c->changeCounter, counter);
}

// ---- Favourites and the evolve amount ----

TEST(Favourites, SixteenAtMostAndUnknownIdsRefused) {
    auto c = heardController();
    // 17 rerolls after #1 give ids 1 to 18.
    for (int i = 0; i < 17; ++i)
        c->rerollSound();
    for (uint32_t id = 1; id <= 16; ++id)
        ASSERT_TRUE(c->toggleFavourite(id));
    const int32_t counter = c->changeCounter;
    // A 17th favourite is refused and stays unstarred; an unknown id is refused too; neither bumps
    // the change counter.
    EXPECT_FALSE(c->toggleFavourite(17));
    EXPECT_FALSE(entryWithId(*c, 17)->favourite);
    EXPECT_FALSE(c->toggleFavourite(99));
    EXPECT_EQ(c->changeCounter, counter);

    // Toggling a starred entry unstars it, freeing room for #17; both toggles count as changes.
    EXPECT_TRUE(c->toggleFavourite(16)); // unstar one to make room
    EXPECT_TRUE(c->toggleFavourite(17));
    EXPECT_FALSE(entryWithId(*c, 16)->favourite);
    EXPECT_TRUE(entryWithId(*c, 17)->favourite);
    EXPECT_EQ(c->changeCounter, counter + 2);

    // Not initialized and given no sound, so its history is empty and id 1 does not exist.
    auto empty = makeController();
    EXPECT_FALSE(empty->toggleFavourite(1));
}

TEST(EvolveAmount, ClampedAndNonNumbersIgnored) {
    auto c = heardController();
    auto handler = owned(new host::ComponentHandler());
    c->setComponentHandler(handler.get());
    const struct {
        double in;
        float stored;
        bool dirty;
    } cases[] = {{1.7, 1.0f, true},
                 {0.3, 0.3f, true},
                 {-2.0, 0.0f, true},
                 {std::numeric_limits<double>::quiet_NaN(), 0.0f, false},
                 {std::numeric_limits<double>::infinity(), 0.0f, false}};
    for (const auto& t : cases) {
        const int32_t counter = c->changeCounter;
        const int dirtyCalls = handler->dirtyCalls;
        c->setEvolveAmount(t.in);
        EXPECT_EQ(c->evolveAmount, t.stored) << t.in;
        EXPECT_EQ(c->changeCounter, counter + (t.dirty ? 1 : 0)) << t.in;
        EXPECT_EQ(handler->dirtyCalls, dirtyCalls + (t.dirty ? 1 : 0)) << t.in;
    }
}

// ---- The history section of the controller state ----

TEST(HistoryState, WrittenAndReadBackFieldByField) {
    auto source = heardController();
    // Editing before the reroll gives #2 a CapturedEdits origin; the reroll is #3 and the preset
    // #4.
    editFirstSlot(*source, 0.25);
    source->rerollSound();
    Preset p = soundWith(kModuleReverb, 0.5f, 31);
    p.name = "Hall";
    source->applyPreset(p);
    // The lock, the mute of slot 2 and the bypass are edits on top of #4, recorded as #5 with
    // origin Wider by the push below.
    source->toggleSlotLock(0);
    source->setParameter(muteParamId(2), 1.0);
    source->setParameter(kParamBypass, 1.0);
    source->pendingOrigin = SoundOrigin::Wider;
    source->pushUndo();
    source->toggleFavourite(2);
    source->toggleFavourite(4);
    source->setEvolveAmount(0.3);
    // Undo returns to #4, so the saved current id is 4 while the next id is 6.
    source->undo();
    ASSERT_EQ(source->history.size(), 5u);
    ASSERT_EQ(source->currentSoundId, 4u);

    const std::vector<char> bytes = stateBytes(*source);
    auto target = heardController();
    // The target is given a history of its own first, so that reading must replace it.
    target->rerollSound();
    const int32_t counter = target->changeCounter;
    auto stream = owned(new host::MemoryStream(bytes));
    ASSERT_EQ(target->setState(stream.get()), kResultOk);

    ASSERT_EQ(target->history.size(), source->history.size());
    for (size_t i = 0; i < source->history.size(); ++i) {
        SCOPED_TRACE(i);
        const HistoryEntry &a = source->history[i], &b = target->history[i];
        EXPECT_EQ(b.id, a.id);
        EXPECT_EQ(b.parentId, a.parentId);
        EXPECT_EQ(b.origin, a.origin);
        EXPECT_EQ(b.favourite, a.favourite);
        EXPECT_EQ(b.sound.character, a.sound.character);
        EXPECT_EQ(b.sound.seed, a.sound.seed);
        EXPECT_EQ(b.sound.chaos, a.sound.chaos);
        EXPECT_EQ(b.sound.mix, a.sound.mix);
        EXPECT_EQ(b.sound.lockMask, a.sound.lockMask);
        EXPECT_EQ(b.sound.muteMask, a.sound.muteMask);
        EXPECT_EQ(b.sound.bypass, a.sound.bypass);
        EXPECT_EQ(std::memcmp(b.sound.slots, a.sound.slots, sizeof a.sound.slots), 0);
        EXPECT_TRUE(b.sound.name.empty());
    }
    EXPECT_TRUE(target->history[4].sound.bypass);
    EXPECT_EQ(target->history[4].sound.muteMask, 4u);
    EXPECT_EQ(target->history[4].origin, SoundOrigin::Wider);
    EXPECT_EQ(target->currentSoundId, 4u);
    EXPECT_EQ(target->nextSoundId, 6u);
    EXPECT_EQ(target->evolveAmount, 0.3f);
    // After reading, the undo stack holds a single step: the current sound, the same one the
    // source left.
    EXPECT_EQ(target->undoCount, 1);
    EXPECT_EQ(target->undoIndex, 0);
    EXPECT_TRUE(target->undoStack[0] == target->snapshotSound());
    EXPECT_TRUE(target->undoStack[0] == source->snapshotSound());
    EXPECT_EQ(target->changeCounter, counter + 1);
    // Writing the read state again yields the same bytes.
    EXPECT_EQ(stateBytes(*target), bytes);

    // The next sound continues the numbering and the family line.
    target->rerollSound();
    EXPECT_EQ(entries(*target).back(), (EntryView{6, 4, SoundOrigin::Random}));
}

TEST(HistoryState, SectionLayout) {
    auto c = heardController();
    c->rerollSound();
    c->toggleFavourite(2);
    c->setEvolveAmount(0.5);
    const std::vector<char> bytes = stateBytes(*c);
    // The section is at the end of the state: a 24-byte header, then 260 bytes per entry, two
    // entries here.
    const size_t section = 24 + 2 * 260;
    ASSERT_GE(bytes.size(), section);
    const char* h = bytes.data() + bytes.size() - section;
    const auto word = [&](size_t offset) {
        uint32_t v;
        std::memcpy(&v, h + offset, 4);
        return v;
    };
    // Header words: magic, version 1, count 2, current id 2, next id 3, then the amount 0.5f as
    // its IEEE bit pattern 0x3F000000.
    EXPECT_EQ(std::string(h, 4), "INSP");
    EXPECT_EQ(word(4), 1u);
    EXPECT_EQ(word(8), 2u);
    EXPECT_EQ(word(12), 2u);
    EXPECT_EQ(word(16), 3u);
    EXPECT_EQ(word(20), 0x3F000000u);
    // The second entry, #2: id 2, parent 1, origin 0 for a Random reroll, favourite 1, then
    // character and seed.
    const size_t second = 24 + 260;
    const Sound& s = c->history[1].sound;
    EXPECT_EQ(word(second + 0), 2u);
    EXPECT_EQ(word(second + 4), 1u);
    EXPECT_EQ(word(second + 8), 0u);
    EXPECT_EQ(word(second + 12), 1u);
    EXPECT_EQ(word(second + 16), static_cast<uint32_t>(s.character));
    EXPECT_EQ(word(second + 20), s.seed);
    // Slots start at offset 44 within the entry; the damaged-section test puts chaos, mix, lock
    // mask, mute mask and bypass in the words from 24 to 40.
    EXPECT_EQ(std::memcmp(h + second + 44, s.slots, sizeof s.slots), 0);
}

TEST(HistoryState, AMissingSectionLeavesTheHistory) {
    auto c = heardController();
    c->rerollSound();
    const HistoryState before(*c);
    StreamBytes processorState;
    processorState.header(12345, 0.5f, 1.0f, 0).chain(makeChain({{kModuleDelay, 0.5f}})).tail(1, 0, 0);
    // A processor state carries no history section, so the history and undo stack must survive it.
    ASSERT_EQ(c->setComponentState(processorState.stream().get()), kResultOk);
    expectSameHistory(HistoryState(*c), before);
}

// Each row damages one thing in a valid section; the target's own history must come through.
TEST(HistoryState, DamagedSectionsAreRefusedWhole) {
    auto source = heardController();
    // 19 rerolls after #1 give 20 entries, and 16 favourites fill the limit, so one more star
    // breaks it.
    for (int i = 0; i < 19; ++i)
        source->rerollSound();
    for (uint32_t id = 1; id <= 16; ++id)
        source->toggleFavourite(id);
    const std::vector<char> valid = stateBytes(*source);
    const uint32_t count = 20;
    const size_t insp = valid.size() - (24 + count * 260);
    // i is the entry's position in the file; position i holds id i+1.
    const auto entry = [&](uint32_t i) { return insp + 24 + i * 260; };
    // index -1 is the module type.
    const auto slotValue = [&](uint32_t i, int slot, int index) {
        // Each slot is 36 bytes: a type float, then eight value floats. 44 + 6 × 36 = 260, the
        // size of an entry.
        return entry(i) + 44 + slot * 36 + 4 + index * 4;
    };

    using Bytes = std::vector<char>;
    const auto put = [](Bytes& b, size_t offset, uint32_t v) { std::memcpy(b.data() + offset, &v, 4); };
    const auto putF = [&](Bytes& b, size_t offset, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        put(b, offset, v);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"ends inside the header", [&](Bytes& b) { b.resize(insp + 14); }},
        {"ends inside the last entry", [&](Bytes& b) { b.resize(b.size() - 4); }},
        {"ends before the first entry", [&](Bytes& b) { b.resize(insp + 24); }},
        {"magic", [&](Bytes& b) { b[insp] = 'X'; }},
        {"version 2", [&](Bytes& b) { put(b, insp + 4, 2); }},
        {"count 49", [&](Bytes& b) { put(b, insp + 8, 49); }},
        {"count beyond the entries", [&](Bytes& b) { put(b, insp + 8, 21); }},
        {"current id not in the list", [&](Bytes& b) { put(b, insp + 12, 77); }},
        {"next id 0", [&](Bytes& b) { put(b, insp + 16, 0); }},
        {"next id not above every id", [&](Bytes& b) { put(b, insp + 16, 20); }},
        {"amount NaN", [&](Bytes& b) { putF(b, insp + 20, nan); }},
        {"amount infinite", [&](Bytes& b) { putF(b, insp + 20, inf); }},
        {"amount below 0", [&](Bytes& b) { putF(b, insp + 20, -0.01f); }},
        {"amount above 1", [&](Bytes& b) { putF(b, insp + 20, 1.01f); }},
        {"entry id 0", [&](Bytes& b) { put(b, entry(0), 0); }},
        {"duplicate id",
         [&](Bytes& b) {
             // Position 5 (id 6) is rewritten as id 5 with parent 4, duplicating position 4.
             put(b, entry(5), 5);
             put(b, entry(5) + 4, 4);
         }},
        {"parent not below the id", [&](Bytes& b) { put(b, entry(3) + 4, 4); }},
        {"parent wraps", [&](Bytes& b) { put(b, entry(3) + 4, 0xFFFFFFFFu); }},
        {"origin 7", [&](Bytes& b) { put(b, entry(2) + 8, 7); }},
        {"favourite 2", [&](Bytes& b) { put(b, entry(19) + 12, 2); }},
        {"seventeenth favourite", [&](Bytes& b) { put(b, entry(19) + 12, 1); }},
        {"character 5", [&](Bytes& b) { put(b, entry(1) + 16, 5); }},
        {"character -1", [&](Bytes& b) { put(b, entry(1) + 16, 0xFFFFFFFFu); }},
        {"seed 0", [&](Bytes& b) { put(b, entry(1) + 20, 0); }},
        {"chaos NaN", [&](Bytes& b) { putF(b, entry(4) + 24, nan); }},
        {"chaos above 1", [&](Bytes& b) { putF(b, entry(4) + 24, 1.5f); }},
        {"mix below 0", [&](Bytes& b) { putF(b, entry(4) + 28, -0.5f); }},
        {"mix infinite", [&](Bytes& b) { putF(b, entry(4) + 28, inf); }},
        {"lock mask 64", [&](Bytes& b) { put(b, entry(6) + 32, 64); }},
        {"mute mask 64", [&](Bytes& b) { put(b, entry(6) + 36, 64); }},
        {"bypass 2", [&](Bytes& b) { put(b, entry(6) + 40, 2); }},
        {"module type 18", [&](Bytes& b) { putF(b, slotValue(7, 0, -1), 18.0f); }},
        {"module type 2.5", [&](Bytes& b) { putF(b, slotValue(7, 5, -1), 2.5f); }},
        {"module type -1", [&](Bytes& b) { putF(b, slotValue(7, 3, -1), -1.0f); }},
        {"slot value NaN", [&](Bytes& b) { putF(b, slotValue(8, 2, 3), nan); }},
        {"slot value infinite", [&](Bytes& b) { putF(b, slotValue(8, 2, 3), inf); }},
        {"slot value negative", [&](Bytes& b) { putF(b, slotValue(8, 0, 7), -0.25f); }},
        {"slot value above 1", [&](Bytes& b) { putF(b, slotValue(19, 5, 7), 1.01f); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The target gets its own reroll, favourite, amount and undo, so that a leak from the
        // damaged section would show.
        auto target = heardController();
        target->rerollSound();
        target->toggleFavourite(1);
        target->setEvolveAmount(0.8);
        target->undo();
        const HistoryState before(*target);
        Bytes damaged = valid;
        t.damage(damaged);
        auto stream = owned(new host::MemoryStream(damaged));
        // The state as a whole still reads with kResultOk; only the history section is refused.
        EXPECT_EQ(target->setState(stream.get()), kResultOk);
        expectSameHistory(HistoryState(*target), before);
    }

    // The same section undamaged is taken.
    auto target = heardController();
    auto stream = owned(new host::MemoryStream(valid));
    ASSERT_EQ(target->setState(stream.get()), kResultOk);
    // The same bytes undamaged are taken, all 20 entries, so each failure above comes from its
    // single change.
    EXPECT_EQ(target->history.size(), 20u);
}

TEST(HistoryState, AFailingReadInTheSectionLeavesTheHistory) {
    auto source = heardController();
    source->rerollSound();
    const std::vector<char> bytes = stateBytes(*source);
    const size_t insp = bytes.size() - (24 + 2 * 260);
    // Reads fail at the section start, at the amount, inside entry 1 (which begins at offset 284)
    // and at the last word.
    for (size_t failAt : {insp, insp + 20, insp + 24 + 300, bytes.size() - 4}) {
        auto target = heardController();
        const HistoryState before(*target);
        auto stream = owned(new FailingStream(bytes, failAt));
        EXPECT_EQ(target->setState(stream.get()), kResultOk) << failAt;
        expectSameHistory(HistoryState(*target), before);
    }
}

TEST(HistoryState, ExhaustedIdsStopTheHistoryButNotTheUndoStack) {
    auto source = heardController();
    std::vector<char> bytes = stateBytes(*source);
    const size_t insp = bytes.size() - (24 + 260);
    // Rewrites the sole entry and the current id as 0xFFFFFFFE and the next id as 0xFFFFFFFF,
    // leaving no id to hand out.
    const uint32_t id = 0xFFFFFFFEu, next = 0xFFFFFFFFu;
    std::memcpy(bytes.data() + insp + 12, &id, 4);
    std::memcpy(bytes.data() + insp + 16, &next, 4);
    std::memcpy(bytes.data() + insp + 24, &id, 4);

    auto c = heardController();
    auto stream = owned(new host::MemoryStream(bytes));
    ASSERT_EQ(c->setState(stream.get()), kResultOk);
    ASSERT_EQ(c->nextSoundId, next);
    // No id is left, so the reroll adds no entry and the ids stay put, yet it still becomes a
    // second undo step.
    c->rerollSound();
    EXPECT_EQ(c->history.size(), 1u);
    EXPECT_EQ(c->currentSoundId, id);
    EXPECT_EQ(c->nextSoundId, next);
    EXPECT_EQ(c->undoCount, 2);

    // What it writes still reads back whole.
    auto again = heardController();
    // The state written with exhausted ids passes its own reading checks.
    auto written = owned(new host::MemoryStream(stateBytes(*c)));
    ASSERT_EQ(again->setState(written.get()), kResultOk);
    EXPECT_EQ(again->currentSoundId, id);
    EXPECT_EQ(again->nextSoundId, next);
}
