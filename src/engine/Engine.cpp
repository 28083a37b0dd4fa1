/*
 * Drives the two chain banks: a requested chain is generated into the bank that is not playing and
 * faded in over 80 ms, while host slot overrides are laid over the newest bank's chain before each
 * block. processBlock runs any pending generation first, then the overrides, then either the morph
 * path, one chain in place, or both chains for a crossfade. Each slot runs through runSlot, which
 * loads its values, processes, and blends with a 5 ms mute ramp. Every chain change ends in
 * publishChain, which copies the newest chain into a two-snapshot sequence lock so that
 * readPublishedChain can read it from another thread.
 */
#include "engine/Engine.h"

#include "model/Generator.h"
#include "model/ParameterCodec.h"

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// Crossfade length; at 48000 Hz it is 3840 frames, so the fade moves by 1/3840 per frame.
constexpr double kCrossfadeMs = 80.0;
// Floor on the crossfade length, so that a tiny sample rate never gives a step above 1/16.
constexpr double kMinCrossfadeFrames = 16.0;

// The generator's settings when no character was ever handed over.
CharacterProfile defaultProfile(float chaos) {
    CharacterProfile profile{};
    profile.isDrift = false;
    for (float& w : profile.weights)
        w = 1.0f;
    profile.minSlots = 2;
    // More chaos allows more slots: chaos 0.2 gives at most 3, 0.5 gives 4, and 0.8 gives 5.
    profile.maxSlots = chaos < 0.3f ? 3 : (chaos < 0.65f ? 4 : 5);
    profile.chaosLow = 0.0f;
    profile.chaosHigh = 1.0f;
    profile.leadCategory = -1;
    for (bool& e : profile.excluded)
        e = false;
    return profile;
}

// Field-wise copies through atomic references, so that a reader on another thread never races
// with the writer; the sequence counters decide whether the copy is kept.
template <typename T> void storeRelaxed(T& dst, T value) {
    std::atomic_ref<T>(dst).store(value, std::memory_order_relaxed);
}
template <typename T> T loadRelaxed(const T& src) {
    // atomic_ref needs a non-const object, hence the cast; the load itself never writes.
    return std::atomic_ref<T>(const_cast<T&>(src)).load(std::memory_order_relaxed);
}

// Writes every slot up to kMaxSlots, not just count, so that a reader's copy is whole whatever
// count says.
void storeChain(Chain& dst, const Chain& src) {
    storeRelaxed(dst.count, src.count);
    for (int s = 0; s < kMaxSlots; ++s) {
        storeRelaxed(dst.slots[s].type, src.slots[s].type);
        for (int k = 0; k < kSlotValues; ++k)
            storeRelaxed(dst.slots[s].values[k], src.slots[s].values[k]);
    }
}

void loadChainCopy(Chain& dst, const Chain& src) {
    dst.count = loadRelaxed(src.count);
    for (int s = 0; s < kMaxSlots; ++s) {
        dst.slots[s].type = loadRelaxed(src.slots[s].type);
        for (int k = 0; k < kSlotValues; ++k)
            dst.slots[s].values[k] = loadRelaxed(src.slots[s].values[k]);
    }
}

// Unknown types count as 0 parameters, and the count is kept to 0..kSlotValues so override loops
// stay inside values.
int moduleParamCount(int32_t type) {
    const ModuleDescriptor* module = findModule(type);
    return module != nullptr ? std::clamp(module->paramCount, 0, kSlotValues) : 0;
}

} // namespace

void Engine::prepare(double rate, int maxBlock) {
    // Non-positive rates fall back to 44100 so that every step derived below stays finite.
    sampleRate = rate > 0.0 ? rate : 44100.0;
    const int block = maxBlock > 0 ? maxBlock : 512;
    for (ChainBank& bank : banks) {
        // Only the types go: the values stay where the last chain left them.
        bank.chain.count = 0;
        for (Slot& slot : bank.chain.slots)
            slot.type = 0;
        bank.state.prepare(sampleRate, block);
    }
    for (int32_t type = 1; type <= kModuleCount; ++type) {
        // Rebuilt from the descriptors on each prepare; a parameter without a unit is treated as a
        // selector.
        selectorMask[type] = 0;
        for (int k = 0; k < kSlotValues; ++k)
            if (paramDescriptor(type, k).unit == kUnitNone)
                selectorMask[type] |= static_cast<uint8_t>(1u << k);
    }
    // B keeps its chain: it is a sound, not a setup.
    targetBank.state.prepare(sampleRate, block);
    // Steps per frame that cover a full 0..1 sweep in 50 ms (morph) and 40 ms (dip); at 48000 Hz
    // the morph step is 1/2400.
    morphStep = static_cast<float>(1.0 / (sampleRate * 0.050));
    dipStep = static_cast<float>(1.0 / (sampleRate * 0.040));
    // All scratch buffers get the same size; runChain and processBlock cut frames to it, so no
    // copy can overrun.
    dryLeft.assign(static_cast<size_t>(block), 0.0f);
    dryRight.assign(static_cast<size_t>(block), 0.0f);
    crossfadeLeft.assign(static_cast<size_t>(block), 0.0f);
    crossfadeRight.assign(static_cast<size_t>(block), 0.0f);
    morphLeft.assign(static_cast<size_t>(block), 0.0f);
    morphRight.assign(static_cast<size_t>(block), 0.0f);
    // Both chains are empty now: nothing is left to fade from, as after a reset.
    resetEngine();
}

