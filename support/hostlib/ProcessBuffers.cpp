/*
 * Owns the sample storage for one input and one output bus and rebuilds the ProcessData pointing
 * at it before each process call. Only the vectors of the chosen sample size are allocated; the
 * pointer arrays the buses refer to are what sample access and fillOutput use, which is how
 * in-place outputs reach the input storage.
 */
#include "hostlib/ProcessBuffers.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::host {

ProcessBuffers::ProcessBuffers(int32 inputChannels, int32 outputChannels, int32 maxFrames, int32 sampleSize,
                               bool inPlace)
    : sampleSize(sampleSize), maxFrames(maxFrames), inputChanges(owned(new ParameterChanges())),
      outputChanges(owned(new ParameterChanges())) {
    // Storage is sized once and never grows, so the data pointers taken below stay valid for the
    // object's life.
    const auto frames = static_cast<size_t>(maxFrames);
    if (sampleSize == kSample64) {
        in64.assign(static_cast<size_t>(inputChannels), std::vector<double>(frames, 0.0));
        out64.assign(static_cast<size_t>(outputChannels), std::vector<double>(frames, 0.0));
        for (auto& c : in64)
            inPtr64.push_back(c.data());
        for (size_t c = 0; c < out64.size(); ++c)
            outPtr64.push_back(inPlace && c < in64.size() ? in64[c].data() : out64[c].data());
        inputBus.channelBuffers64 = inPtr64.data();
        outputBus.channelBuffers64 = outPtr64.data();
    } else {
        in32.assign(static_cast<size_t>(inputChannels), std::vector<float>(frames, 0.0f));
        out32.assign(static_cast<size_t>(outputChannels), std::vector<float>(frames, 0.0f));
        for (auto& c : in32)
            inPtr32.push_back(c.data());
        for (size_t c = 0; c < out32.size(); ++c)
            outPtr32.push_back(inPlace && c < in32.size() ? in32[c].data() : out32[c].data());
        inputBus.channelBuffers32 = inPtr32.data();
        outputBus.channelBuffers32 = outPtr32.data();
    }
    inputBus.numChannels = inputChannels;
    outputBus.numChannels = outputChannels;
    // Fixed transport context: 48 kHz, 120 BPM in 4/4, playing, with tempo and signature flagged
    // valid.
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
}

ProcessData& ProcessBuffers::prepare(int32 frames) {
    // Change lists and silence flags are reset on every call so nothing from the previous block
    // carries into the next.
    inputChanges->clear();
    outputChanges->clear();
    inputBus.silenceFlags = 0;
    outputBus.silenceFlags = 0;
    // Rebuilt from zero each time; frames must not exceed maxFrames, the length of every buffer.
    data = ProcessData{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = inputChanges.get();
    data.outputParameterChanges = outputChanges.get();
    data.processContext = &context;
    return data;
}

double ProcessBuffers::input(int32 channel, int32 frame) const {
    const auto c = static_cast<size_t>(channel), f = static_cast<size_t>(frame);
    // Neither index is checked; both must lie within the channel count and maxFrames.
    return sampleSize == kSample64 ? inPtr64[c][f] : inPtr32[c][f];
}

void ProcessBuffers::setInput(int32 channel, int32 frame, double value) {
    const auto c = static_cast<size_t>(channel), f = static_cast<size_t>(frame);
    if (sampleSize == kSample64)
        inPtr64[c][f] = value;
    else
        inPtr32[c][f] = static_cast<float>(value);
}

double ProcessBuffers::output(int32 channel, int32 frame) const {
    const auto c = static_cast<size_t>(channel), f = static_cast<size_t>(frame);
    return sampleSize == kSample64 ? outPtr64[c][f] : outPtr32[c][f];
}

void ProcessBuffers::fillOutput(double value) {
    // Only one of the two pointer lists is filled, so just one loop does work; with inPlace,
    // shared outputs overwrite their inputs too.
    for (double* c : outPtr64)
        for (int32 f = 0; f < maxFrames; ++f)
            c[f] = value;
    for (float* c : outPtr32)
        for (int32 f = 0; f < maxFrames; ++f)
            c[f] = static_cast<float>(value);
}

} // namespace tovik::host
