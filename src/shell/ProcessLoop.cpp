// The processing call: the host's parameter changes, note-ons, tempo and buffers handed to the
// sound, and what the sound reports handed back as output parameter changes. Audio thread only;
// nothing here allocates, locks or waits.

#include "model/ParameterCodec.h"
#include "processing/DenormalScope.h"
#include "shell/Processor.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cmath>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

// Only the two specializations below exist, each choosing the 32- or 64-bit buffer array of a bus;
// any other sample type fails to link.
template <typename Sample> Sample** channelsOf(const AudioBusBuffers& bus);
template <> Sample32** channelsOf<Sample32>(const AudioBusBuffers& bus) {
    return bus.channelBuffers32;
}
template <> Sample64** channelsOf<Sample64>(const AudioBusBuffers& bus) {
    return bus.channelBuffers64;
}

// The host channel that feeds side `side`, or null when that side reads silence: a missing
// bus, channel or pointer, or a channel the host flags as silent. A mono bus feeds both sides.
template <typename Sample> const Sample* inputChannel(const AudioBusBuffers* bus, int32 side) {
    if (bus == nullptr || bus->numChannels <= 0) return nullptr;
    Sample** channels = channelsOf<Sample>(*bus);
    if (channels == nullptr) return nullptr;
    // Higher sides fall back to the last channel: on a mono bus side 1 reads channel 0, and on a
    // stereo bus it reads channel 1.
    const int32 c = side < bus->numChannels - 1 ? side : bus->numChannels - 1;
    // silenceFlags has one bit for each of the first 64 channels, and the c < 64 test keeps the
    // shift in range.
    if (c < 64 && ((bus->silenceFlags >> c) & 1u) != 0) return nullptr;
    return channels[c];
}

} // namespace

tresult PLUGIN_API Processor::process(ProcessData& data) {
    DenormalScope denormals;
    if (!guard.tryAcquireAudio()) {
        // The main thread is installing a new setup or sound; this one block stays silent.
        if (data.numSamples > 0 && data.numOutputs > 0 && data.outputs != nullptr) {
            AudioBusBuffers& out = data.outputs[0];
            // Silence is written in the sample width the host chose, 8 bytes per sample at 64 bits
            // and 4 at 32, so 256 frames clear 2048 or 1024 bytes per channel.
            const bool wide = data.symbolicSampleSize == kSample64;
            void** channels = wide ? reinterpret_cast<void**>(out.channelBuffers64)
                                   : reinterpret_cast<void**>(out.channelBuffers32);
            for (int32 c = 0; channels != nullptr && c < out.numChannels; ++c)
                if (channels[c] != nullptr)
                    std::memset(channels[c], 0, static_cast<size_t>(data.numSamples) * (wide ? 8u : 4u));
        }
        return kResultOk;
    }

    bool restored = false;
    // A state restored on another thread is taken here, before processing, so this block already
    // plays it.
    if (handOver.take(incoming)) {
        applyRestoredState(incoming);
        restored = true;
    }
    // Read before the exchange: a locked instruction on every block costs more than the check.
    if (primeRequested.load(std::memory_order_relaxed) &&
        primeRequested.exchange(false, std::memory_order_acquire))
        sound.primeChangeDetector();

    const tresult result = processBlocks(data);

    publishSound();
    // The restore's ticket becomes visible only after the block; the release store lets a thread
    // that reads the ticket also see everything this thread wrote before it.
    if (restored) restoresApplied.store(incoming.ticket, std::memory_order_release);
    // The guard is let go last, after the sound has been published.
    guard.release();
    return result;
}

tresult Processor::processBlocks(ProcessData& data) {
    // Without a ready sound the host's parameter changes, events and buffers are left unread, and
    // the block reports kResultFalse.
    if (!sound.ready()) return kResultFalse;
    takePostedMorphTarget();
    if (data.inputParameterChanges != nullptr) applyParameterChanges(*data.inputParameterChanges);
    // Parameter changes are applied before startBlock, and notes and transport are gathered before
    // any audio is made, so they all act within this block.
    sound.startBlock();
    gatherTriggers(data.inputEvents, data.numSamples);
    readTransport(data.processContext);
    const tresult result = processAudio(data);
    sound.finishBlock();
    // After the audio, so that a seed a note drew in this block is reported with it.
    if (data.outputParameterChanges != nullptr) reportOutputParameters(*data.outputParameterChanges);
    return result;
}

tresult Processor::processAudio(ProcessData& data) {

    // A call with no samples succeeds without any audio work.
    if (data.numSamples <= 0) return kResultOk;
    // The block reports kResultFalse when the sound cannot process or the sample size is neither
    // 32 nor 64 bits.
    if (!sound.canProcess() || data.symbolicSampleSize > kSample64 || data.symbolicSampleSize < kSample32)
        return kResultFalse;
    if (data.outputs == nullptr || data.numOutputs < 1) return kResultOk;
    AudioBusBuffers& out = data.outputs[0];
    const bool wide = data.symbolicSampleSize == kSample64;
    if (out.numChannels <= 0 || (wide ? out.channelBuffers64 == nullptr : out.channelBuffers32 == nullptr))
        return kResultOk;
    // All flags are cleared first, and processChunks sets back only the channels the sound reports
    // as silent.
    out.silenceFlags = 0;

    if (wide)
        processChunks<Sample64>(data);
    else
        processChunks<Sample32>(data);
    return kResultOk;
}