void Engine::runChain(int bank, float* left, float* right, int frames) {
    if (bank < 0 || bank > 1 || left == nullptr || right == nullptr || frames <= 0) return;
    // dryLeft is the scratch for the mute ramp, so frames must not exceed its size.
    if (frames > static_cast<int>(dryLeft.size())) frames = static_cast<int>(dryLeft.size());
    ChainBank& b = banks[bank];
    // Also stops at kMaxSlots in case count is larger; empty slots (type 0) are skipped but keep
    // their place.
    for (int i = 0; i < b.chain.count && i < kMaxSlots; ++i) {
        const Slot& slot = b.chain.slots[i];
        if (slot.type == 0) continue;
        runSlot(b, i, slot.type, slot.values, left, right, dryLeft.data(), dryRight.data(), frames);
    }
}

void Engine::runSlot(ChainBank& b, int i, int32_t type, const float* values, float* left, float* right,
                     float* dryL, float* dryR, int frames, bool immediate) {
    // A full mute or unmute takes 5 ms.
    const float step = static_cast<float>(1.0 / (sampleRate * 0.005));
    // muteMask bit i mutes slot i; a muted slot still runs, but its input is passed through.
    const float target = (muteMask >> i) & 1 ? 0.0f : 1.0f;
    float gain = b.slotGain[i];
    // A slot that plays at full gain needs no copy of its input: only a muted or ramping
    // slot gives any of it back.
    const bool settled = gain == target;
    if (!settled || target == 0.0f) {
        std::copy(left, left + frames, dryL);
        std::copy(right, right + frames, dryR);
    }
    // Values are loaded before processing, so an edit takes effect within this block through the
    // module's smoothers unless immediate.
    b.state.applyParameters(type, values, immediate);
    b.state.process(type, left, right, frames);
    // Settled ramps skip the mix: the output is then exactly the module's (guarded) output,
    // or exactly the slot's input, whatever that input holds.
    if (settled) {
        if (target == 0.0f) {
            std::copy(dryL, dryL + frames, left);
            std::copy(dryR, dryR + frames, right);
        }
        return;
    }
    for (int n = 0; n < frames; ++n) {
        const float diff = target - gain;
        // Moves gain toward target by at most step, landing exactly on it; a non-finite difference
        // falls back to a downward step.
        const float delta = (!std::isfinite(diff) || diff < -step) ? -step : (diff < step ? diff : step);
        gain += delta;
        // Linear blend of input and module output: gain 0.25 keeps three quarters of the input.
        left[n] = dryL[n] + (left[n] - dryL[n]) * gain;
        right[n] = dryR[n] + (right[n] - dryR[n]) * gain;
    }
    b.slotGain[i] = gain;
}

void Engine::publishChain() {
    // Writes into the snapshot readers are not pointed at, so they keep reading the other one in
    // the meantime.
    const int32_t next = 1 - publishedIndex.load(std::memory_order_relaxed);
    const uint32_t sequence = publishedSequence[next].load(std::memory_order_relaxed);
    // An odd sequence marks the snapshot as being written; the release fence keeps that mark ahead
    // of the field stores.
    publishedSequence[next].store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    storeChain(publishedChains[next], banks[newestBank()].chain);
    // Back to even once the copy is complete; only after that does publishedIndex point readers
    // here.
    publishedSequence[next].store(sequence + 2, std::memory_order_release);
    publishedIndex.store(next, std::memory_order_release);
    publishCount.fetch_add(1, std::memory_order_acq_rel);
}

