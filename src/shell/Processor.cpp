/*
 * Implements the audio component's main-thread side: interface lookup and reference counting, bus
 * and arrangement queries, setup and activation, state restore and save, and the message link to
 * the controller. Main-thread work on the engine goes through an EngineAccess scope, which takes
 * the guard, applies any restore still waiting in the hand-over, and publishes a snapshot of the
 * sound when it ends. While processing is on, restores and morph targets are not applied here:
 * they are posted for a later block, restores through the hand-over with a ticket and targets
 * through a seqlocked slot with a post counter. getState and sendChainMessage first wait in
 * settleRestores until every posted restore has been applied, then read only the published
 * snapshot.
 */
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

// getTailSamples uses this rate when setupProcessing has not yet stored a positive one.
constexpr double kFallbackSampleRate = 44100.0;
// setupProcessing rejects any rate below this or above kMaxSampleRate with kInvalidArgument.
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 768000.0;
// At 48000 Hz this gives a tail of 96000 samples.
constexpr double kTailSeconds = 2.0;
// How long getState lets the audio thread pick up a restore before applying it itself.
constexpr auto kRestorePickupWait = std::chrono::milliseconds(100);

// setBusArrangements accepts only these three layouts, on both input and output.
bool isSupportedArrangement(SpeakerArrangement arrangement) {
    return arrangement == SpeakerArr::kStereo || arrangement == SpeakerArr::kStereoSurround ||
           arrangement == SpeakerArr::kMono;
}

// Widens each byte of text into a UTF-16 unit. The buffer is zeroed first and at most 127 units
// are copied, so the last unit always stays a terminator.
void setBusName(String128 name, const char* text) {
    std::memset(name, 0, sizeof(String128));
    for (int i = 0; text[i] != 0 && i < 127; ++i)
        name[i] = static_cast<char16>(text[i]);
}

} // namespace

class Processor::EngineAccess {
  public:
    explicit EngineAccess(Processor& p) : processor(p) {
        processor.guard.acquireMain();
        RestoredState waiting;
        // A restore posted while processing that no block has taken yet is applied before the
        // caller's own changes, so the caller's changes win.
        if (processor.handOver.reclaim(waiting)) {
            processor.applyRestoredState(waiting);
            // Recording the ticket lets settleRestores see this restore as reached.
            processor.restoresApplied.store(waiting.ticket, std::memory_order_release);
        }
    }
    ~EngineAccess() {
        // publishSound writes fields that belong to the guard holder, so it runs before the guard
        // is released.
        processor.publishSound();
        processor.guard.release();
    }
    EngineAccess(const EngineAccess&) = delete;
    EngineAccess& operator=(const EngineAccess&) = delete;

  private:
    Processor& processor;
};

Processor::Processor() {
    // Fills publishedSound with the engine's initial sound, so a getState before any setup has
    // something to save.
    publishSound();
}

Processor::~Processor() {
    // The destructor is private and is reached only from release, when the count reaches zero.
    releaseHostReferences();
}

void Processor::releaseHostReferences() {
    dropReference(peer);
    dropReference(hostApplication);
}

void Processor::publishSound() {
    // Cheap when nothing changed: the chain is only copied when the engine published a new one.
    const uint32_t count = sound.publishCount(std::memory_order_relaxed);
    // The whole snapshot is rewritten when either the engine's publish count or any of the
    // compared fields differs from what lastSound holds.
    if (count == lastSoundPublishCount && sound.fieldsMatch(lastSound)) return;
    lastSound = sound.currentSound();
    lastSoundPublishCount = count;
    publishedSound.write(lastSound);
}

void Processor::postMorphTarget(const MorphTarget& target, bool kept) {
    // The slot is written before the counter is bumped. Two posts before one block leave only the
    // latest target in the slot, and that block takes it once.
    postedTarget.write(PostedTarget{target, kept ? 1u : 0u});
    targetPosts.fetch_add(1, std::memory_order_release);
}

void Processor::takePostedMorphTarget() {
    const uint32_t posts = targetPosts.load(std::memory_order_acquire);
    // No post has arrived since the last take.
    if (posts == targetPostsTaken) return;
    PostedTarget posted;
    // A post being written is taken by the next block.
    if (!postedTarget.tryRead(posted)) return;
    // Stores the count loaded before the read, so a post that lands after that load still differs
    // on the next call.
    targetPostsTaken = posts;
    sound.takeMorphTarget(posted.target, posted.kept != 0, false);
}

// ---- FUnknown ----

