#pragma once
// Audio buffers and the ProcessData that points at them, for one input and one output bus of
// 32- or 64-bit samples. Input and output are separate buffers unless inPlace is asked for.

#include "hostlib/HostObjects.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <vector>

namespace tovik::host {

class ProcessBuffers {
  public:
    ProcessBuffers(Steinberg::int32 inputChannels, Steinberg::int32 outputChannels,
                   Steinberg::int32 maxFrames, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32,
                   bool inPlace = false);

    // ProcessData for the next call of `frames` frames, with fresh input and output parameter
    // changes and a process context at the given rate.
    Steinberg::Vst::ProcessData& prepare(Steinberg::int32 frames);

    // Sample access independent of the sample size.
    double input(Steinberg::int32 channel, Steinberg::int32 frame) const;
    void setInput(Steinberg::int32 channel, Steinberg::int32 frame, double value);
    double output(Steinberg::int32 channel, Steinberg::int32 frame) const;
    void fillOutput(double value);

    Steinberg::int32 sampleSize;
    Steinberg::int32 maxFrames;
    Steinberg::IPtr<ParameterChanges> inputChanges;
    Steinberg::IPtr<ParameterChanges> outputChanges;
    Steinberg::Vst::ProcessContext context{};
    Steinberg::Vst::ProcessData data{};
    Steinberg::Vst::AudioBusBuffers inputBus{};
    Steinberg::Vst::AudioBusBuffers outputBus{};

  private:
    std::vector<std::vector<float>> in32, out32;
    std::vector<std::vector<double>> in64, out64;
    std::vector<float*> inPtr32, outPtr32;
    std::vector<double*> inPtr64, outPtr64;
};

} // namespace tovik::host