Chain Engine::readPublishedChain() const {
    Chain copy{};
    for (;;) {
        const int32_t index = publishedIndex.load(std::memory_order_acquire);
        const uint32_t before = publishedSequence[index].load(std::memory_order_acquire);
        // A write is in progress, so the snapshot is retried rather than copied.
        if (before & 1u) continue;
        loadChainCopy(copy, publishedChains[index]);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An unchanged even sequence proves no write overlapped the copy; otherwise the loop
        // starts over.
        if (publishedSequence[index].load(std::memory_order_relaxed) == before) break;
    }
    // The count is clamped again so that a caller indexing slots by it stays inside the array.
    copy.count = std::clamp(copy.count, 0, kMaxSlots);
    return copy;
}

void Engine::requestGeneration(uint32_t seed, float chaos, const CharacterProfile& profile,
                               int32_t lockMask) {
    engineProfile = profile;
    profileValid = true;
    engineLockMask = lockMask;
    std::fill(std::begin(slotOverrides), std::end(slotOverrides), -1.0f);
    overridesPending = false;
    engineChaos = clampNormalized(chaos);
    // Seed 0 becomes 1, so the generator never gets a zero seed.
    pendingSeed = seed != 0 ? seed : 1u;
    regenerateRequested = true;
}

void Engine::generatePending() {
    regenerateRequested = false;

    // The bank that is fading in is generated into again; its ramp carries on.
    const int target = 1 - activeBank;
    Chain previous{};
    CharacterProfile profile;
    int32_t lockMask = 0;
    // Without a handed-over profile the generator gets no previous chain and no locks, only the
    // chaos-based defaults.
    if (profileValid) {
        previous = banks[newestBank()].chain;
        profile = engineProfile;
        lockMask = engineLockMask;
    } else {
        profile = defaultProfile(engineChaos);
    }
    ChainBank& bank = banks[target];
    generateChain(bank.chain, pendingSeed, engineChaos, profile, previous, lockMask);
    bank.state.reset();
    // Every slot is loaded at once, so the new chain starts from its target values instead of
    // gliding to them.
    for (const Slot& slot : bank.chain.slots)
        bank.state.applyParameters(slot.type, slot.values, true);

    // Nothing has played since the last reset or load, so the new bank takes over directly with no
    // fade.
    if (!bankHeard) {
        activeBank = target;
        crossfadePending = false;
        crossfadeRunning = false;
        crossfadePos = 1.0f;
        publishChain();
        return;
    }
    crossfadePending = true;
    crossfadeStep =
        static_cast<float>(1.0 / std::max(sampleRate * kCrossfadeMs * 0.001, kMinCrossfadeFrames));
    if (!crossfadeRunning) crossfadePos = 0.0f;
    crossfadeRunning = true;
    publishChain();
}

void Engine::setOverride(int slot, int index, float value) {
    // index runs 0..kSlotValues: 0 is the type and 1..kSlotValues are the values, the 9 entries
    // per slot.
    if (slot < 0 || slot >= kMaxSlots || index < 0 || index > kSlotValues) return;
    slotOverrides[9 * slot + index] = clampNormalized(value);
    overridesPending = true;
}

void Engine::layOverrides() {
    // The flag stays set: a later generation or chain load clears the overrides, and until then
    // they are laid over the newest chain again every block.
    ChainBank& bank = banks[newestBank()];
    Chain& chain = bank.chain;
    bool changed = false;
    for (int s = 0; s < kMaxSlots; ++s) {
        const float* override = &slotOverrides[9 * s];
        const float typeOverride = override[0];
        // A type override past the end grows the chain to reach it, blanking any slots in between.
        if (s >= chain.count) {
            if (typeOverride <= 0.0f) continue;
            for (int i = std::max(chain.count, 0); i < s; ++i)
                chain.slots[i] = Slot{};
            chain.count = s + 1;
            changed = true;
        }
        Slot& slot = chain.slots[s];
        if (typeOverride >= 0.0f) {
            const int32_t type = moduleTypeFromValueFloat(typeOverride);
            if (type != slot.type) {
                slot.type = type;
                // Modules of one type share state across slots, so a type change restarts them all.
                bank.state.reset();
                bank.state.applyParameters(slot.type, slot.values, true);
                changed = true;
            }
        }
        if (slot.type == 0) continue;
        bool valuesChanged = false;
        const int params = moduleParamCount(slot.type);
        // Only the module's own parameter count is overlaid; entries still at -1 keep the chain's
        // value.
        for (int i = 0; i < params; ++i) {
            const float v = override[1 + i];
            if (v >= 0.0f && v != slot.values[i]) {
                slot.values[i] = v;
                valuesChanged = true;
            }
        }
        if (valuesChanged) {
            // Not immediate, so value edits glide through the smoothers instead of jumping.
            bank.state.applyParameters(slot.type, slot.values, false);
            changed = true;
        }
    }
    // Trailing empty slots are dropped, so a type override of 0 on the last slot shortens the
    // chain.
    while (chain.count > 0 && chain.slots[chain.count - 1].type == 0) {
        --chain.count;
        changed = true;
    }
    if (changed) publishChain();
}