tresult PLUGIN_API Processor::queryInterface(const TUID iid, void** obj) {
    // The out pointer is cleared before the lookup, so any refused query leaves it null.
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
    // Each successful answer carries its own reference, which the caller gives back through
    // release.
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Processor::addRef() {
    // The count starts at 1 for the creator's reference. The returned value is the count after the
    // change.
    return static_cast<uint32>(++refCount);
}

uint32 PLUGIN_API Processor::release() {
    const int32 count = --refCount;
    if (count == 0) delete this;
    return static_cast<uint32>(count);
}

// ---- IPluginBase ----

tresult PLUGIN_API Processor::initialize(FUnknown* context) {
    // Replaces any earlier host application reference with the context's answer for
    // IHostApplication, or with null.
    holdQueried(hostApplication, context);

    // The user presets as the controller reads them when it starts; it sends its list again
    // whenever that list changes.
    try {
        PresetLibrary user;
        user.loadFile(presetFilePath());
        std::vector<ProgramSound> userSounds;
        for (const Preset& preset : user.all())
            userSounds.push_back(programSound(preset));
        sound.installPrograms(userSounds);
    } catch (...) {
        return kOutOfMemory;
    }

    EngineAccess access(*this);
    // setup holds what setupProcessing stored last, or its zero-initialised values before the
    // first call.
    sound.initialize(setup.sampleRate, setup.maxSamplesPerBlock);
    // The engine is initialised either way; the call reports success only when the context
    // answered IHostApplication.
    return hostApplication != nullptr ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Processor::terminate() {
    // Host references are dropped before the engine buffers are released under the guard.
    releaseHostReferences();
    EngineAccess access(*this);
    sound.releaseBuffers();
    active = false;
    processing = false;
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
    // The channel count is the number of speaker bits in the mask: stereo gives 2, mono gives 1.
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
    // The event input and audio bus 0 in either direction are accepted. The requested state is
    // ignored, because these buses are always on.
    if (type == kEvent && dir == kInput && index == 0) return kResultOk;
    if (type != kAudio || index != 0) return kInvalidArgument;
    return kResultOk;
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    // Activation reseats the engine under the guard. Deactivation only clears the flag and does
    // not take the guard.
    if (state) {
        EngineAccess access(*this);
        sound.reseat();
        active = true;
    } else {
        active = false;
    }
    return kResultOk;
}

// ---- State ----

void Processor::applyRestoredState(const RestoredState& state) {
    sound.applyRestoredState(state);
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    RestoredState restored;
    // A stream that does not parse leaves the engine as it was.
    if (!readState(*state, restored)) return kResultFalse;
    if (processing.load(std::memory_order_acquire)) {
        // Tickets count from 1 and equal restoresPosted after the increment. settleRestores
        // therefore waits until restoresApplied reaches that same number.
        restored.ticket = restoresPosted.fetch_add(1, std::memory_order_relaxed) + 1;
        // Posting avoids waiting on the guard while blocks are running.
        handOver.post(restored);
    } else {
        // A restore posted earlier is applied first by EngineAccess, so this one wins.
        EngineAccess access(*this);
        applyRestoredState(restored);
    }
    return kResultOk;
}

void Processor::settleRestores() {
    // Waits at most kRestorePickupWait (100 ms) for a block to pick up the posted restores.
    const auto deadline = std::chrono::steady_clock::now() + kRestorePickupWait;
    while (restoresApplied.load(std::memory_order_acquire) !=
           restoresPosted.load(std::memory_order_relaxed)) {
        // A host may keep processing switched on without calling process: apply it here then.
        if (!processing.load(std::memory_order_acquire) || std::chrono::steady_clock::now() >= deadline) {
            // EngineAccess's constructor reclaims any restore still in the hand-over and applies
            // it, and its destructor publishes the result.
            EngineAccess access(*this);
            return;
        }
        // Checks again every millisecond until the counters meet or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    // Settling first makes the saved snapshot include the latest setState.
    settleRestores();
    // Saves the published snapshot rather than the live engine, so the guard is not taken here.
    return writeState(*state, publishedSound.read()) ? kResultOk : kResultFalse;
}

// ---- IAudioProcessor ----

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
    if (inputs == nullptr || outputs == nullptr || numIns != 1 || numOuts != 1) return kResultFalse;
    if (!isSupportedArrangement(inputs[0]) || !isSupportedArrangement(outputs[0])) return kResultFalse;
    // Both arrangements are stored only after both pass the check, so a refused request changes
    // neither.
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
    // All checks run before the guard is taken, so a refused setup leaves the stored setup and the
    // engine unchanged.
    if (newSetup.maxSamplesPerBlock <= 0) return kInvalidArgument;
    if (!std::isfinite(newSetup.sampleRate) || newSetup.sampleRate < kMinSampleRate ||
        newSetup.sampleRate > kMaxSampleRate)
        return kInvalidArgument;
    // kSample64 is the largest symbolic size accepted, in line with canProcessSampleSize.
    if (newSetup.symbolicSampleSize > kSample64) return kResultFalse;

    EngineAccess access(*this);
    setup = newSetup;
    sound.prepare(setup.sampleRate, setup.maxSamplesPerBlock);
    return kResultOk;
}

tresult PLUGIN_API Processor::setProcessing(TBool state) {
    if (state) {
        {
            // The inner scope ends, publishing and releasing the guard, before processing is set.
            // The first block then finds the engine reseated and the guard free.
            EngineAccess access(*this);
            sound.reseat();
        }
        processing.store(true, std::memory_order_release);
    } else {
        // After this, setState and morph targets go straight to the engine under the guard instead
        // of being posted.
        processing.store(false, std::memory_order_release);
    }
    return kResultOk;
}

uint32 PLUGIN_API Processor::getTailSamples() {
    const double rate = setup.sampleRate > 0.0 ? setup.sampleRate : kFallbackSampleRate;
    // Truncated to whole samples: 2 s at 44100 Hz gives 88200.
    return static_cast<uint32>(kTailSeconds * rate);
}

// ---- IProcessContextRequirements ----

uint32 PLUGIN_API Processor::getProcessContextRequirements() {
    return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState |
           IProcessContextRequirements::kNeedProjectTimeMusic;
}

// ---- IConnectionPoint ----

tresult PLUGIN_API Processor::connect(IConnectionPoint* other) {
    // Takes a reference on a new peer and releases the old one; the same peer is left as it is.
    // The chain is then sent at once.
    holdReference(peer, other);
    sendChainMessage();
    return kResultOk;
}

void Processor::sendChainMessage() {
    const uint32_t count = sound.publishCount(std::memory_order_acquire);
    // A change in the engine's publish count since the last send asks the next block to prime the
    // detector. The count is recorded even when there is no peer.
    if (count != lastSentPublishCount) primeRequested.store(true, std::memory_order_release);
    lastSentPublishCount = count;
    if (peer == nullptr) return;

    // Settling first makes the message describe the sound after the latest setState.
    settleRestores();
    const SoundSnapshot published = publishedSound.read();
    HostMessage* message = new HostMessage();
    message->setMessageID(kChainMessageId);
    IAttributeList* attributes = message->getAttributes();
    TChar text[kSeedTextUnits];
    seedText(published.seed, text);
    attributes->setString(kChainSeedAttribute, text);
    // The chain travels as kChainPayloadBytes raw bytes of the published snapshot.
    attributes->setBinary(kChainAttribute, &published.chain, kChainPayloadBytes);
    // The chaos the next generation uses; a controller that was never handed our state would
    // otherwise draw its next chain from a chaos of its own.
    attributes->setFloat(kChainChaosAttribute, static_cast<double>(published.chaos));
    peer->notify(message);
    // Gives back this function's hold on the message once notify returns.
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
    // Any other message ID, or a programs message without attributes, is ignored and still
    // answered with kResultOk.
    if (id == nullptr || std::strcmp(id, kProgramsMessageId) != 0 || attributes == nullptr) return kResultOk;
    const void* data = nullptr;
    uint32 size = 0;
    // Rejected when the size is not a whole number of ProgramSound records or the count exceeds
    // kMaxPresets. Size 0 passes and installs an empty user list.
    if (attributes->getBinary(kProgramsAttribute, data, size) != kResultOk ||
        (size != 0 && data == nullptr) || size % sizeof(ProgramSound) != 0 ||
        size / sizeof(ProgramSound) > static_cast<uint32>(kMaxPresets))
        return kResultFalse;
    try {
        std::vector<ProgramSound> userSounds(size / sizeof(ProgramSound));
        if (size != 0) std::memcpy(userSounds.data(), data, size);
        // What travels as bytes is taken the way any saved chain is: types and values in range.
        for (ProgramSound& program : userSounds)
            program = sanitizedProgramSound(program);
        sound.installPrograms(userSounds);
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
    // Only a receiver: when the attribute is absent, target.chaos keeps its default.
    double chaosValue = 0.5;
    // The seed text and a decodable chain payload are required. Character, chaos and kept are
    // optional.
    if (attributes.getString(kChainSeedAttribute, text, sizeof(text)) != kResultOk ||
        attributes.getBinary(kChainAttribute, data, size) != kResultOk ||
        !decodeChainPayload(data, size, target.chain))
        return kResultFalse;
    target.seed = parseSeedText(reinterpret_cast<const char16_t*>(text), kSeedTextReadUnits);
    if (attributes.getInt(kTargetCharacterAttribute, characterValue) == kResultOk)
        target.character = clampCharacter(static_cast<int32_t>(characterValue));
    // Non-finite chaos is ignored; finite chaos is clamped into the normalized range.
    if (attributes.getFloat(kChainChaosAttribute, chaosValue) == kResultOk && std::isfinite(chaosValue))
        target.chaos = clampNormalized(static_cast<float>(chaosValue));
    // When the attribute is absent, kept stays 0.
    attributes.getInt(kTargetKeptAttribute, kept);
    // While processing, the target waits for the next block. Otherwise the engine takes it at once
    // under the guard, with the last argument true instead of false.
    if (processing.load(std::memory_order_acquire)) {
        postMorphTarget(target, kept != 0);
    } else {
        EngineAccess access(*this);
        sound.takeMorphTarget(target, kept != 0, true);
    }
    return kResultOk;
}

} // namespace tovik
