#pragma once
// The sound one plug-in instance plays, whatever format hosts it: the engine, the mix and LEVEL,
// the sound's fields (seed, chaos, mix, bypass, character, locks, mutes, the extra settings with
// MORPH's target), how a parameter value, a note, a program or a restored state changes them, the
// processing of a block over plain channel pointers, and what the host must hear back. A format's
// shell turns its host's calls into these and the reports into its own outputs; the threads (who
// holds the engine when) are the shell's business.
//
// Threads: the calls marked "main thread" run where the shell's host sets up, saves and restores;
// everything else touches the engine and runs on whichever thread holds it (the shell guarantees
// that only one does at a time). A block is, in this order: applyParameters, startBlock,
// beginNotes and noteOn for each note-on, setTransport, process (when there are frames and
// buffers), finishBlock, report and confirmReport.

#include "engine/Blocks.h"
#include "engine/Engine.h"
#include "engine/Level.h"
#include "engine/Sync.h"
#include "model/Chain.h"
#include "model/ParameterCodec.h"
#include "presets/ProgramSound.h"
#include "runtime/Spectrum.h"
#include "session/StateCodec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovik {

// Everything a saved state holds, as the processor last published it.
struct SoundSnapshot {
    uint32_t seed = 0;
    float chaos = 0.5f;
    float mix = 1.0f;
    uint32_t bypass = 0;
    int32_t character = 1;
    int32_t lockMask = 0;
    int32_t muteMask = 0;
    Chain chain{};
    ExtraSettings extras{};
};

// The snapshot's sound section as every format saves it (with snapshot.extras beside it, through
// writeProcessorState).
SoundSection soundSection(const SoundSnapshot& sound);

// One parameter's new value for a block: its id and the normalized value, limited to [0, 1].
struct ParameterValue {
    int32_t id = 0;
    float value = 0.0f;
};

// What the host should hear of after a block. The seed goes back every block; the rest only when
// the flag before it is set. A shell passes what it managed to deliver to confirmReport, and what
// it could not deliver is asked again after the next block.
struct SoundReport {
    uint32_t seed = 0;
    // A note chose a character: the character and the whole chain that plays with it, slot by
    // slot (a controller makes a seed's chain from the character it holds, and hosts pass the seed
    // on before the character, so the chain goes with them).
    bool character = false;
    int32_t characterIndex = 1;
    const Chain* chain = nullptr;
    // A target drawn here (RANDOM while MORPH is up), for the controller's history.
    bool targetSeed = false;
    uint32_t target = 0;
    // A seed drawn here, and the mutes it cleared.
    bool mutes = false;
    int32_t muteMask = 0;
};

// Smoother stepped once per processed block rather than per frame: the coefficient covers a
// whole block of blockSize frames (44100 Hz and 512 frames stand in for unset values).
void initBlockSmoother(Smoother& smoother, double timeMs, double sampleRate, int32_t blockSize, float value);

// Which pass of applyParameters sets a parameter; -1 for ids no pass takes.
int parameterPass(int32_t id);

class SoundProcessor {
  public:
    SoundProcessor();
    SoundProcessor(const SoundProcessor&) = delete;
    SoundProcessor& operator=(const SoundProcessor&) = delete;

    // ---- Setup (holding the engine) ----

    // The first preparation, before any setup from the host (unset values get fallbacks): a new
    // seed with its chain, published from the start, so that a state saved before the first setup
    // holds a sound that plays.
    void initialize(double sampleRate, int32_t maxBlock);
    // The host's rate and largest block. A second setup keeps what plays; the first one after a
    // restore keeps the restored chain.
    void prepare(double sampleRate, int32_t maxBlock);
    // Frees the work buffers; process refuses until the next prepare.
    void releaseBuffers();
    // Starts every module from silence with the chain that is current (activation).
    void reseat();
    bool ready() const { return engineReady; }
    // The parameter values the host is assumed to hold are the ones the sound has (after a restore
    // or when the controller connects): values sent again then change nothing.
    void primeChangeDetector();
    void applyRestoredState(const ProcessorStateRead& state);
    SoundSnapshot currentSound() const;
    // Whether the snapshot holds the sound's fields as they are (its chain is not compared).
    bool fieldsMatch(const SoundSnapshot& sound) const;
    // Counts the chains the engine has published.
    uint32_t publishCount(std::memory_order order) const { return engine.publishCount.load(order); }
    // Main thread: the presets a program change selects, factory presets first, then these.
    void installPrograms(const std::vector<ProgramSound>& userSounds);

    // ---- One block (holding the engine) ----

