#pragma once
// The pieces that carry a sound between a host's main thread and its audio thread without a lock
// the audio thread could wait on. Every plug-in format's shell has the same two threads to join.

#include "session/StateCodec.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tovik {

// What a stream delivered, with the number of the posted restore it travels as (see
// StateHandOver). Only a good header makes a RestoredState.
struct RestoredState : ProcessorStateRead {
    uint32_t ticket = 0;
};

// A record copied word by word through atomics with a sequence counter: one writer at a time
// never waits, readers retry while a write overlaps their copy.
template <typename T> class SeqLocked {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0);
    static constexpr size_t kWords = sizeof(T) / 4;

  public:
    void write(const T& value) {
        uint32_t words[kWords];
        std::memcpy(words, &value, sizeof(T));
        const uint32_t s = sequence.load(std::memory_order_relaxed);
        sequence.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i)
            data[i].store(words[i], std::memory_order_relaxed);
        sequence.store(s + 2, std::memory_order_release);
    }
    T read() const {
        uint32_t words[kWords];
        for (;;) {
            const uint32_t before = sequence.load(std::memory_order_acquire);
            if (before & 1u) continue;
            for (size_t i = 0; i < kWords; ++i)
                words[i] = data[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) break;
        }
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }
    // One attempt that never waits: false when a write was under way.
    bool tryRead(T& out) const {
        uint32_t words[kWords];
        const uint32_t before = sequence.load(std::memory_order_acquire);
        if (before & 1u) return false;
        for (size_t i = 0; i < kWords; ++i)
            words[i] = data[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) != before) return false;
        std::memcpy(&out, words, sizeof(T));
        return true;
    }

  private:
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> data[kWords]{};
};

// One restored state travelling from the main thread to the audio thread. The main thread may
// replace a state that was not taken yet, and may take it back itself; the audio thread only
// ever tries once per block and never waits.
class StateHandOver {
  public:
    // Main thread.
    void post(const RestoredState& state);
    // Main thread: takes a waiting state back. False when none waits.
    bool reclaim(RestoredState& out);
    // Audio thread: false at once when nothing waits or the main thread is writing.
    bool take(RestoredState& out);

  private:
    enum : int32_t { kEmpty, kWriting, kReady, kReading };
    std::atomic<int32_t> slotState{kEmpty};
    RestoredState slot{};
};

// Who may touch the sound (the engine and everything it plays from) right now. The audio thread tries
// once per block and skips the block when the main thread holds it; the main thread waits.
class EngineGuard {
  public:
    bool tryAcquireAudio() {
        int32_t expected = kFree;
        return owner.compare_exchange_strong(expected, kAudio, std::memory_order_acquire);
    }
    void acquireMain();
    void release() { owner.store(kFree, std::memory_order_release); }

  private:
    enum : int32_t { kFree, kAudio, kMain };
    std::atomic<int32_t> owner{kFree};
};

} // namespace tovik
