// Note-ons on the event input draw new sounds, sample-accurately: notes 36..40 (C1..E1) pick
// character 0..4 and draw, note 41 (F1) draws in the current character. A draw is exactly what
// the Randomize trigger does (new seed reported to the host, mutes cleared, locked slots kept,
// the new chain faded in), so it is saved and recalled like any other sound.

#include "model/Generator.h"
#include "shell/Processor.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

constexpr int32 kFirstCharacterNote = 36; // C1
constexpr int32 kCharacterNotes = 5;
constexpr int32 kDrawNote = 41; // F1

} // namespace

void Processor::gatherTriggers(IEventList* events, int32 frames) {
    triggerCount = 0;
    nextTrigger = 0;
    if (events == nullptr) return;
    const int32 lastFrame = frames > 0 ? frames - 1 : 0;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count && triggerCount < kMaxTriggers; ++i) {
        Event event{};
        if (events->getEvent(i, event) != kResultOk || event.busIndex != 0 ||
            event.type != Event::kNoteOnEvent)
            continue;
        // A note-on without velocity is a note-off in MIDI terms.
        if (!(event.noteOn.velocity > 0.0f)) continue;
        const int32 note = event.noteOn.pitch;
        if (note < kFirstCharacterNote || note > kDrawNote) continue;
        const int32 frame =
            event.sampleOffset < 0 ? 0 : (event.sampleOffset > lastFrame ? lastFrame : event.sampleOffset);
        // Hosts send events in time order; one that does not is put in place, after its equals.
        int at = triggerCount++;
        while (at > 0 && triggers[at - 1].frame > frame) {
            triggers[at] = triggers[at - 1];
            --at;
        }
        triggers[at] = NoteTrigger{frame, note};
    }
}

void Processor::runEngine(float* l, float* r, int32 start, int32 n) {
    int32 done = 0;
    while (nextTrigger < triggerCount && triggers[nextTrigger].frame < start + n) {
        const int32 at = triggers[nextTrigger].frame - start;
        if (at > done) {
            engine.processBlock(l + done, r + done, at - done);
            done = at;
        }
        fireTrigger(triggers[nextTrigger++].note);
    }
    if (done < n) engine.processBlock(l + done, r + done, n - done);
}

void Processor::fireRemainingTriggers() {
    if (nextTrigger >= triggerCount) return;
    while (nextTrigger < triggerCount)
        fireTrigger(triggers[nextTrigger++].note);
    engine.applyPendingGeneration();
}

void Processor::fireTrigger(int32 note) {
    if (note >= kFirstCharacterNote && note < kFirstCharacterNote + kCharacterNotes &&
        note - kFirstCharacterNote != character) {
        // A character note always brings a new sound in that character, as the character does.
        keepSoundAsTarget();
        character = note - kFirstCharacterNote;
        reportCharacter = true;
        seed = newRandomSeed();
        setMuteMask(0);
        requestRegeneration(-1.0f);
        return;
    }
    drawSound();
}

} // namespace tovik
