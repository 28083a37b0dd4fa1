// MORPH in the processor: which sound a draw replaces, the target kept, drawn or handed over by
// the controller, and how it reaches the engine. Whoever holds the engine.

#include "model/Generator.h"
#include "processing/SoundProcessor.h"

namespace tovik {

void SoundProcessor::drawSound() {
    if (extras.morph > 0.0f) {
        drawMorphTarget();
        return;
    }
    keepSoundAsTarget();
    seed = newRandomSeed();
    setMuteMask(0);
    requestRegeneration(-1.0f);
}

void SoundProcessor::keepSoundAsTarget() {
    // A generation already asked for replaces a sound that was kept when it was asked for.
    if (extras.morph > 0.0f || engine.regenerateRequested || drawnSeed == 0) return;
    MorphTarget target;
    target.present = true;
    target.seed = drawnSeed;
    target.character = drawnCharacter;
    target.chaos = drawnChaos;
    target.chain = engine.banks[engine.newestBank()].chain;
    applyMorphTarget(target, false);
}

void SoundProcessor::drawMorphTarget() {
    MorphTarget target;
    target.present = true;
    target.seed = newRandomSeed();
    target.character = character;
    target.chaos = chaos;
    // Locked slots keep what the target had, as a draw keeps what the sound had.
    const Chain previous = morphTarget.present ? morphTarget.chain : engine.banks[engine.newestBank()].chain;
    generateChain(target.chain, target.seed, chaos, characterProfile(character), previous, lockMask);
    applyMorphTarget(target, false);
    useMorph();
}

void SoundProcessor::useMorph() {
    morphUsed = true;
    extras.target = morphTarget;
}

void SoundProcessor::applyMorphTarget(const MorphTarget& target, bool atOnce) {
    morphTarget = target;
    if (morphUsed) extras.target = target;
    if (!target.present) {
        engine.clearMorphTarget();
        return;
    }
    if (atOnce)
        engine.loadMorphTarget(target.chain);
    else
        engine.setMorphTarget(target.chain);
}

void SoundProcessor::takeMorphTarget(const MorphTarget& target, bool kept, bool atOnce) {
    // The processor's own kept target stands while MORPH is in use: the controller's default is
    // for a processor that has none.
    if (kept && (morphUsed || morphTarget.present)) return;
    // The same target again (a post read twice) changes nothing: no dip for it.
    if (!(target == morphTarget)) applyMorphTarget(target, atOnce);
    if (!kept) useMorph();
}

} // namespace tovik
