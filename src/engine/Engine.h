#pragma once
// The engine: two chain banks (so that a new chain can fade in over the old one), the
// per-slot mute ramps and the state shared with the processing loop. Plain data touched
// only by the audio thread, apart from the published chain snapshots.

#include "engine/ModuleState.h"
#include "model/Catalogue.h"
#include "model/Chain.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tovik {

// One chain with everything needed to play it.
struct ChainBank {
    Chain chain{};
    ModuleState state;
    // Per-slot mute ramp; survives chain changes so a muted slot stays muted.
    float slotGain[kMaxSlots] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

inline constexpr int kSlotOverrideCount = kMaxSlots * 9;

class Engine {
public:
    // Setup only: sizes every buffer for the block size (512 when not positive), prepares both
    // banks for the sample rate (44100 when not positive), empties both chains and publishes.
    void prepare(double sampleRate, int maxBlock);
    // Runs one bank's chain over a block in place; frames must not exceed the prepared block size.
    void runChain(int bank, float* left, float* right, int frames);
    // Copies the newest bank's chain into the snapshot readers do not use, then flips to it.
    void publishChain();

    ChainBank banks[2];
    int32_t activeBank = 0;
    bool crossfadePending = false;
    bool crossfadeRunning = false;
    float crossfadePos = 0.0f;
    float crossfadeStep = 1.0f;
    std::vector<float> dryLeft;
    std::vector<float> dryRight;
    std::vector<float> crossfadeLeft;
    std::vector<float> crossfadeRight;
    int32_t muteMask = 0;
    uint32_t pendingSeed = 0;
    bool regenerateRequested = false;
    float engineChaos = 0.5f;
    CharacterProfile engineProfile{};
    bool profileValid = false;
    int32_t engineLockMask = 0;
    // Entry 9 * slot + k: k = 0 the module type, k = 1..8 value k - 1; -1 means no override.
    float slotOverrides[kSlotOverrideCount] = {
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    };
    bool overridesPending = false;
    Chain publishedChains[2]{};
    // Read by other threads, so both are atomic; the audio thread only ever writes the
    // snapshot that publishedIndex does not name.
    std::atomic<int32_t> publishedIndex{0};
    std::atomic<uint32_t> publishCount{0};
    double sampleRate = 44100.0;
};

} // namespace tovik
