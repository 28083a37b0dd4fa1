// Note-ons on the event input draw new sounds through the loaded bundle: which notes act, that a
// draw starts at the note's own frame, and that what a note drew is saved like any other sound.

#include "Playing.h"

#include "model/ParameterCodec.h"

#include "pluginterfaces/vst/ivstcomponent.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;
using tovik::host::EventList;
using tovik::test::Playing;

namespace {

IPtr<EventList> notes(std::initializer_list<std::pair<int32, int16>> frameAndPitch) {
    IPtr<EventList> list = owned(new EventList());
    for (const auto& [frame, pitch] : frameAndPitch)
        list->noteOn(frame, pitch);
    return list;
}

// Two processors in the same condition: the same saved sound, restored the same way, fed the
// same input.
struct Twins {
    Twins() {
        const std::vector<char> bytes = a.saveState();
        EXPECT_EQ(a.loadState(bytes), kResultOk);
        EXPECT_EQ(b.loadState(bytes), kResultOk);
        a.fillInput(7);
        b.fillInput(7);
        // Past the fade of the restored chain's start.
        for (int i = 0; i < 12; ++i) {
            a.run(512);
            b.run(512);
        }
    }
    Playing a;
    Playing b;
};

} // namespace

TEST(EventBus, OneMidiInputBesideTheAudioBuses) {
    Playing p(48000.0, 512, kSample32, 2, 2, false);
    ASSERT_EQ(p.component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(p.component->getBusCount(kEvent, kOutput), 0);
    BusInfo info{};
    ASSERT_EQ(p.component->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.mediaType, kEvent);
    EXPECT_EQ(info.direction, kInput);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(tovik::test::narrow(info.name), "MIDI In");
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(p.component->getBusInfo(kEvent, kInput, 1, info), kInvalidArgument);
    EXPECT_EQ(p.component->getBusInfo(kEvent, kOutput, 0, info), kInvalidArgument);
    EXPECT_EQ(p.component->activateBus(kEvent, kInput, 0, true), kResultOk);
    EXPECT_EQ(p.component->activateBus(kEvent, kInput, 0, false), kResultOk);
    EXPECT_EQ(p.component->getBusCount(kAudio, kInput), 1);
}

// The crossfade into the drawn chain begins at the note's frame: every frame before it is what
// the old chain plays (compared with a twin whose host splits the block at that frame, since the
// engine runs up to the note and then on from it), and the new one is heard from that frame on.
// An empty event list plays as none.
TEST(NoteTriggers, TheFadeStartsAtTheNotesFrame) {
    for (const int32 frame : {0, 300, 511}) {
        SCOPED_TRACE(frame);
        Twins twins;
        const uint32_t seedBefore = twins.a.state().seed;
        std::vector<float> a, b;
        const auto take = [](std::vector<float>& into, Playing& p, int32 frames) {
            for (const float v : p.output(0, frames))
                into.push_back(v);
        };
        IPtr<EventList> note = notes({{frame, 41}});
        ASSERT_EQ(twins.a.run(512, {}, note.get()), kResultOk);
        take(a, twins.a, 512);
        EXPECT_NE(twins.a.reportedSeed(), seedBefore) << "the drawn seed is reported in its own block";
        EXPECT_EQ(twins.a.reportedSeed(), twins.a.state().seed);
        IPtr<EventList> none = notes({});
        if (frame > 0) {
            ASSERT_EQ(twins.b.run(frame, {}, none.get()), kResultOk);
            take(b, twins.b, frame);
        }
        ASSERT_EQ(twins.b.run(512 - frame, {}, none.get()), kResultOk);
        take(b, twins.b, 512 - frame);
        EXPECT_EQ(twins.b.reportedSeed(), seedBefore);
        ASSERT_EQ(twins.a.run(512), kResultOk);
        ASSERT_EQ(twins.b.run(512), kResultOk);
        take(a, twins.a, 512);
        take(b, twins.b, 512);

        size_t first = 0;
        while (first < a.size() && a[first] == b[first])
            ++first;
        EXPECT_GE(first, static_cast<size_t>(frame)) << "the old chain alone up to the note";
        EXPECT_LE(first, static_cast<size_t>(frame) + 8) << "the new chain heard right after it";
    }
}

TEST(NoteTriggers, WhichNotesDrawAndWhatTheyChange) {
    struct Case {
        const char* what;
        int16 pitch;
        float velocity;
        int32 busIndex;
        int32 type;
        bool draws;
        int32 character; // after the note; -1: unchanged
    };
    const Case cases[] = {
        {"C1 picks RHYTHMIC", 36, 0.8f, 0, Event::kNoteOnEvent, true, 0},
        {"D1 picks DESTROY", 38, 0.8f, 0, Event::kNoteOnEvent, true, 2},
        {"E1 picks MICRO", 40, 1.0f, 0, Event::kNoteOnEvent, true, 4},
        {"F1 keeps the character", 41, 0.1f, 0, Event::kNoteOnEvent, true, -1},
        {"B0 below the map", 35, 0.8f, 0, Event::kNoteOnEvent, false, -1},
        {"F#1 above the map", 42, 0.8f, 0, Event::kNoteOnEvent, false, -1},
        {"a note-on without velocity is a note-off", 41, 0.0f, 0, Event::kNoteOnEvent, false, -1},
        {"note-offs do nothing", 41, 0.8f, 0, Event::kNoteOffEvent, false, -1},
        {"a bus we do not have", 41, 0.8f, 1, Event::kNoteOnEvent, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Playing p;
        p.fillInput(3);
        // Character SPACE, slot 1 muted: a draw clears mutes as RANDOM does.
        p.run(512, {{tovik::kParamCharacter, 0.25}});
        p.run(512, {{tovik::muteParamId(0), 1.0}});
        const tovik::test::StateFields before = p.state();
        ASSERT_EQ(before.character, 1);
        ASSERT_EQ(before.muteMask, 1);

        IPtr<EventList> list = owned(new EventList());
        Event e{};
        e.type = static_cast<uint16>(c.type);
        e.busIndex = c.busIndex;
        e.sampleOffset = 100;
        e.noteOn.pitch = c.pitch; // the same place as noteOff.pitch
        e.noteOn.velocity = c.velocity;
        e.noteOn.noteId = -1;
        list->addEvent(e);
        ASSERT_EQ(p.run(512, {}, list.get()), kResultOk);

        const tovik::test::StateFields after = p.state();
        EXPECT_EQ(after.seed != before.seed, c.draws);
        EXPECT_EQ(after.character, c.character >= 0 ? c.character : before.character);
        EXPECT_EQ(after.muteMask, c.draws ? 0 : 1);
        EXPECT_EQ(p.reportedSeed(), after.seed);
        // A changed character is reported with the seed, so the controller regenerates the same
        // chain; an unchanged one is not.
        double character = -1.0;
        const bool reported = p.reported(tovik::kParamCharacter, character);
        EXPECT_EQ(reported, c.draws && c.character >= 0 && c.character != before.character);
        if (reported) {
            EXPECT_DOUBLE_EQ(character, tovik::characterValue(c.character));
        }
    }
}

// Locked slots hold through a note's draw as through RANDOM; notes of one block act in frame
// order whatever order the host lists them in.
TEST(NoteTriggers, LocksHoldAndNotesActInFrameOrder) {
    Playing p;
    p.fillInput(5);
    p.run(512, {{tovik::kParamCharacter, 0.75}});
    p.run(512, {{tovik::kParamLockedSlots, tovik::lockMaskValue(1)}});
    const tovik::test::StateFields before = p.state();
    ASSERT_GT(before.chain.count, 0);

    IPtr<EventList> list = notes({{400, 36}, {100, 38}});
    ASSERT_EQ(p.run(512, {}, list.get()), kResultOk);
    const tovik::test::StateFields after = p.state();
    EXPECT_NE(after.seed, before.seed);
    EXPECT_EQ(after.character, 0) << "C1 at frame 400 acts after D1 at frame 100";
    EXPECT_EQ(after.chain.slots[0].type, before.chain.slots[0].type);
    for (int j = 0; j < tovik::kSlotValues; ++j)
        EXPECT_EQ(after.chain.slots[0].values[j], before.chain.slots[0].values[j]) << j;
}

// What a note drew is in the saved state: a processor restored from it plays that seed, chain and
// character, and a block with no samples (a host flushing) still acts on its notes.
TEST(NoteTriggers, ADrawnSoundRoundTripsThroughTheState) {
    Playing p;
    p.fillInput(9);
    p.run(512);
    IPtr<EventList> flush = notes({{0, 39}});
    ASSERT_EQ(p.run(0, {}, flush.get()), kResultOk);
    EXPECT_EQ(p.state().character, 3);
    IPtr<EventList> list = notes({{256, 41}});
    ASSERT_EQ(p.run(512, {}, list.get()), kResultOk);
    p.run(512);
    const std::vector<char> saved = p.saveState();
    const tovik::test::StateFields drawn = tovik::test::parseState(saved);
    EXPECT_EQ(drawn.seed, p.reportedSeed());

    Playing restored;
    ASSERT_EQ(restored.loadState(saved), kResultOk);
    restored.run(512);
    const tovik::test::StateFields back = restored.state();
    EXPECT_EQ(back.seed, drawn.seed);
    EXPECT_EQ(back.character, 3);
    EXPECT_EQ(0, std::memcmp(&back.chain, &drawn.chain, sizeof(tovik::Chain)));
}
