// The processing call: host parameter changes, the chain(s) over the host's buffers in chunks
// of the work buffers, the dry/wet mix, the values reported back to the host, and the
// spectrum feed. Audio thread only; nothing here allocates, locks or waits.

#include "model/Generator.h"
#include "model/ParameterCodec.h"
#include "runtime/HostTempo.h"
#include "shell/Processor.h"
#include "shell/SampleRuns.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TOVIK_HAVE_MXCSR 1
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik {
namespace {

constexpr float kSilentWet = 0.00001f;

// Flush-to-zero and denormals-are-zero for the length of a block: decaying tails would
// otherwise cost many times the work of the signal. The caller's mode comes back on exit.
class DenormalScope {
  public:
#ifdef TOVIK_HAVE_MXCSR
    // Hosts often run with the mode already set; writing the register is then skipped, since
    // each write costs more than the check.
    DenormalScope() : saved(_mm_getcsr()), change((saved & 0x8040u) != 0x8040u) {
        if (change) _mm_setcsr(saved | 0x8040u);
    }
    ~DenormalScope() {
        if (change) _mm_setcsr(saved);
    }

  private:
    unsigned int saved;
    bool change;
#endif
};

// Which of the four passes handles an id; -1 for none.
// A program change comes last: it stands for a whole preset, and hosts send it along with the
// values they last knew of everything else (JUCE sends them all in its first block).
int passOf(int32 id) {
    if (isProgramParamId(id)) return 4;
    switch (id) {
    case kParamChaos:
    case kParamMix:
    case kParamBypass:
    case kParamCharacter:
    case kParamLockedSlots:
    case kParamSync:
    case kParamLevel:
    case kParamMorph:
        return 0;
    case kParamRandomize:
    case kParamSeedHigh:
    case kParamSeedLow:
        return 1;
    default:
        break;
    }
    if (isMuteParamId(id)) return 3;
    if (isSlotFieldParamId(id)) return 2;
    return -1;
}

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
    const int32 c = side < bus->numChannels - 1 ? side : bus->numChannels - 1;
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
    if (handOver.take(incoming)) {
        applyRestoredState(incoming);
        restored = true;
    }
    // Read before the exchange: a locked instruction on every block costs more than the check.
    if (primeRequested.load(std::memory_order_relaxed) &&
        primeRequested.exchange(false, std::memory_order_acquire))
        primeChangeDetector();

    const tresult result = processBlocks(data);

    publishSound();
    if (restored) restoresApplied.store(incoming.ticket, std::memory_order_release);
    guard.release();
    return result;
}

tresult Processor::processBlocks(ProcessData& data) {
    if (!engineReady) return kResultFalse;
    takePostedMorphTarget();
    if (data.inputParameterChanges != nullptr) applyParameterChanges(*data.inputParameterChanges);
    engine.applyPendingGeneration();
    engine.applyOverrides();
    gatherTriggers(data.inputEvents, data.numSamples);
    readTransport(data.processContext);
    const tresult result = processAudio(data);
    fireRemainingTriggers();
    // After the audio, so that a seed a note drew in this block is reported with it.
    if (data.outputParameterChanges != nullptr) reportOutputParameters(*data.outputParameterChanges);
    return result;
}

tresult Processor::processAudio(ProcessData& data) {

    if (data.numSamples <= 0) return kResultOk;
    if (!prepared || left.empty() || right.empty() || dryLeft.empty() || dryRight.empty() ||
        data.symbolicSampleSize > kSample64 || data.symbolicSampleSize < kSample32)
        return kResultFalse;
    if (data.outputs == nullptr || data.numOutputs < 1) return kResultOk;
    AudioBusBuffers& out = data.outputs[0];
    const bool wide = data.symbolicSampleSize == kSample64;
    if (out.numChannels <= 0 || (wide ? out.channelBuffers64 == nullptr : out.channelBuffers32 == nullptr))
        return kResultOk;
    out.silenceFlags = 0;

    if (wide)
        processChunks<Sample64>(data);
    else
        processChunks<Sample32>(data);
    return kResultOk;
}

template <typename Sample> void Processor::processChunks(ProcessData& data) {
    const AudioBusBuffers* inBus = data.inputs != nullptr && data.numInputs >= 1 ? &data.inputs[0] : nullptr;
    const Sample* inL = inputChannel<Sample>(inBus, 0);
    const Sample* inR = inputChannel<Sample>(inBus, 1);
    AudioBusBuffers& out = data.outputs[0];
    Sample** outChannels = channelsOf<Sample>(out);
    const int32 outCount = out.numChannels;
    const int32 capacity = static_cast<int32>(
        std::min(std::min(left.size(), right.size()), std::min(dryLeft.size(), dryRight.size())));
    const bool feedSpectrum = setup.processMode != kOffline && spectrumWanted();
    // Without an input there is nothing to run the chain on, so its tails stop too.
    const bool run = !bypass && inBus != nullptr;
    float* l = left.data();
    float* r = right.data();
    float* dl = run ? dryLeft.data() : nullptr;
    float* dr = run ? dryRight.data() : nullptr;
    // Bit c set while every sample written to output channel c so far is zero.
    uint64 silent = ~uint64(0);

    // Bypassed stereo with no analyser to feed: the tamed input goes straight to the output,
    // just as the mix with a wet amount of 0 gives it back.
    const bool direct = bypass && !feedSpectrum && outCount == 2;
    // Level works on the mixed sides in the work buffers, which are then written out as they are.
    level.setEnabled(extras.level);
    const bool levelled = run && level.engaged();

    for (int32 p = 0; p < data.numSamples;) {
        const int32 n = data.numSamples - p < capacity ? data.numSamples - p : capacity;
        if (direct) {
            mixSmoother.current += (mixSmoother.target - mixSmoother.current) * mixSmoother.coefficient;
            for (int32 c = 0; c < 2; ++c) {
                Sample* dst = outChannels[c];
                const Sample* src = c == 0 ? inL : inR;
                if (dst == nullptr) continue;
                if (src == nullptr)
                    std::memset(dst + p, 0, static_cast<size_t>(n) * sizeof(Sample));
                else if (runs::copyTamed(dst + p, src + p, n) != 0)
                    silent &= ~(uint64(1) << c);
            }
            p += n;
            continue;
        }
        if (run && inL != nullptr && inR != nullptr) {
            runs::readStereo(inL + p, inR + p, l, r, dl, dr, n);
        } else {
            runs::readInput(inL != nullptr ? inL + p : nullptr, l, dl, n);
            runs::readInput(inR != nullptr ? inR + p : nullptr, r, dr, n);
        }
        if (run) runEngine(l, r, p, n);
        if (feedSpectrum) {
            spectrum.feed(l, r, n);
            publishSpectrum(spectrum);
        }

        mixSmoother.current += (mixSmoother.target - mixSmoother.current) * mixSmoother.coefficient;
        float wet;
        if (bypass || (mixSmoother.target <= 0.0f && mixSmoother.current < kSilentWet))
            wet = 0.0f;
        else
            wet = clampNormalized(mixSmoother.current);

        // Unless the chain ran, l and r already hold the dry input, which the mix would give
        // back unchanged. One output channel takes both sides mixed.
        if (run && (outCount == 1 || levelled)) {
            runs::mixWrite(l, l, dl, wet, n);
            runs::mixWrite(r, r, dr, wet, n);
            if (levelled) level.process(l, r, dl, dr, n);
        }
        // The usual stereo output: both sides mixed in one pass.
        const bool stereoMix =
            run && !levelled && outCount >= 2 && outChannels[0] != nullptr && outChannels[1] != nullptr;
        if (stereoMix) {
            const uint32_t heard =
                runs::mixWriteStereo(outChannels[0] + p, outChannels[1] + p, l, r, dl, dr, wet, n);
            silent &= ~uint64(heard);
        }
        for (int32 c = stereoMix ? 2 : 0; c < outCount; ++c) {
            Sample* dst = outChannels[c];
            if (dst == nullptr) continue;
            dst += p;
            uint32_t heard = 0;
            if (outCount == 1)
                heard = runs::writeOutput(dst, l, r, n);
            else if (c < 2 && run && !levelled)
                heard = runs::mixWrite(dst, c == 0 ? l : r, c == 0 ? dl : dr, wet, n);
            else if (c < 2)
                heard = runs::writeOutput(dst, c == 0 ? l : r, static_cast<const float*>(nullptr), n);
            else
                std::memset(dst, 0, static_cast<size_t>(n) * sizeof(Sample));
            if (heard != 0 && c < 64) silent &= ~(uint64(1) << c);
        }
        p += n;
    }

    // Hosts may skip work downstream of a channel flagged silent.
    for (int32 c = 0; c < outCount && c < 64; ++c)
        if (outChannels[c] != nullptr && ((silent >> c) & 1u) != 0) out.silenceFlags |= uint64(1) << c;
}

void Processor::readTransport(const ProcessContext* context) {
    Transport transport;
    transport.sync = extras.sync;
    if (context != nullptr) {
        transport.tempoKnown = (context->state & ProcessContext::kTempoValid) != 0;
        transport.tempo = context->tempo;
        transport.playing = (context->state & ProcessContext::kPlaying) != 0;
        transport.positionKnown = (context->state & ProcessContext::kProjectTimeMusicValid) != 0;
        transport.position = context->projectTimeMusic;
    }
    engine.setTransport(transport);
    publishHostTempo(transport.tempoKnown ? transport.tempo : 0.0);
}

void Processor::applyParameterChanges(IParameterChanges& changes) {
    const int32 queues = changes.getParameterCount();
    for (int pass = 0; pass < 5; ++pass) {
        for (int32 q = 0; q < queues; ++q) {
            IParamValueQueue* queue = changes.getParameterData(q);
            if (queue == nullptr) continue;
            const int32 id = static_cast<int32>(queue->getParameterId());
            if (id < 0 || passOf(id) != pass) continue;
            const int32 points = queue->getPointCount();
            if (points <= 0) continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value)) continue;
            applyParameter(id, clampNormalized(value));
        }
    }
}