void Engine::processBlock(float* left, float* right, int frames) {
    applyPendingGeneration();
    applyOverrides();
    // The pending generation and overrides above run even when this block has no frames.
    frames = std::min(frames, static_cast<int>(crossfadeLeft.size()));
    if (frames <= 0 || left == nullptr || right == nullptr) return;

    const SyncClock clock = clockFor(transport, sampleRate);
    banks[0].state.setClock(clock);
    banks[1].state.setClock(clock);
    targetBank.state.setClock(clock);
    // Moves the transport on by this call's frames, so the next call in the same host block starts
    // where this one ended.
    if (transport.positionKnown) transport.position += clock.quartersPerFrame * frames;

    // Set before any path runs, so a generation after this block crossfades instead of switching.
    bankHeard = true;
    // B takes part once a position away from A is asked for; a fade into a new A finishes first.
    if (morphRunning || (morphWanted > 0.0f && morphTargetSet && !crossfadePending)) {
        processMorphBlock(left, right, frames);
        return;
    }
    // One chain playing runs straight over the block; the copies are only for a crossfade.
    if (!crossfadePending) {
        runChain(activeBank, left, right, frames);
        return;
    }
    float* oldL = crossfadeLeft.data();
    float* oldR = crossfadeRight.data();
    // The old chain works on a copy of the input while the new chain runs in place on the host
    // buffers.
    std::copy(left, left + frames, oldL);
    std::copy(right, right + frames, oldR);
    runChain(activeBank, oldL, oldR, frames);
    runChain(1 - activeBank, left, right, frames);
    if (crossfadeRunning) {
        float pos = crossfadePos;
        for (int n = 0; n < frames; ++n) {
            // At pos 0.5 both chains are heard equally; pos stops at 1 and the remaining frames
            // stay fully on the new chain.
            left[n] = (1.0f - pos) * oldL[n] + pos * left[n];
            right[n] = (1.0f - pos) * oldR[n] + pos * right[n];
            pos = std::min(pos + crossfadeStep, 1.0f);
        }
        crossfadePos = pos;
        // The swap waits for the block in which the fade reaches 1.
        if (crossfadePos < 1.0f) return;
    }
    // The faded-in bank becomes active, and the snapshot is published again for the new newest
    // bank.
    activeBank = 1 - activeBank;
    crossfadePending = false;
    crossfadeRunning = false;
    publishChain();
}

void Engine::resetEngine() {
    for (ChainBank& bank : banks)
        bank.state.reset();
    activeBank = 0;
    crossfadePending = false;
    crossfadeRunning = false;
    crossfadePos = 1.0f;
    crossfadeStep = 1.0f;
    bankHeard = false;
    // A B chain waiting for installation is put in place now, since there is no playing sound to
    // dip around.
    if (targetPending) {
        targetBank.chain = pendingTarget;
        targetPending = false;
    }
    targetBank.state.reset();
    targetStale = true;
    soundStale = false;
    morphRunning = false;
    // The morph position jumps to where it was asked to go, with no glide after a reset.
    morphPosition = morphWanted;
    dipGain = 1.0f;
    publishChain();
    std::fill(crossfadeLeft.begin(), crossfadeLeft.end(), 0.0f);
    std::fill(crossfadeRight.begin(), crossfadeRight.end(), 0.0f);
}

void Engine::loadChain(const Chain& chain) {
    regenerateRequested = false;
    std::fill(std::begin(slotOverrides), std::end(slotOverrides), -1.0f);
    overridesPending = false;
    for (ChainBank& bank : banks) {
        bank.chain = chain;
        // The copy above takes the raw count; only the clamped count is used from here on.
        bank.chain.count = std::clamp(chain.count, 0, kMaxSlots);
        bank.state.reset();
        for (int i = 0; i < bank.chain.count; ++i) {
            const Slot& slot = bank.chain.slots[i];
            bank.state.applyParameters(slot.type, slot.values, true);
            // The mute ramps start at their targets, so a loaded chain begins with no fade in or
            // out.
            bank.slotGain[i] = (muteMask >> i) & 1 ? 0.0f : 1.0f;
        }
    }
    activeBank = 0;
    crossfadePending = false;
    crossfadeRunning = false;
    bankHeard = false;
    publishChain();
}

} // namespace tovik