template <typename Sample> void Processor::processChunks(ProcessData& data) {
    // Without an input bus both sides read null. The third argument below tells the sound whether
    // a bus exists at all, which a bus with silent channels would not reveal.
    const AudioBusBuffers* inBus = data.inputs != nullptr && data.numInputs >= 1 ? &data.inputs[0] : nullptr;
    AudioBusBuffers& out = data.outputs[0];
    Sample** outChannels = channelsOf<Sample>(out);
    // The last argument is true in every process mode except offline rendering.
    const uint64 silent = sound.process<Sample>(
        inputChannel<Sample>(inBus, 0), inputChannel<Sample>(inBus, 1), inBus != nullptr, outChannels,
        out.numChannels, data.numSamples, setup.processMode != kOffline);
    // Hosts may skip work downstream of a channel flagged silent.
    for (int32 c = 0; c < out.numChannels && c < 64; ++c)
        if (outChannels[c] != nullptr && ((silent >> c) & 1u) != 0) out.silenceFlags |= uint64(1) << c;
}

void Processor::gatherTriggers(IEventList* events, int32 frames) {
    // beginNotes gets the block length before any note arrives. Each note-on on bus 0 with a
    // positive velocity then goes to the sound with its raw sample offset and pitch.
    sound.beginNotes(frames);
    if (events == nullptr) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event event{};
        if (events->getEvent(i, event) != kResultOk || event.busIndex != 0 ||
            event.type != Event::kNoteOnEvent)
            continue;
        // A note-on without velocity is a note-off in MIDI terms.
        if (!(event.noteOn.velocity > 0.0f)) continue;
        sound.noteOn(event.sampleOffset, event.noteOn.pitch);
    }
}

void Processor::readTransport(const ProcessContext* context) {
    Transport transport;
    // Each value comes with a state flag saying whether the host vouches for it; with no context,
    // the Transport keeps its defaults.
    if (context != nullptr) {
        transport.tempoKnown = (context->state & ProcessContext::kTempoValid) != 0;
        transport.tempo = context->tempo;
        transport.playing = (context->state & ProcessContext::kPlaying) != 0;
        transport.positionKnown = (context->state & ProcessContext::kProjectTimeMusicValid) != 0;
        transport.position = context->projectTimeMusic;
    }
    sound.setTransport(transport);
}

void Processor::applyParameterChanges(IParameterChanges& changes) {
    const int32 queues = changes.getParameterCount();
    int count = 0;
    // At most kMaxParameterChanges parameters are taken per block, and any queues past that are
    // dropped.
    for (int32 q = 0; q < queues && count < kMaxParameterChanges; ++q) {
        IParamValueQueue* queue = changes.getParameterData(q);
        if (queue == nullptr) continue;
        const int32 id = static_cast<int32>(queue->getParameterId());
        if (id < 0 || parameterPass(id) < 0) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point counts: a queue with points 0.2, 0.5 and 0.8 sets 0.8 for the whole
        // block. A NaN or infinite value skips the parameter.
        if (queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value)) continue;
        parameterChanges[count++] = ParameterValue{id, clampNormalized(value)};
    }
    sound.applyParameters(parameterChanges, count);
}

void Processor::reportOutputParameters(IParameterChanges& changes) {
    const SoundReport report = sound.report();
    int32 index = 0;
    int32 point = 0;
    // add succeeds only when the queue exists and the point is added; index and point are out
    // values the host fills, and nothing reads them.
    const auto add = [&](int32 id, double value) {
        IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), index);
        return queue != nullptr && queue->addPoint(0, value, point) == kResultOk;
    };
    bool characterDelivered = false;
    if (report.character) {
        characterDelivered = add(kParamCharacter, characterValue(report.characterIndex));
        const Chain& playing = *report.chain;
        for (int s = 0; s < kMaxSlots; ++s) {
            // Slots past the playing chain's count report type 0 with all values 0.
            const int32_t type = s < playing.count ? playing.slots[s].type : 0;
            // add is called before the && so that one failure never skips the remaining
            // parameters; the flag simply stays false.
            characterDelivered = add(slotTypeParamId(s), moduleTypeValue(type)) && characterDelivered;
            for (int j = 0; j < kSlotValues; ++j)
                characterDelivered =
                    add(slotValueParamId(s, j), type != 0 ? playing.slots[s].values[j] : 0.0) &&
                    characterDelivered;
        }
    }
    // The seed pair is sent every block. seedQueues records only whether both queues were created;
    // a point that fails to add is not counted.
    bool seedQueues = true;
    for (const auto& [id, value] : {std::pair<int32, ParamValue>{kParamSeedHigh, seedHighValue(report.seed)},
                                    {kParamSeedLow, seedLowValue(report.seed)}}) {
        IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), index);
        if (queue == nullptr)
            seedQueues = false;
        else
            queue->addPoint(0, value, point);
    }
    bool targetDelivered = false;
    if (report.targetSeed) {
        targetDelivered = true;
        for (const auto& [id, value] :
             {std::pair<int32, ParamValue>{kParamTargetSeedHigh, seedHighValue(report.target)},
              {kParamTargetSeedLow, seedLowValue(report.target)}})
            if (!add(id, value)) targetDelivered = false;
    }
    bool mutesDelivered = false;
    if (report.mutes) {
        bool muteQueues = true;
        for (int32 i = 0; i < kMaxSlots; ++i)
            if (!add(muteParamId(i), muteValue(static_cast<uint32_t>(report.muteMask), i)))
                muteQueues = false;
        // Mutes count as delivered only when the seed queues exist as well.
        mutesDelivered = seedQueues && muteQueues;
    }
    // Tells the sound which reported groups reached the host.
    sound.confirmReport(report, characterDelivered, targetDelivered, mutesDelivered);
}

} // namespace tovik