void Processor::applyParameter(int32 id, float v) {
    if (isProgramParamId(id)) {
        applyProgram(v);
        return;
    }
    bool changed = true;
    if (id < kTrackedParamCount) {
        Detector& d = changeDetector[id];
        changed = !d.seen || v != d.last;
        d.seen = true;
        d.last = v;
    }

    switch (id) {
    case kParamRandomize:
        if (v < 0.5f) {
            armed = true;
        } else if (armed) {
            drawSound();
            armed = false;
        }
        return;
    case kParamChaos:
        chaos = v;
        engine.engineChaos = v;
        return;
    case kParamMix:
        mix = v;
        mixSmoother.target = v;
        return;
    case kParamSeedHigh:
    case kParamSeedLow: {
        const Detector& high = changeDetector[kParamSeedHigh];
        const Detector& low = changeDetector[kParamSeedLow];
        if (!changed || !high.seen || !low.seen) return;
        const uint32_t s = seedFromValues(static_cast<double>(high.last), static_cast<double>(low.last));
        if (s != 0 && s != seed) {
            keepSoundAsTarget();
            seed = s;
            setMuteMask(0);
            requestRegeneration(-1.0f);
        }
        return;
    }
    case kParamBypass:
        bypass = v >= 0.5f;
        return;
    case kParamCharacter: {
        if (!changed) return;
        const int32 c = characterFromValueFloat(v);
        if (c != character) {
            // A new character always brings a new sound, never the old seed in a new light.
            keepSoundAsTarget();
            character = c;
            seed = newRandomSeed();
            setMuteMask(0);
            requestRegeneration(-1.0f);
        }
        return;
    }
    case kParamLockedSlots:
        lockMask = lockMaskFromValueFloat(v);
        return;
    case kParamSync:
        extras.sync = v >= 0.5f;
        return;
    case kParamLevel:
        extras.level = v >= 0.5f;
        return;
    case kParamMorph:
        extras.morph = v;
        engine.setMorph(v);
        if (v > 0.0f && !morphUsed) useMorph();
        return;
    default:
        break;
    }
    int slot = 0;
    int index = 0;
    if (isMuteParamId(id)) {
        const int32 bit = 1 << muteSlotOfParamId(id);
        setMuteMask(v >= 0.5f ? (muteMask | bit) : (muteMask & ~bit));
    } else if (slotFieldForParamId(id, slot, index)) {
        // The engine's override of a slot holds the type first, then the values.
        engine.setOverride(slot, index + 1, v);
    }
}

