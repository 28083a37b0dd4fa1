#include "shell/Processor.h"

#include "model/Generator.h"
#include "session/ChainMessage.h"
#include "shell/ClassIds.h"
#include "shell/HostMessage.h"
#include "vst3/HostReferences.h"

#include "presets/PresetLibrary.h"
#include "presets/PresetLocation.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

constexpr double kFallbackSampleRate = 44100.0;
constexpr int32 kFallbackBlockSize = 512;
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;
constexpr double kMixSmoothingMs = 30.0;
constexpr double kTailSeconds = 2.0;
// How long getState lets the audio thread pick up a restore before applying it itself.
constexpr auto kRestorePickupWait = std::chrono::milliseconds(100);

bool isSupportedArrangement(SpeakerArrangement arrangement) {
    return arrangement == SpeakerArr::kStereo || arrangement == SpeakerArr::kStereoSurround ||
           arrangement == SpeakerArr::kMono;
}

void setBusName(String128 name, const char* text) {
    std::memset(name, 0, sizeof(String128));
    for (int i = 0; text[i] != 0 && i < 127; ++i)
        name[i] = static_cast<char16>(text[i]);
}

} // namespace

void initBlockSmoother(Smoother& smoother, double timeMs, double sampleRate, int32 blockSize, float value) {
    const float sr = static_cast<float>(sampleRate > 0.0 ? sampleRate : kFallbackSampleRate);
    const float block = static_cast<float>(blockSize > 0 ? blockSize : kFallbackBlockSize);
    const float n = static_cast<float>(timeMs) * 0.001f * sr;
    const float c = n > 1.0f ? block * (1.0f / n) : block;
    smoother.coefficient = clampNormalized(c);
    smoother.current = clampNormalized(value);
    smoother.target = smoother.current;
}

class Processor::EngineAccess {
  public:
    explicit EngineAccess(Processor& p) : processor(p) {
        processor.guard.acquireMain();
        RestoredState waiting;
        if (processor.handOver.reclaim(waiting)) {
            processor.applyRestoredState(waiting);
            processor.restoresApplied.store(waiting.ticket, std::memory_order_release);
        }
    }
    ~EngineAccess() {
        processor.publishSound();
        processor.guard.release();
    }
    EngineAccess(const EngineAccess&) = delete;
    EngineAccess& operator=(const EngineAccess&) = delete;

  private:
    Processor& processor;
};

Processor::Processor() : seed(newRandomSeed()) {
    initBlockSmoother(mixSmoother, kMixSmoothingMs, 0.0, 0, mix);
    publishSound();
}

Processor::~Processor() {
    releaseHostReferences();
}

void Processor::releaseHostReferences() {
    dropReference(peer);
    dropReference(hostApplication);
}

void Processor::requestRegeneration(float chaosArgument) {
    const float generationChaos = chaosArgument >= 0.0f ? chaosArgument : chaos;
    const uint32_t generationSeed = seed != 0 ? seed : newRandomSeed();
    engine.requestGeneration(generationSeed, generationChaos, characterProfile(character), lockMask);
    drawnSeed = generationSeed;
    drawnCharacter = character;
    drawnChaos = generationChaos;
}

void Processor::primeChangeDetector() {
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

void Processor::setMuteMask(int32 mask) {
    muteMask = mask;
    engine.muteMask = mask;
}

SoundSnapshot Processor::currentSound() const {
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

void Processor::publishSound() {
    // Cheap when nothing changed: the chain is only copied when the engine published a new one.
    const uint32_t count = engine.publishCount.load(std::memory_order_relaxed);
    if (count == lastSoundPublishCount && lastSound.seed == seed && lastSound.chaos == chaos &&
        lastSound.mix == mix && lastSound.bypass == (bypass ? 1u : 0u) && lastSound.character == character &&
        lastSound.lockMask == lockMask && lastSound.muteMask == muteMask && lastSound.extras == extras)
        return;
    lastSound = currentSound();
    lastSoundPublishCount = count;
    publishedSound.write(lastSound);
}

// ---- FUnknown ----

tresult PLUGIN_API Processor::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // IPluginBase is IComponent's base: the SDK's hosting code asks for it to call initialize.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(iid, IComponent::iid))
        *obj = static_cast<IComponent*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
        *obj = static_cast<IAudioProcessor*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IProcessContextRequirements::iid))
        *obj = static_cast<IProcessContextRequirements*>(this);
    else if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid))
        *obj = static_cast<IConnectionPoint*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Processor::addRef() {
    return static_cast<uint32>(++refCount);
}

