/*
 * Carries one restored state from the main thread to the audio thread through a single slot
 * guarded by a state word, and lets the main thread wait for the engine guard. Post and reclaim
 * move the word to kWriting while they copy, and the audio thread's take moves it from kReady to
 * kReading and then to kEmpty, so no two copies of the slot ever overlap.
 */
#include "processing/ThreadCrossings.h"

#include <chrono>
#include <thread>

namespace tovik {

void StateHandOver::post(const RestoredState& state) {
    for (;;) {
        int32_t expected = slotState.load(std::memory_order_relaxed);
        // A state that is still kReady gets overwritten, so only the newest posted restore reaches
        // the audio thread.
        if ((expected == kEmpty || expected == kReady) &&
            slotState.compare_exchange_weak(expected, kWriting, std::memory_order_acquire))
            break;
        std::this_thread::yield(); // the audio thread is copying the previous one out
    }
    slot = state;
    slotState.store(kReady, std::memory_order_release);
}

bool StateHandOver::reclaim(RestoredState& out) {
    int32_t expected = kReady;
    if (!slotState.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) return false;
    out = slot;
    slotState.store(kEmpty, std::memory_order_release);
    return true;
}

bool StateHandOver::take(RestoredState& out) {
    int32_t expected = kReady;
    if (slotState.load(std::memory_order_relaxed) != kReady ||
        !slotState.compare_exchange_strong(expected, kReading, std::memory_order_acquire))
        return false;
    out = slot;
    slotState.store(kEmpty, std::memory_order_release);
    return true;
}

void EngineGuard::acquireMain() {
    for (int attempt = 0;; ++attempt) {
        int32_t expected = kFree;
        if (owner.compare_exchange_weak(expected, kMain, std::memory_order_acquire)) return;
        // An audio block is in flight; they are short.
        if (attempt < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace tovik