void Processor::reportOutputParameters(IParameterChanges& changes) {
    const ParamValue high = seedHighValue(seed);
    const ParamValue low = seedLowValue(seed);
    int32 index = 0;
    int32 point = 0;
    // A note chose a character. The controller makes a seed's chain from the character it holds,
    // and hosts pass the seed on before the character (in parameter order), so the chain that plays
    // goes with them, slot by slot: the controller ends on it whatever the order.
    if (reportCharacter) {
        const auto report = [&](int32 id, double value) {
            IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), index);
            return queue != nullptr && queue->addPoint(0, value, point) == kResultOk;
        };
        bool reported = report(kParamCharacter, characterValue(character));
        const Chain& playing = engine.banks[engine.newestBank()].chain;
        for (int s = 0; s < kMaxSlots; ++s) {
            const int32_t type = s < playing.count ? playing.slots[s].type : 0;
            reported = report(slotTypeParamId(s), moduleTypeValue(type)) && reported;
            for (int j = 0; j < kSlotValues; ++j)
                reported =
                    report(slotValueParamId(s, j), type != 0 ? playing.slots[s].values[j] : 0.0) && reported;
        }
        if (reported) reportCharacter = false;
    }
    bool seedQueues = true;
    for (const auto& [id, value] :
         {std::pair<int32, ParamValue>{kParamSeedHigh, high}, {kParamSeedLow, low}}) {
        IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), index);
        if (queue == nullptr)
            seedQueues = false;
        else
            queue->addPoint(0, value, point);
    }
    // A target drawn here (RANDOM while MORPH is up) goes into the controller's history.
    if (morphTarget.present && morphTarget.seed != reportedTargetSeed && morphUsed) {
        bool reported = true;
        for (const auto& [id, value] :
             {std::pair<int32, ParamValue>{kParamTargetSeedHigh, seedHighValue(morphTarget.seed)},
              {kParamTargetSeedLow, seedLowValue(morphTarget.seed)}}) {
            IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), index);
            if (queue == nullptr || queue->addPoint(0, value, point) != kResultOk) reported = false;
        }
        if (reported) reportedTargetSeed = morphTarget.seed;
    }
    if (seed == lastPublishedSeed) return;
    // The controller learns of seeds drawn here, and of the mutes they cleared.
    bool muteQueues = true;
    for (int32 i = 0; i < kMaxSlots; ++i) {
        IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(muteParamId(i)), index);
        if (queue == nullptr ||
            queue->addPoint(0, muteValue(static_cast<uint32_t>(muteMask), i), point) != kResultOk)
            muteQueues = false;
    }
    if (seedQueues && muteQueues) lastPublishedSeed = seed;
}

} // namespace tovik