    // The values in the order the passes take them: settings, then a draw (RANDOM, the seed),
    // then slot fields over the drawn chain, then the mutes a draw clears, and a program change
    // last (it stands for a whole preset; hosts send it with everything else they know).
    void applyParameters(const ParameterValue* values, int count);
    void applyParameter(int32_t id, float value);
    // The generation and slot edits asked for so far reach the engine.
    void startBlock();
    // The note-ons that draw are gathered in frame order; the chain runs up to each one's frame
    // in process and the draw happens there. frames is the block's length.
    void beginNotes(int32_t frames);
    void noteOn(int32_t frame, int32_t note);
    // The host's tempo and position (the SYNC setting is the sound's own).
    void setTransport(Transport transport);
    // Whether process can run (prepared, buffers in place).
    bool canProcess() const;
    // The block over the host's channels: inL and inR the input sides (null reads silence; a mono
    // input passes the same channel twice), hasInput false when the host has no input at all
    // (the chain then does not run), out the outCount output channels (null ones are skipped; one
    // channel takes both sides mixed). realtime: the analyser is fed. Returns bit c set for each
    // output channel c < 64 that is silent throughout.
    template <typename Sample>
    uint64_t process(const Sample* inL, const Sample* inR, bool hasInput, Sample* const* out,
                     int32_t outCount, int32_t frames, bool realtime);
    // Notes the audio did not reach (no frames, no input, bypass) draw at the block's end.
    void finishBlock();
    SoundReport report() const;
    void confirmReport(const SoundReport& report, bool characterDelivered, bool targetDelivered,
                       bool mutesDelivered);

    // ---- MORPH ----

    // A target from the controller: kept (its default) or chosen, which puts MORPH in use.
    void takeMorphTarget(const MorphTarget& target, bool kept, bool atOnce);

  private:
    // A new chain from the current seed, chaos (chaosArgument when 0 or more), character and
    // locked slots is requested from the engine.
    void requestRegeneration(float chaosArgument);
    void setMuteMask(int32_t mask);

    // The engine over frames start .. start + n - 1 of the block, held in left and right, with
    // the notes that fall there drawing at their own frame.
    void runEngine(float* left, float* right, int32_t start, int32_t n);
    void fireTrigger(int32_t note);

    // RANDOM, and the draw note, draw the sound while MORPH is at 0 and a new target above it.
    void drawSound();
    // Before a new sound replaces the one playing while MORPH is at 0: the playing one becomes
    // the target, so that MORPH leads back to it. Once per replacement, whatever asks first.
    void keepSoundAsTarget();
    void drawMorphTarget();
    void applyMorphTarget(const MorphTarget& target, bool atOnce);
    void useMorph();

    // Plays the program a normalized program-change value selects, exactly as the controller's
    // edits of that preset would.
    void applyProgram(float value);

    bool prepared = false;
    bool engineReady = false;
    bool bypass = false;
    std::vector<float> left;
    std::vector<float> right;
    // The tamed input of a chunk, mixed back in after the chain.
    std::vector<float> dryLeft;
    std::vector<float> dryRight;
    Engine engine;
    uint32_t seed = 0;
    Smoother mixSmoother;
    bool armed = false;
    float chaos = 0.5f;
    float mix = 1.0f;
    int32_t character = 1;
    int32_t lockMask = 0;
    int32_t muteMask = 0;
    ExtraSettings extras{};
    Level level;
    Chain restoredChain{};
    bool restoredChainValid = false;
    SpectrumAnalyser spectrum;
    struct Detector {
        bool seen = false;
        float last = 0.0f;
    };
    Detector changeDetector[kTrackedParamCount];
    uint32_t lastPublishedSeed = 0;
    // The sound the last requested generation names (its chain is the engine's).
    uint32_t drawnSeed = 0;
    int32_t drawnCharacter = 1;
    float drawnChaos = 0.5f;
    uint32_t reportedTargetSeed = 0; // the target seed the host last heard of
    // The target the engine holds. A project saves it (in extras.target) only once MORPH is in
    // use (moved off 0, a target drawn or chosen), so that projects that never use it save the
    // bytes they always did.
    MorphTarget morphTarget{};
    bool morphUsed = false;

    struct NoteTrigger {
        int32_t frame = 0;
        int32_t note = 0;
    };
    // More triggers in one block than this are dropped: nobody plays 64 pads within a block.
    static constexpr int kMaxTriggers = 64;
    NoteTrigger triggers[kMaxTriggers]{};
    int triggerCount = 0;
    int nextTrigger = 0;
    int32_t lastTriggerFrame = 0;
    bool reportCharacter = false; // a note changed the character; the host hears of it

    // The main thread builds a new table whenever the user list changes; the block announces the
    // table it reads (programsInUse) and the main thread frees only tables that are neither
    // current nor announced.
    struct ProgramTable {
        std::vector<ProgramSound> sounds;
    };
    std::vector<std::unique_ptr<ProgramTable>> programTables; // main thread owns them all
    std::atomic<ProgramTable*> programs{nullptr};
    std::atomic<ProgramTable*> programsInUse{nullptr};
    bool programValueSeen = false;
    float lastProgramValue = 0.0f;
};

} // namespace tovik