uint32 PLUGIN_API Processor::release() {
    const int32 count = --refCount;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

// ---- IPluginBase ----

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
    holdQueried(hostApplication, context);

    // The user presets as the controller reads them when it starts; it sends its list again
    // whenever that list changes.
    try {
        PresetLibrary user;
        user.loadFile(presetFilePath());
        std::vector<ProgramSound> userSounds;
        for (const Preset& preset : user.all())
            userSounds.push_back(programSound(preset));
        installPrograms(userSounds);
    } catch (...) {
        return kOutOfMemory;
    }

    EngineAccess access(*this);
    engine.prepare(setup.sampleRate > 0.0 ? setup.sampleRate : kFallbackSampleRate,
                   setup.maxSamplesPerBlock > 0 ? setup.maxSamplesPerBlock : kFallbackBlockSize);
    engineReady = true;
    seed = newRandomSeed();
    requestRegeneration(chaos);
    // The seed is published with its chain from the start: hosts connect, read the state and save
    // projects before the first setupProcessing, and a seed without its chain would reach them as
    // a silent sound. The chain does not depend on the rate, so setup builds the same one again.
    engine.applyPendingGeneration();
    prepared = false;
    bypass = false;
    for (Detector& d : changeDetector)
        d.seen = false;
    primeChangeDetector();
    return hostApplication != nullptr ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Processor::terminate() {
    releaseHostReferences();
    EngineAccess access(*this);
    std::vector<float>().swap(left);
    std::vector<float>().swap(right);
    active = false;
    processing = false;
    prepared = false;
    return kResultOk;
}

// ---- IComponent ----

tresult PLUGIN_API Processor::getControllerClassId(TUID classId) {
    if (classId == nullptr) return kInvalidArgument;
    std::memcpy(classId, controllerClassId, sizeof(TUID));
    return kResultOk;
}

tresult PLUGIN_API Processor::setIoMode(IoMode) {
    return kResultOk;
}

int32 PLUGIN_API Processor::getBusCount(MediaType type, BusDirection dir) {
    // The event input carries the note triggers; hosts that route no MIDI leave it empty.
    return type == kAudio || (type == kEvent && dir == kInput) ? 1 : 0;
}

tresult PLUGIN_API Processor::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
    if (type == kEvent && dir == kInput && index == 0) {
        bus.mediaType = kEvent;
        bus.direction = kInput;
        bus.channelCount = 1;
        setBusName(bus.name, "MIDI In");
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    if (type != kAudio || index != 0) return kInvalidArgument;
    const SpeakerArrangement arrangement = dir == kInput ? inputArrangement : outputArrangement;
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = std::popcount(arrangement);
    setBusName(bus.name, dir == kInput ? "Input" : "Output");
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API Processor::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API Processor::activateBus(MediaType type, BusDirection dir, int32 index, TBool) {
    if (type == kEvent && dir == kInput && index == 0) return kResultOk;
    if (type != kAudio || index != 0) return kInvalidArgument;
    return kResultOk;
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    if (state) {
        EngineAccess access(*this);
        reseat();
        active = true;
    } else {
        active = false;
    }
    return kResultOk;
}

void Processor::reseat() {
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

// ---- State ----

void Processor::applyRestoredState(const RestoredState& state) {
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
    // lets a getState before that block save the chain that will play.
    if (engineReady) engine.applyPendingGeneration();
    // Where MORPH stood and what it led to, at once: the project plays as it was saved.
    engine.setMorphImmediately(extras.morph);
    morphUsed = extras.target.present || extras.morph > 0.0f;
    applyMorphTarget(extras.target, true);
    primeChangeDetector();
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    RestoredState restored;
    if (!readState(*state, restored)) return kResultFalse;
    if (processing.load(std::memory_order_acquire)) {
        restored.ticket = restoresPosted.fetch_add(1, std::memory_order_relaxed) + 1;
        handOver.post(restored);
    } else {
        // A restore posted earlier is applied first by EngineAccess, so this one wins.
        EngineAccess access(*this);
        applyRestoredState(restored);
    }
    return kResultOk;
}

void Processor::settleRestores() {
    const auto deadline = std::chrono::steady_clock::now() + kRestorePickupWait;
    while (restoresApplied.load(std::memory_order_acquire) !=
           restoresPosted.load(std::memory_order_relaxed)) {
        // A host may keep processing switched on without calling process: apply it here then.
        if (!processing.load(std::memory_order_acquire) || std::chrono::steady_clock::now() >= deadline) {
            EngineAccess access(*this);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    settleRestores();
    return writeState(*state, publishedSound.read()) ? kResultOk : kResultFalse;
}

// ---- IAudioProcessor ----

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
    if (inputs == nullptr || outputs == nullptr || numIns != 1 || numOuts != 1) return kResultFalse;
    if (!isSupportedArrangement(inputs[0]) || !isSupportedArrangement(outputs[0])) return kResultFalse;
    inputArrangement = inputs[0];
    outputArrangement = outputs[0];
    return kResultOk;
}

tresult PLUGIN_API Processor::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    if (index != 0) return kInvalidArgument;
    arr = dir == kInput ? inputArrangement : outputArrangement;
    return kResultOk;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API Processor::getLatencySamples() {
    return 0;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& newSetup) {
    if (newSetup.maxSamplesPerBlock <= 0) return kInvalidArgument;
    if (!std::isfinite(newSetup.sampleRate) || newSetup.sampleRate < kMinSampleRate ||
        newSetup.sampleRate > kMaxSampleRate)
        return kInvalidArgument;
    if (newSetup.symbolicSampleSize > kSample64) return kResultFalse;

    EngineAccess access(*this);
    setup = newSetup;
    const size_t frames = static_cast<size_t>(setup.maxSamplesPerBlock);
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    dryLeft.assign(frames, 0.0f);
    dryRight.assign(frames, 0.0f);

    // A second setup keeps what plays; the first one after a restore keeps the restored chain.
    Chain kept{};
    bool keep = false;
    if (prepared) {
        kept = engine.readPublishedChain();
        keep = true;
    } else if (restoredChainValid) {
        kept = restoredChain;
        keep = true;
    }
    engine.prepare(setup.sampleRate, setup.maxSamplesPerBlock);
    engineReady = true;
    requestRegeneration(chaos);
    if (keep) engine.loadChain(kept);

    initBlockSmoother(mixSmoother, kMixSmoothingMs, setup.sampleRate, setup.maxSamplesPerBlock, mix);
    level.enabled = extras.level;
    level.prepare(setup.sampleRate);
    engine.applyPendingGeneration();
    engine.applyOverrides();
    prepared = true;
    return kResultOk;
}

tresult PLUGIN_API Processor::setProcessing(TBool state) {
    if (state) {
        {
            EngineAccess access(*this);
            reseat();
        }
        processing.store(true, std::memory_order_release);
    } else {
        processing.store(false, std::memory_order_release);
    }
    return kResultOk;
}

uint32 PLUGIN_API Processor::getTailSamples() {
    const double rate = setup.sampleRate > 0.0 ? setup.sampleRate : kFallbackSampleRate;
    return static_cast<uint32>(kTailSeconds * rate);
}

// ---- IProcessContextRequirements ----

uint32 PLUGIN_API Processor::getProcessContextRequirements() {
    return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState |
           IProcessContextRequirements::kNeedProjectTimeMusic;
}

// ---- IConnectionPoint ----

tresult PLUGIN_API Processor::connect(IConnectionPoint* other) {
    holdReference(peer, other);
    sendChainMessage();
    return kResultOk;
}

void Processor::sendChainMessage() {
    const uint32_t count = engine.publishCount.load(std::memory_order_acquire);
    if (count != lastSentPublishCount) primeRequested.store(true, std::memory_order_release);
    lastSentPublishCount = count;
    if (peer == nullptr) return;

    settleRestores();
    const SoundSnapshot sound = publishedSound.read();
    HostMessage* message = new HostMessage();
    message->setMessageID(kChainMessageId);
    IAttributeList* attributes = message->getAttributes();
    TChar text[kSeedTextUnits];
    seedText(sound.seed, text);
    attributes->setString(kChainSeedAttribute, text);
    attributes->setBinary(kChainAttribute, &sound.chain, kChainPayloadBytes);
    // The chaos the next generation uses; a controller that was never handed our state would
    // otherwise draw its next chain from a chaos of its own.
    attributes->setFloat(kChainChaosAttribute, static_cast<double>(sound.chaos));
    peer->notify(message);
    message->release();
}

tresult PLUGIN_API Processor::disconnect(IConnectionPoint* other) {
    disconnectPeer(peer, other);
    return kResultOk;
}

tresult PLUGIN_API Processor::notify(IMessage* message) {
    if (message == nullptr) return kInvalidArgument;
    const char* id = message->getMessageID();
    IAttributeList* attributes = message->getAttributes();
    if (id != nullptr && attributes != nullptr && std::strcmp(id, kMorphTargetMessageId) == 0)
        return takeMorphTargetMessage(*attributes);
    if (id == nullptr || std::strcmp(id, kProgramsMessageId) != 0 || attributes == nullptr) return kResultOk;
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes->getBinary(kProgramsAttribute, data, size) != kResultOk ||
        (size != 0 && data == nullptr) || size % sizeof(ProgramSound) != 0 ||
        size / sizeof(ProgramSound) > static_cast<uint32>(kMaxPresets))
        return kResultFalse;
    try {
        std::vector<ProgramSound> userSounds(size / sizeof(ProgramSound));
        if (size != 0) std::memcpy(userSounds.data(), data, size);
        // What travels as bytes is taken the way any saved chain is: types and values in range.
        for (ProgramSound& sound : userSounds)
            sound = sanitizedProgramSound(sound);
        installPrograms(userSounds);
    } catch (...) {
        return kOutOfMemory;
    }
    return kResultOk;
}

tresult Processor::takeMorphTargetMessage(IAttributeList& attributes) {
    MorphTarget target;
    target.present = true;
    TChar text[kSeedTextReadUnits] = {};
    const void* data = nullptr;
    uint32 size = 0;
    int64 characterValue = 0, kept = 0;
    double chaosValue = 0.5;
    if (attributes.getString(kChainSeedAttribute, text, sizeof(text)) != kResultOk ||
        attributes.getBinary(kChainAttribute, data, size) != kResultOk ||
        !decodeChainPayload(data, size, target.chain))
        return kResultFalse;
    target.seed = parseSeedText(reinterpret_cast<const char16_t*>(text), kSeedTextReadUnits);
    if (attributes.getInt(kTargetCharacterAttribute, characterValue) == kResultOk)
        target.character = clampCharacter(static_cast<int32_t>(characterValue));
    if (attributes.getFloat(kChainChaosAttribute, chaosValue) == kResultOk && std::isfinite(chaosValue))
        target.chaos = clampNormalized(static_cast<float>(chaosValue));
    attributes.getInt(kTargetKeptAttribute, kept);
    if (processing.load(std::memory_order_acquire)) {
        postMorphTarget(target, kept != 0);
    } else {
        EngineAccess access(*this);
        takeMorphTarget(target, kept != 0, true);
    }
    return kResultOk;
}

} // namespace tovik
