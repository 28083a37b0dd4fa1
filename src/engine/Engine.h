#pragma once
// The engine: two chain banks (so that a new chain can fade in over the old one), the
// per-slot mute ramps and the state shared with the processing loop. Plain data touched
// only by the audio thread, apart from the published chain snapshots.

#include "engine/ModuleState.h"
#include "engine/Sync.h"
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
    // banks for the sample rate (44100 when not positive), empties both chains and resets.
    void prepare(double sampleRate, int maxBlock);
    // Runs one bank's chain over a block in place; frames must not exceed the prepared block size.
    void runChain(int bank, float* left, float* right, int frames);
    // Copies the newest bank's chain into the snapshot readers do not use, then flips to it.
    void publishChain();

    // ---- The processing loop around the chains (audio thread, or setup while no block runs) ----

    // Asks for a new chain; nothing is generated until applyPendingGeneration. seed must not be 0.
    // Clears every slot override.
    void requestGeneration(uint32_t seed, float chaos, const CharacterProfile& profile, int32_t lockMask);
    // Generates a requested chain into the bank that is not playing and starts (or continues)
    // the crossfade into it.
    // Inline so that the check on every block costs no call.
    void applyPendingGeneration() {
        if (regenerateRequested) generatePending();
    }
    // Lays the host's slot edits over the newest bank's chain.
    void applyOverrides() {
        if (overridesPending) layOverrides();
    }
    // slot 0..5, index 0 = module type, 1..8 = value index - 1.
    void setOverride(int slot, int index, float value);
    // Runs the chain (both chains during a crossfade) over a block in place. frames above the
    // prepared block size are cut to it.
    void processBlock(float* left, float* right, int frames);
    // Clears all signal state of both banks and ends any crossfade; bank 0 plays.
    void resetEngine();
    // Installs chain in both banks with no crossfade; a pending generation and all overrides go.
    void loadChain(const Chain& chain);
    // Any thread: a consistent copy of the current published snapshot, count limited to 0..6.
    Chain readPublishedChain() const;
    int newestBank() const { return crossfadePending ? 1 - activeBank : activeBank; }
    // The work behind applyPendingGeneration and applyOverrides.
    void generatePending();
    void layOverrides();
    // Audio thread, once per host block before processBlock: the host's transport at the block's
    // first frame. processBlock moves the position on by the frames it runs, so a host block
    // split into several calls stays on the grid.
    void setTransport(const Transport& hostTransport) { transport = followHost(transport, hostTransport); }

    // ---- Morph: a second sound B beside the playing one, A (EngineMorph.cpp) ----
    // At a morph position of 0 only A runs, exactly as without a target; at 1 only B runs, as
    // if it were loaded alone; in between both run slot by slot. Audio thread, or setup.

    // Where to go, 0..1 (clamped); the position glides there, a full sweep in 50 ms.
    void setMorph(float position);
    // Setup and restores: the position is there at once.
    void setMorphImmediately(float position);
    // B becomes chain. While B is heard the output dips to the input and back (40 ms each way)
    // around the change; otherwise it changes at once.
    void setMorphTarget(const Chain& chain);
    // B at once, with no dip (restores).
    void loadMorphTarget(const Chain& chain);
    // No B any more; setup and restores only (while B is heard it stays).
    void clearMorphTarget();
    bool hasMorphTarget() const { return morphTargetSet; }
    // The B that plays, or the one waiting to.
    const Chain& morphTargetChain() const { return targetPending ? pendingTarget : targetBank.chain; }
    // True while B takes any part in the output (the morph path runs).
    bool morphEngaged() const { return morphRunning; }
    // The chains with a position between them, over a block (processBlock's morph path).
    void processMorphBlock(float* left, float* right, int frames);
    // One slot of a bank over a block of frames in place, loading values first (at once when
    // immediate); dryL and dryR take a copy of the slot's input when the slot's mute ramp needs it.
    void runSlot(ChainBank& bank, int slot, int32_t type, const float* values, float* left, float* right,
                 float* dryL, float* dryR, int frames, bool immediate = false);
    // Every slot of a bank's chain over a piece of a block with its own values.
    void runChainPiece(ChainBank& bank, float* left, float* right, float* dryL, float* dryR, int frames,
                       bool immediate);

    ChainBank targetBank;
    Chain pendingTarget{};
    bool targetPending = false;
    bool morphTargetSet = false;
    bool morphRunning = false;
    // The bank of B (or of A) has not run since its sound last played and starts from silence
    // the next time it is heard.
    bool targetStale = true;
    bool soundStale = false;
    float morphWanted = 0.0f;
    float morphPosition = 0.0f;
    float morphStep = 1.0f;
    // The dip around a change of A or B while B is heard: 1 all chain, 0 all input.
    float dipGain = 1.0f;
    float dipStep = 1.0f;
    // Frames since the position last moved. A module's smoother may come to rest a hair beside
    // the value it glides to (then its slower per-frame path stays on), so a quarter second
    // after a glide the values are loaded at once, and only then does the plain path (or B alone
    // on whole blocks) take over.
    int64_t morphStillFrames = 0;
    bool glideSettled = true;
    // The loudness of both sides of a slot whose types differ, and of their mix.
    struct SlotLevel {
        bool primed = false;
        float a = 0.0f;
        float b = 0.0f;
        float mix = 0.0f;
        float gain = 1.0f;
        // Takes in a piece of both sides mixed with gains ga and gb; returns the gain the mix needs
        // at the piece's end to sound between the sides' loudness, at position 0..1 from a to b.
        float follow(const float* aL, const float* aR, const float* bL, const float* bR, float ga, float gb,
                     float position, float coefficient, int frames);
    };
    SlotLevel slotLevels[kMaxSlots];
    // Bit k of entry t: value k of module type t chooses rather than measures (a shape, a mode,
    // a division), so a glide switches it instead of passing through it. Filled by prepare.
    uint8_t selectorMask[kModuleCount + 1] = {};
    float morphLevelCoefficient(int frames) const;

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
    // The target's side of a slot while both sides run.
    std::vector<float> morphLeft;
    std::vector<float> morphRight;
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
    // The playing bank has been run over audio since the last reset or chain load. Until then
    // a new chain takes over at once: there is nothing to fade from, and a restored sound then
    // renders the same from its first frame as the sound that was saved.
    bool bankHeard = false;
    // Read by other threads. The audio thread writes only the snapshot that publishedIndex does
    // not name, field by field through atomic references, and a reader keeps a copy only when
    // that snapshot's sequence was even and unchanged around it: a reader that is overtaken by
    // two publications retries instead of keeping a torn chain.
    Chain publishedChains[2]{};
    std::atomic<uint32_t> publishedSequence[2]{};
    std::atomic<int32_t> publishedIndex{0};
    std::atomic<uint32_t> publishCount{0};
    double sampleRate = 44100.0;
    Transport transport{};
};

} // namespace tovik
