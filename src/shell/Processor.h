#pragma once
// The audio component: buses, sample sizes, processing setup and activation, the connection to
// the controller, the saved state, and the processing call the host makes on its audio thread.
//
// Threads: process runs on the audio thread; everything else on the host's main thread, which
// VST 3 allows to save and restore state while blocks are being processed. The sound (the engine
// and everything it plays from) and the fields below marked "audio" are touched by whoever holds the
// EngineGuard: the audio thread for the length of a block (it never waits: a block that finds the guard taken
// plays silence), or the main thread for a setup, activation or a restore made while not processing. A
// restore made while processing goes through the StateHandOver, which the next block picks up at its start.
// Readers on the main thread only read published data.

#include "model/Parameters.h"
#include "processing/SoundProcessor.h"
#include "shell/ProcessorState.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>

namespace tovik {

class Processor final : public Steinberg::Vst::IComponent,
                        public Steinberg::Vst::IAudioProcessor,
                        public Steinberg::Vst::IProcessContextRequirements,
                        public Steinberg::Vst::IConnectionPoint {
  public:
    Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // FUnknown, shared by all four faces.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                            Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type,
                                              Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                              Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

  private:
    ~Processor();

    // Main thread: holds the guard for its lifetime, first applies a restore still waiting in
    // the hand-over, and publishes the sound when done.
    class EngineAccess;

    void releaseHostReferences();
    void applyRestoredState(const RestoredState& state);
    // Main thread: returns once every posted restore has reached the engine.
    void settleRestores();
    void sendChainMessage();
    // Whoever holds the guard: makes the sound getState saves visible to the main thread.
    void publishSound();

    // The processing loop (audio thread): the host's queues, events, context and buffers become
    // the sound's calls, its reports the host's output parameter changes.
    Steinberg::tresult processBlocks(Steinberg::Vst::ProcessData& data);
    // The audio part of a block: buses, chunks, the chain and the mix.
    Steinberg::tresult processAudio(Steinberg::Vst::ProcessData& data);
    // The host's tempo and position (any of it may be missing) for the synced modules.
    void readTransport(const Steinberg::Vst::ProcessContext* context);
    void applyParameterChanges(Steinberg::Vst::IParameterChanges& changes);
    void gatherTriggers(Steinberg::Vst::IEventList* events, Steinberg::int32 frames);
    void reportOutputParameters(Steinberg::Vst::IParameterChanges& changes);
    template <typename Sample> void processChunks(Steinberg::Vst::ProcessData& data);

    // Main thread: a target the controller chose (the browser, SWAP), for the next block.
    void postMorphTarget(const MorphTarget& target, bool kept);
    void takePostedMorphTarget();
    // Main thread: the controller's message naming a target.
    Steinberg::tresult takeMorphTargetMessage(Steinberg::Vst::IAttributeList& attributes);

    std::atomic<Steinberg::int32> refCount{1};
    Steinberg::Vst::IHostApplication* hostApplication = nullptr;
    Steinberg::Vst::IConnectionPoint* peer = nullptr;
    Steinberg::Vst::ProcessSetup setup{};
    Steinberg::Vst::SpeakerArrangement inputArrangement = Steinberg::Vst::SpeakerArr::kStereo;
    Steinberg::Vst::SpeakerArrangement outputArrangement = Steinberg::Vst::SpeakerArr::kStereo;
    bool active = false;
    std::atomic<bool> processing{false};
    SoundProcessor sound; // audio
    // Audio: a block's parameter changes, the last point of each queue. Hosts send one queue per
    // parameter; more than this many in one block are dropped.
    static constexpr int kMaxParameterChanges = 2 * kParameterCount;
    ParameterValue parameterChanges[kMaxParameterChanges]{};
    struct PostedTarget {
        MorphTarget target;
        uint32_t kept = 0;
    };
    SeqLocked<PostedTarget> postedTarget;
    std::atomic<uint32_t> targetPosts{0};
    uint32_t targetPostsTaken = 0; // audio
    uint32_t lastSentPublishCount = 0;

    // Crossings between the threads.
    EngineGuard guard;
    StateHandOver handOver;
    RestoredState incoming{};                 // audio: the restore taken this block
    std::atomic<uint32_t> restoresPosted{0};  // main thread counts posted restores
    std::atomic<uint32_t> restoresApplied{0}; // ticket of the last restore that reached the engine
    std::atomic<bool> primeRequested{false};  // connect asks the next block to prime the detector
    SeqLocked<SoundSnapshot> publishedSound;
    SoundSnapshot lastSound{};                    // audio: what publishedSound holds
    uint32_t lastSoundPublishCount = 0xFFFFFFFFu; // audio: engine publish count behind lastSound
};

} // namespace tovik
