#include "engine/Engine.h"

#include <cmath>

namespace tovik {

void Engine::prepare(double rate, int maxBlock) {
    sampleRate = rate > 0.0 ? rate : 44100.0;
    const int block = maxBlock > 0 ? maxBlock : 512;
    for (ChainBank& bank : banks) {
        // Only the types go: the values stay where the last chain left them.
        bank.chain.count = 0;
        for (Slot& slot : bank.chain.slots) slot.type = 0;
        bank.state.prepare(sampleRate, block);
    }
    dryLeft.assign(static_cast<size_t>(block), 0.0f);
    dryRight.assign(static_cast<size_t>(block), 0.0f);
    crossfadeLeft.assign(static_cast<size_t>(block), 0.0f);
    crossfadeRight.assign(static_cast<size_t>(block), 0.0f);
    for (ChainBank& bank : banks) bank.state.reset();
    activeBank = 0;
    crossfadePending = false;
    crossfadeRunning = false;
    crossfadePos = 1.0f;
    crossfadeStep = 1.0f;
    publishChain();
}

void Engine::runChain(int bank, float* left, float* right, int frames) {
    if (bank < 0 || bank > 1 || left == nullptr || right == nullptr || frames <= 0) return;
    if (frames > static_cast<int>(dryLeft.size())) frames = static_cast<int>(dryLeft.size());
    ChainBank& b = banks[bank];
    // A full mute or unmute takes 5 ms.
    const float step = static_cast<float>(1.0 / (sampleRate * 0.005));
    float* dryL = dryLeft.data();
    float* dryR = dryRight.data();
    for (int i = 0; i < b.chain.count && i < kMaxSlots; ++i) {
        const Slot& slot = b.chain.slots[i];
        if (slot.type == 0) continue;
        for (int n = 0; n < frames; ++n) {
            dryL[n] = left[n];
            dryR[n] = right[n];
        }
        b.state.applyParameters(slot.type, slot.values, false);
        b.state.process(slot.type, left, right, frames);
        const float target = (muteMask >> i) & 1 ? 0.0f : 1.0f;
        float gain = b.slotGain[i];
        // Settled ramps skip the mix: the output is then exactly the module's (guarded) output,
        // or exactly the slot's input, whatever that input holds.
        if (gain == target) {
            if (target == 0.0f) {
                for (int n = 0; n < frames; ++n) {
                    left[n] = dryL[n];
                    right[n] = dryR[n];
                }
            }
            continue;
        }
        for (int n = 0; n < frames; ++n) {
            const float diff = target - gain;
            const float delta = (!std::isfinite(diff) || diff < -step) ? -step : (diff < step ? diff : step);
            gain += delta;
            left[n] = dryL[n] + (left[n] - dryL[n]) * gain;
            right[n] = dryR[n] + (right[n] - dryR[n]) * gain;
        }
        b.slotGain[i] = gain;
    }
}

void Engine::publishChain() {
    const int newest = crossfadePending ? 1 - activeBank : activeBank;
    const int32_t next = 1 - publishedIndex.load(std::memory_order_relaxed);
    publishedChains[next] = banks[newest].chain;
    publishedIndex.store(next, std::memory_order_release);
    publishCount.fetch_add(1, std::memory_order_release);
}

} // namespace tovik
