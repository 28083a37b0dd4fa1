// Note-ons draw new sounds, sample-accurately: notes 36..40 (C1..E1) pick
// character 0..4 and draw, note 41 (F1) draws in the current character. A draw is exactly what
// the Randomize trigger does (new seed reported to the host, mutes cleared, locked slots kept,
// the new chain faded in), so it is saved and recalled like any other sound.

#include "model/Generator.h"
#include "processing/SoundProcessor.h"

namespace tovik {
namespace {

constexpr int32_t kFirstCharacterNote = 36; // C1
constexpr int32_t kCharacterNotes = 5;
constexpr int32_t kDrawNote = 41; // F1

} // namespace

void SoundProcessor::beginNotes(int32_t frames) {
    triggerCount = 0;
    nextTrigger = 0;
    lastTriggerFrame = frames > 0 ? frames - 1 : 0;
}

void SoundProcessor::noteOn(int32_t frame, int32_t note) {
    if (triggerCount >= kMaxTriggers || note < kFirstCharacterNote || note > kDrawNote) return;
    frame = frame < 0 ? 0 : (frame > lastTriggerFrame ? lastTriggerFrame : frame);
    // Hosts send events in time order; one that does not is put in place, after its equals.
    int at = triggerCount++;
    while (at > 0 && triggers[at - 1].frame > frame) {
        triggers[at] = triggers[at - 1];
        --at;
    }
    triggers[at] = NoteTrigger{frame, note};
}

void SoundProcessor::runEngine(float* l, float* r, int32_t start, int32_t n) {
    int32_t done = 0;
    while (nextTrigger < triggerCount && triggers[nextTrigger].frame < start + n) {
        const int32_t at = triggers[nextTrigger].frame - start;
        if (at > done) {
            engine.processBlock(l + done, r + done, at - done);
            done = at;
        }
        fireTrigger(triggers[nextTrigger++].note);
    }
    if (done < n) engine.processBlock(l + done, r + done, n - done);
}

void SoundProcessor::finishBlock() {
    if (nextTrigger >= triggerCount) return;
    while (nextTrigger < triggerCount)
        fireTrigger(triggers[nextTrigger++].note);
    engine.applyPendingGeneration();
}

void SoundProcessor::fireTrigger(int32_t note) {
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
