/*
 * Drives one plug-in instance through a render. The constructor creates it, fixes mono or stereo
 * buses and the sample size, allocates the process buffers and starts processing. send delivers
 * the sound as parameter changes in a zero-frame process call and keeps the predicted chain in
 * step. process then feeds interleaved blocks and advances a frame position that also drives the
 * transport. setMorph rewrites the processor's saved state with a MORPH position and target and
 * restores it, leaving processing stopped, so restart must run before more audio.
 */
#include "PluginSession.h"

#include "Errors.h"

#include "hostlib/HostObjects.h"
#include "model/ParameterCodec.h"
#include "session/StateCodec.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::render {
namespace {

// Only a count of exactly 1 gives mono; 2, and any other count, gives stereo.
SpeakerArrangement arrangementFor(int channels) {
    return channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
}

class VectorSink final : public ByteSink {
  public:
    // A negative size is refused and nothing is stored; otherwise the bytes are appended, so
    // several writes build one state image.
    bool write(const void* data, int32_t size) override {
        if (size < 0) return false;
        const auto* p = static_cast<const char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    std::vector<char> bytes;
};

} // namespace

// Only the sound section is decoded. On failure, state is left as it was. The character is taken
// only when the extent shows at least one trailing field, so older, shorter states report -1.
bool parseProcessorState(const std::vector<char>& bytes, ProcessorState& state) {
    SoundSection section;
    SectionExtent extent;
    if (!decodeSoundSection(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), section, extent))
        return false;
    state.seed = section.seed;
    state.chaos = section.chaos;
    state.mix = section.mix;
    state.chain = section.chain;
    state.character = extent.trailingFields >= 1 ? static_cast<int32_t>(section.character) : -1;
    return true;
}

PluginSession::PluginSession(const host::Module& module, const StreamSetup& streamSetup)
    : setup(streamSetup) {
    std::string error;
    plugin = host::PluginInstance::create(module, error);
    if (!plugin) throw RenderFailure("the plug-in could not be created: " + error);

    SpeakerArrangement in = arrangementFor(setup.inputChannels);
    SpeakerArrangement out = arrangementFor(setup.outputChannels);
    // One bus of each direction is set in a single call, and a refusal throws before any buffers
    // exist.
    if (plugin->processor->setBusArrangements(&in, 1, &out, 1) != kResultOk)
        throw RenderFailure("the plug-in refused " + std::to_string(setup.inputChannels) + " input and " +
                            std::to_string(setup.outputChannels) + " output channels");
    const int32 sampleSize = setup.doublePrecision ? kSample64 : kSample32;
    if (plugin->processor->canProcessSampleSize(sampleSize) != kResultOk)
        throw RenderFailure(setup.doublePrecision ? "the plug-in cannot process 64-bit samples"
                                                  : "the plug-in cannot process 32-bit samples");
    // The buffers are sized for setup.block frames, which is why process needs frames <= block.
    buffers = std::make_unique<host::ProcessBuffers>(setup.inputChannels, setup.outputChannels, setup.block,
                                                     sampleSize);
    buffers->context.sampleRate = setup.sampleRate;
    // Processing must be started before the first send or process call; restart also zeroes the
    // position.
    restart();
}

void PluginSession::restart() {
    const int32 sampleSize = setup.doublePrecision ? kSample64 : kSample32;
    if (!plugin->start(setup.sampleRate, setup.block, sampleSize, kOffline))
        throw RenderFailure("the plug-in refused to process at " + std::to_string(setup.sampleRate) +
                            " Hz with " + std::to_string(setup.block) + "-frame blocks");
    // Resetting the position makes the transport and the block error messages count from frame 0
    // again after every restart.
    position = 0;
}

