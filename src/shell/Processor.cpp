#include "shell/Processor.h"

#include "shell/ClassIds.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <bit>
#include <cmath>
#include <cstring>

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

bool isSupportedArrangement(SpeakerArrangement arrangement) {
    return arrangement == SpeakerArr::kStereo || arrangement == SpeakerArr::kStereoSurround ||
           arrangement == SpeakerArr::kMono;
}

float clampUnit(float v) {
    if (!(v == v)) return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void setBusName(String128 name, const char* text) {
    std::memset(name, 0, sizeof(String128));
    for (int i = 0; text[i] != 0 && i < 127; ++i)
        name[i] = static_cast<char16>(text[i]);
}

template <typename Sample>
void passThrough(const AudioBusBuffers* in, AudioBusBuffers& out, int32 frames,
                 Sample** (*buffers)(const AudioBusBuffers&)) {
    Sample** outChannels = buffers(out);
    if (outChannels == nullptr) return;
    Sample** inChannels = in != nullptr ? buffers(*in) : nullptr;
    const int32 inCount = inChannels != nullptr ? in->numChannels : 0;
    for (int32 c = 0; c < out.numChannels; ++c) {
        Sample* dst = outChannels[c];
        if (dst == nullptr) continue;
        // A mono input feeds every output channel.
        const Sample* src = nullptr;
        if (c < inCount)
            src = inChannels[c];
        else if (inCount == 1)
            src = inChannels[0];
        if (src == nullptr)
            std::memset(dst, 0, sizeof(Sample) * static_cast<size_t>(frames));
        else if (src != dst)
            std::memmove(dst, src, sizeof(Sample) * static_cast<size_t>(frames));
    }
    out.silenceFlags = in != nullptr && inCount > 0 ? in->silenceFlags : 0;
}

Sample32** buffers32(const AudioBusBuffers& bus) {
    return bus.channelBuffers32;
}
Sample64** buffers64(const AudioBusBuffers& bus) {
    return bus.channelBuffers64;
}

} // namespace

void initBlockSmoother(Smoother& smoother, double timeMs, double sampleRate, int32 blockSize, float value) {
    const float sr = static_cast<float>(sampleRate > 0.0 ? sampleRate : kFallbackSampleRate);
    const float block = static_cast<float>(blockSize > 0 ? blockSize : kFallbackBlockSize);
    const float n = static_cast<float>(timeMs) * 0.001f * sr;
    const float c = n > 1.0f ? block * (1.0f / n) : block;
    smoother.coefficient = clampUnit(c);
    smoother.current = clampUnit(value);
    smoother.target = smoother.current;
}

Processor::Processor() {
    initBlockSmoother(mixSmoother, kMixSmoothingMs, 0.0, 0, mix);
}

Processor::~Processor() {
    releaseHostReferences();
}

void Processor::releaseHostReferences() {
    if (peer != nullptr) peer->release();
    peer = nullptr;
    if (hostApplication != nullptr) hostApplication->release();
    hostApplication = nullptr;
}

// ---- FUnknown ----

tresult PLUGIN_API Processor::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IComponent::iid))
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
    IHostApplication* application = nullptr;
    if (context != nullptr &&
        context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&application)) != kResultOk)
        application = nullptr;
    if (hostApplication != nullptr) hostApplication->release();
    hostApplication = application;

    prepared = false;
    bypass = false;
    return hostApplication != nullptr ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Processor::terminate() {
    releaseHostReferences();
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

int32 PLUGIN_API Processor::getBusCount(MediaType type, BusDirection) {
    return type == kAudio ? 1 : 0;
}

tresult PLUGIN_API Processor::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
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

tresult PLUGIN_API Processor::activateBus(MediaType type, BusDirection, int32 index, TBool) {
    if (type != kAudio || index != 0) return kInvalidArgument;
    return kResultOk;
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    if (state) {
        reseat();
        active = true;
    } else {
        active = false;
    }
    return kResultOk;
}

void Processor::reseat() {
    mixSmoother.current = mixSmoother.target;
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return kNotImplemented;
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    return kNotImplemented;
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

    setup = newSetup;
    const size_t frames = static_cast<size_t>(setup.maxSamplesPerBlock);
    left.assign(frames, 0.0f);
    right.assign(frames, 0.0f);
    initBlockSmoother(mixSmoother, kMixSmoothingMs, setup.sampleRate, setup.maxSamplesPerBlock, mix);
    prepared = true;
    return kResultOk;
}

tresult PLUGIN_API Processor::setProcessing(TBool state) {
    if (state) {
        reseat();
        processing = true;
    } else {
        processing = false;
    }
    return kResultOk;
}

// Audio thread. Hosts send anything from full blocks to parameter flushes with no buffers at
// all; every pointer and count is checked before use.
tresult PLUGIN_API Processor::process(ProcessData& data) {
    if (!prepared) return kResultFalse;
    if (data.numSamples <= 0 || data.numOutputs <= 0 || data.outputs == nullptr) return kResultOk;

    const AudioBusBuffers* in = data.numInputs > 0 ? data.inputs : nullptr;
    AudioBusBuffers& out = data.outputs[0];
    if (data.symbolicSampleSize == kSample64)
        passThrough<Sample64>(in, out, data.numSamples, buffers64);
    else
        passThrough<Sample32>(in, out, data.numSamples, buffers32);
    return kResultOk;
}

uint32 PLUGIN_API Processor::getTailSamples() {
    const double rate = setup.sampleRate > 0.0 ? setup.sampleRate : kFallbackSampleRate;
    return static_cast<uint32>(kTailSeconds * rate);
}

// ---- IProcessContextRequirements ----

uint32 PLUGIN_API Processor::getProcessContextRequirements() {
    return IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState;
}

// ---- IConnectionPoint ----

tresult PLUGIN_API Processor::connect(IConnectionPoint* other) {
    if (other != peer) {
        if (other != nullptr) other->addRef();
        if (peer != nullptr) peer->release();
        peer = other;
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::disconnect(IConnectionPoint* other) {
    if (other != nullptr && other != peer) return kResultOk;
    if (peer != nullptr) peer->release();
    peer = nullptr;
    return kResultOk;
}

tresult PLUGIN_API Processor::notify(IMessage*) {
    return kResultOk;
}

} // namespace tovik
