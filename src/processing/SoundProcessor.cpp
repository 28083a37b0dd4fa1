// The sound's setup, its restore and snapshot, the parameter passes and the reports back.

#include "processing/SoundProcessor.h"

#include "model/Generator.h"
#include "runtime/HostTempo.h"

namespace tovik {
namespace {

// Used by initBlockSmoother and initialize in place of a sample rate or block size of 0 or less.
constexpr double kFallbackSampleRate = 44100.0;
constexpr int32_t kFallbackBlockSize = 512;
constexpr double kMixSmoothingMs = 30.0;

} // namespace

// The coefficient is the share of the remaining distance covered per step, with one step per
// block: n is the smoothing time in frames, so 30 ms at 44100 Hz gives n = 1323, and a 512-frame
// block gives c = 512 / 1323 ≈ 0.387. When n is 1 or less, c is the block size, which
// clampNormalized limits, so the smoother jumps. The target starts at current, so nothing moves
// until a new target is set.
void initBlockSmoother(Smoother& smoother, double timeMs, double sampleRate, int32_t blockSize, float value) {
    const float sr = static_cast<float>(sampleRate > 0.0 ? sampleRate : kFallbackSampleRate);
    const float block = static_cast<float>(blockSize > 0 ? blockSize : kFallbackBlockSize);
    const float n = static_cast<float>(timeMs) * 0.001f * sr;
    const float c = n > 1.0f ? block * (1.0f / n) : block;
    smoother.coefficient = clampNormalized(c);
    smoother.current = clampNormalized(value);
    smoother.target = smoother.current;
}

// extras is not copied here; it is written beside the section. bypass becomes a bool, and
// character and the masks are cast to unsigned.
SoundSection soundSection(const SoundSnapshot& sound) {
    SoundSection section;
    section.seed = sound.seed;
    section.chaos = sound.chaos;
    section.mix = sound.mix;
    section.bypass = sound.bypass != 0;
    section.chain = sound.chain;
    section.character = static_cast<uint32_t>(sound.character);
    section.lockMask = static_cast<uint32_t>(sound.lockMask);
    section.muteMask = static_cast<uint32_t>(sound.muteMask);
    return section;
}

// Passes 0 to 4 are, in order: settings, the draw (RANDOM and the seed halves), slot fields,
// mutes, and the program. Program ids are checked before the switch, so they always go last.
int parameterPass(int32_t id) {
    if (isProgramParamId(id)) return 4;
    switch (id) {
    case kParamChaos:
    case kParamMix:
    case kParamBypass:
    case kParamCharacter:
    case kParamLockedSlots:
    case kParamSync:
    case kParamLevel:
    case kParamMorph:
        return 0;
    case kParamRandomize:
    case kParamSeedHigh:
    case kParamSeedLow:
        return 1;
    default:
        break;
    }
    // Mutes are tested before slot fields, so an id matching both would count as a mute.
    if (isMuteParamId(id)) return 3;
    if (isSlotFieldParamId(id)) return 2;
    return -1;
}

// Until prepare supplies the real rate and block, the mix smoother uses the fallbacks, and it
// starts at mix with no ramp pending.
SoundProcessor::SoundProcessor() : seed(newRandomSeed()) {
    initBlockSmoother(mixSmoother, kMixSmoothingMs, 0.0, 0, mix);
}

void SoundProcessor::initialize(double sampleRate, int32_t maxBlock) {
    engine.prepare(sampleRate > 0.0 ? sampleRate : kFallbackSampleRate,
                   maxBlock > 0 ? maxBlock : kFallbackBlockSize);
    engineReady = true;
    seed = newRandomSeed();
    requestRegeneration(chaos);
    // The seed is published with its chain from the start: hosts connect, read the state and save
    // projects before the first setup, and a seed without its chain would reach them as a silent
    // sound. The chain does not depend on the rate, so prepare builds the same one again.
    engine.applyPendingGeneration();
    // Clearing prepared makes canProcess refuse, and it makes the next prepare take the restored
    // chain (if any) rather than the published one.
    prepared = false;
    bypass = false;
    // Every detector forgets its value; priming then marks the entries below kParamCharacter as
    // seen again, with their current values.
    for (Detector& d : changeDetector)
        d.seen = false;
    primeChangeDetector();
}

// The four work buffers hold maxBlock frames each; process splits longer blocks into chunks of
// that size.
void SoundProcessor::prepare(double sampleRate, int32_t maxBlock) {
    const size_t frames = static_cast<size_t>(maxBlock);
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    dryLeft.assign(frames, 0.0f);
    dryRight.assign(frames, 0.0f);

    // The chain to keep is chosen before engine.prepare: the published one on a second setup, or
    // the restored one on the first setup after a restore. Otherwise the seed's chain is
    // generated.
    Chain kept{};
    bool keep = false;
    if (prepared) {
        kept = engine.readPublishedChain();
        keep = true;
    } else if (restoredChainValid) {
        kept = restoredChain;
        keep = true;
    }
    engine.prepare(sampleRate, maxBlock);
    engineReady = true;
    requestRegeneration(chaos);
    if (keep) engine.loadChain(kept);

    // The smoother is rebuilt for the real rate and block, so any mix ramp in progress jumps to
    // mix.
    initBlockSmoother(mixSmoother, kMixSmoothingMs, sampleRate, maxBlock, mix);
    level.enabled = extras.level;
    level.prepare(sampleRate);
    engine.applyPendingGeneration();
    engine.applyOverrides();
    // Set last, after the engine has its chain and overrides.
    prepared = true;
}

// Swapping with an empty vector releases the memory, which clear would keep. Only left and right
// are freed, and canProcess then fails on them.
void SoundProcessor::releaseBuffers() {
    std::vector<float>().swap(left);
    std::vector<float>().swap(right);
    prepared = false;
}

// Pending generation and overrides are applied first, so the chain reloaded after the reset
// includes them. The mix also jumps to its target.
void SoundProcessor::reseat() {
    if (!engineReady) return;
    engine.applyPendingGeneration();
    engine.applyOverrides();
    const Chain current = engine.banks[engine.newestBank()].chain;
    engine.resetEngine();
    engine.loadChain(current);
    mixSmoother.current = mixSmoother.target;
    level.enabled = extras.level;
    level.reset();
}

// A negative argument means the current chaos. A seed of 0 is replaced for this request only,
// without being stored in seed. The drawn fields record what was asked for, so that
// keepSoundAsTarget can keep it later.
void SoundProcessor::requestRegeneration(float chaosArgument) {
    const float generationChaos = chaosArgument >= 0.0f ? chaosArgument : chaos;
    const uint32_t generationSeed = seed != 0 ? seed : newRandomSeed();
    engine.requestGeneration(generationSeed, generationChaos, characterProfile(character), lockMask);
    drawnSeed = generationSeed;
    drawnCharacter = character;
    drawnChaos = generationChaos;
}

// The entries below kParamCharacter take the sound's values. Both seed halves keep their last
// value but are marked seen, so resending the same halves changes nothing.
void SoundProcessor::primeChangeDetector() {
    const float values[kParamCharacter] = {0.0f,
                                           chaos,
                                           mix,
                                           changeDetector[kParamSeedHigh].last,
                                           changeDetector[kParamSeedLow].last,
                                           bypass ? 1.0f : 0.0f};
    for (int id = 0; id < kParamCharacter; ++id) {
        changeDetector[id].seen = true;
        changeDetector[id].last = values[id];
    }
}

// The processor and the engine hold the same mask.
void SoundProcessor::setMuteMask(int32_t mask) {
    muteMask = mask;
    engine.muteMask = mask;
}

// Character and locks change only if they were read; mutes are cleared if they were not. A saved
// seed of 0 is replaced by a fresh one.
void SoundProcessor::applyRestoredState(const ProcessorStateRead& state) {
    if (state.characterRead) character = state.character;
    if (state.lockMaskRead) lockMask = state.lockMask;
    setMuteMask(state.muteMaskRead ? state.muteMask : 0);
    extras = state.extras;
    chaos = state.chaos;
    mix = state.mix;
    bypass = state.bypass;
    mixSmoother.current = mix;
    mixSmoother.target = mix;
    seed = state.seed != 0 ? state.seed : newRandomSeed();
    if (engineReady) {
        requestRegeneration(chaos);
        engine.resetEngine();
        requestRegeneration(chaos);
    }
    restoredChainValid = state.chainValid;
    if (state.chainValid) {
        restoredChain = state.chain;
        // The saved chain plays as it was, single-slot edits included.
        if (engineReady) engine.loadChain(restoredChain);
    }
    // Without a readable chain the one generated from the seed is due; generating it now rather
    // than in the next block changes nothing audible (its fade starts with that block) and
    // lets a save before that block hold the chain that will play.
    if (engineReady) engine.applyPendingGeneration();
    // Where MORPH stood and what it led to, at once: the project plays as it was saved.
    engine.setMorphImmediately(extras.morph);
    // MORPH counts as used if the save held a target or MORPH was off 0, so the target keeps being
    // saved.
    morphUsed = extras.target.present || extras.morph > 0.0f;
    applyMorphTarget(extras.target, true);
    // Values the host sends back after a restore then match and redraw nothing.
    primeChangeDetector();
}

// The chain comes from the engine's published chain, not its newest bank.
SoundSnapshot SoundProcessor::currentSound() const {
    SoundSnapshot sound;
    sound.seed = seed;
    sound.chaos = chaos;
    sound.mix = mix;
    sound.bypass = bypass ? 1u : 0u;
    sound.character = character;
    sound.lockMask = lockMask;
    sound.muteMask = muteMask;
    sound.extras = extras;
    sound.chain = engine.readPublishedChain();
    return sound;
}

bool SoundProcessor::fieldsMatch(const SoundSnapshot& sound) const {
    return sound.seed == seed && sound.chaos == chaos && sound.mix == mix &&
           sound.bypass == (bypass ? 1u : 0u) && sound.character == character && sound.lockMask == lockMask &&
           sound.muteMask == muteMask && sound.extras == extras;
}

// Five scans of the list, keeping list order within each pass. For example, [mute, RANDOM, mix]
// applies mix, then RANDOM, then the mute, so the mute outlives the mutes cleared by the draw.
// Negative ids, and ids whose pass is -1, are never applied.
void SoundProcessor::applyParameters(const ParameterValue* values, int count) {
    for (int pass = 0; pass < 5; ++pass)
        for (int i = 0; i < count; ++i)
            if (values[i].id >= 0 && parameterPass(values[i].id) == pass)
                applyParameter(values[i].id, values[i].value);
}

void SoundProcessor::applyParameter(int32_t id, float v) {
    if (isProgramParamId(id)) {
        applyProgram(v);
        return;
    }
    bool changed = true;
    // Only tracked ids are compared against their last value; every other id always counts as
    // changed. The detector is updated before the switch, so the seed case reads both halves with
    // the new one included.
    if (id < kTrackedParamCount) {
        Detector& d = changeDetector[id];
        changed = !d.seen || v != d.last;
        d.seen = true;
        d.last = v;
    }

    switch (id) {
    // A rising edge: a value below 0.5 arms, and the next value of 0.5 or more draws once. A
    // repeated 1.0 draws nothing, and so does a first value that is already high.
    case kParamRandomize:
        if (v < 0.5f) {
            armed = true;
        } else if (armed) {
            drawSound();
            armed = false;
        }
        return;
    // This does not regenerate; the new chaos is used by the next generation.
    case kParamChaos:
        chaos = v;
        engine.engineChaos = v;
        return;
    case kParamMix:
        mix = v;
        mixSmoother.target = v;
        return;
    // keepSoundAsTarget must run before requestRegeneration overwrites drawnSeed. A seed of 0, or
    // the seed already playing, is ignored.
    case kParamSeedHigh:
    case kParamSeedLow: {
        const Detector& high = changeDetector[kParamSeedHigh];
        const Detector& low = changeDetector[kParamSeedLow];
        if (!changed || !high.seen || !low.seen) return;
        const uint32_t s = seedFromValues(static_cast<double>(high.last), static_cast<double>(low.last));
        if (s != 0 && s != seed) {
            keepSoundAsTarget();
            seed = s;
            setMuteMask(0);
            requestRegeneration(-1.0f);
        }
        return;
    }
    case kParamBypass:
        bypass = v >= 0.5f;
        return;
    case kParamCharacter: {
        if (!changed) return;
        const int32_t c = characterFromValueFloat(v);
        if (c != character) {
            // A new character always brings a new sound, never the old seed in a new light.
            keepSoundAsTarget();
            character = c;
            seed = newRandomSeed();
            setMuteMask(0);
            requestRegeneration(-1.0f);
        }
        return;
    }
    // The locks affect only later generations.
    case kParamLockedSlots:
        lockMask = lockMaskFromValueFloat(v);
        return;
    case kParamSync:
        extras.sync = v >= 0.5f;
        return;
    case kParamLevel:
        extras.level = v >= 0.5f;
        return;
    case kParamMorph:
        extras.morph = v;
        engine.setMorph(v);
        // useMorph runs only the first time MORPH rises above 0.
        if (v > 0.0f && !morphUsed) useMorph();
        return;
    default:
        break;
    }
    int slot = 0;
    int index = 0;
    if (isMuteParamId(id)) {
        // The mute bit for a slot is 1 << slot, so slot 2 is bit value 4.
        const int32_t bit = 1 << muteSlotOfParamId(id);
        setMuteMask(v >= 0.5f ? (muteMask | bit) : (muteMask & ~bit));
    } else if (slotFieldForParamId(id, slot, index)) {
        // The engine's override of a slot holds the type first, then the values.
        engine.setOverride(slot, index + 1, v);
    }
}

void SoundProcessor::startBlock() {
    engine.applyPendingGeneration();
    engine.applyOverrides();
}

// The transport's own sync flag is overwritten with the sound's SYNC setting. When the tempo is
// unknown, 0 is published.
void SoundProcessor::setTransport(Transport transport) {
    transport.sync = extras.sync;
    engine.setTransport(transport);
    publishHostTempo(transport.tempoKnown ? transport.tempo : 0.0);
}

// Each flag stays raised until confirmReport records a delivery. The character goes out while
// reportCharacter is set, the target when its seed differs from the last one delivered, and the
// mutes when the seed differs from the last one confirmed.
SoundReport SoundProcessor::report() const {
    SoundReport r;
    r.seed = seed;
    if (reportCharacter) {
        r.character = true;
        r.characterIndex = character;
        r.chain = &engine.banks[engine.newestBank()].chain;
    }
    if (morphTarget.present && morphTarget.seed != reportedTargetSeed && morphUsed) {
        r.targetSeed = true;
        r.target = morphTarget.seed;
    }
    if (seed != lastPublishedSeed) {
        r.mutes = true;
        r.muteMask = muteMask;
    }
    return r;
}

// Only what was both flagged and delivered is cleared. If the mutes fail to arrive,
// lastPublishedSeed keeps its old value, so the next report flags them again.
void SoundProcessor::confirmReport(const SoundReport& r, bool characterDelivered, bool targetDelivered,
                                   bool mutesDelivered) {
    if (r.character && characterDelivered) reportCharacter = false;
    if (r.targetSeed && targetDelivered) reportedTargetSeed = r.target;
    if (r.mutes && mutesDelivered) lastPublishedSeed = r.seed;
}

} // namespace tovik