void PluginSession::send(const ParameterFlush& flush, float mix, int32_t muteMask) {
    // A zero-frame block carries only the parameter changes queued below.
    ProcessData& data = buffers->prepare(0);
    data.processMode = kOffline;
    host::ParameterChanges& changes = *buffers->inputChanges;
    // Chaos and locks go first: a character change asks for a generation on the spot.
    changes.add(kParamMix, mix);
    changes.add(kParamBypass, 0.0);
    // Without a generation the seed, chaos, locks and character stay as the processor has them.
    // The 32-bit seed travels split into a high and a low parameter.
    if (flush.generation) {
        const Generation& g = *flush.generation;
        changes.add(kParamChaos, g.chaos);
        changes.add(kParamLockedSlots, lockMaskValue(g.lockMask));
        changes.add(kParamCharacter, characterValue(g.character));
        changes.add(kParamSeedHigh, seedHighValue(g.seed));
        changes.add(kParamSeedLow, seedLowValue(g.seed));
    }
    for (int s = 0; s < kMaxSlots; ++s) {
        // Overrides hold 9 entries per slot: the type at 9*s, then the values. For example, value
        // 0 of slot 2 sits at index 19. A negative entry leaves that parameter alone.
        const float type = flush.overrides[static_cast<size_t>(9 * s)];
        if (type >= 0.0f) changes.add(static_cast<ParamID>(slotTypeParamId(s)), type);
        for (int k = 0; k < kSlotValues; ++k) {
            const float v = flush.overrides[static_cast<size_t>(9 * s + 1 + k)];
            if (v >= 0.0f) changes.add(static_cast<ParamID>(slotValueParamId(s, k)), v);
        }
    }
    // Every slot's mute is sent, including unmuted ones, so a mute left from an earlier send is
    // cleared.
    for (int s = 0; s < kMaxSlots; ++s)
        changes.add(static_cast<ParamID>(muteParamId(s)), muteValue(static_cast<uint32_t>(muteMask), s));
    // Sync and level are only ever switched on here, never sent as off.
    if (setup.sync) changes.add(kParamSync, 1.0);
    if (setup.level) changes.add(kParamLevel, 1.0);

    if (plugin->processor->process(data) != kResultOk)
        throw RenderFailure("the plug-in refused a parameter change without audio");
    // The predicted chain is updated only after the processor has accepted the call.
    applyFlush(predicted, flush);
}

void PluginSession::setMorph(float morph, const MorphTarget& target) {
    std::vector<char> bytes;
    ProcessorStateRead read;
    // The morph reaches the processor through its own saved state. The state is read back, only
    // MORPH and the target are replaced, and it is written again, so the sound that plays now is
    // kept.
    if (!plugin->saveComponentState(bytes))
        throw RenderFailure("the plug-in saves no state, so it cannot be given a morph target");
    MemorySource saved(bytes.data(), bytes.size());
    if (!readProcessorState(saved, read)) throw RenderFailure("the plug-in's state does not read back");
    const SoundSection sound = soundSectionOf(read);
    ExtraSettings extras = read.extras;
    extras.morph = morph;
    extras.target = target;
    VectorSink sink;
    // A state whose chain did not read as valid is refused with the same message as one that
    // cannot be read.
    if (!read.chainValid || !writeProcessorState(sink, sound, extras))
        throw RenderFailure("the plug-in's state does not read back");
    // While nothing processes a restore applies at once.
    plugin->stop();
    // owned() adopts the new stream, so the IPtr releases it when this function returns.
    IPtr<host::MemoryStream> stream = owned(new host::MemoryStream(std::move(sink.bytes)));
    if (plugin->component->setState(stream.get()) != kResultOk)
        throw RenderFailure("the plug-in refused a state holding a morph target");
}

bool PluginSession::readState(ProcessorState& state) const {
    std::vector<char> bytes;
    return plugin->saveComponentState(bytes) && parseProcessorState(bytes, state);
}

Chain PluginSession::chain() const {
    ProcessorState state;
    // The predicted chain reflects only what send has applied, so it is the fallback when the
    // plug-in saves no readable state.
    return readState(state) ? state.chain : predicted;
}

bool PluginSession::chainFromPlugin() const {
    ProcessorState state;
    return readState(state);
}

uint32_t PluginSession::tailFrames() const {
    return plugin->processor->getTailSamples();
}

void PluginSession::process(const double* input, double* output, int frames, double morph) {
    ProcessData& data = buffers->prepare(frames);
    data.processMode = kOffline;
    // The default of -1, or any negative value, sends no MORPH change for this block.
    if (morph >= 0.0) buffers->inputChanges->add(kParamMorph, morph);
    buffers->context.projectTimeSamples = position;
    if (setup.tempo > 0.0) {
        buffers->context.tempo = setup.tempo;
        // The position in quarter notes is frames × tempo / 60 / rate. For example, 96000 frames
        // at 120 and 48000 Hz gives 4.
        buffers->context.projectTimeMusic =
            static_cast<double>(position) * setup.tempo / 60.0 / setup.sampleRate;
        buffers->context.state |= ProcessContext::kProjectTimeMusicValid;
    }
    // The interleaved input is split into channels: frame f of channel c is read from
    // f*inputChannels+c.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < setup.inputChannels; ++c)
            buffers->setInput(c, f, input[f * setup.inputChannels + c]);
    if (plugin->processor->process(data) != kResultOk)
        throw RenderFailure("the plug-in refused to process a block at frame " + std::to_string(position));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < setup.outputChannels; ++c)
            output[f * setup.outputChannels + c] = buffers->output(c, f);
    // The next block's project time continues from where this block ended.
    position += frames;
}

} // namespace tovik::render
