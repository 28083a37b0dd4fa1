#pragma once
// A processor from the loaded bundle, set up and processing, driven block by block the way a
// host drives it, with its saved state read back as fields.

#include "Bundle.h"

#include "hostlib/ProcessBuffers.h"
#include "model/ParameterCodec.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tovik::test {

// A processor state stream taken apart; fields beyond the stream's end stay at -1.
struct StateFields {
    uint32_t magic = 0, version = 0, seed = 0;
    float chaos = 0, mix = 0;
    uint32_t bypass = 0;
    Chain chain{};
    int32_t character = -1, lockMask = -1, muteMask = -1;
};
StateFields parseState(const std::vector<char>& bytes);

// Builds state streams field by field, including damaged ones.
struct StateWriter {
    std::vector<char> bytes;
    StateWriter& word(uint32_t v);
    StateWriter& real(float v);
    StateWriter& header(uint32_t seed, float chaos = 0.5f, float mix = 1.0f, uint32_t bypass = 0);
    StateWriter& chain(const Chain& chain);
};

class Playing {
  public:
    explicit Playing(double rate = 48000.0, Steinberg::int32 block = 512,
                     Steinberg::int32 sampleSize = Steinberg::Vst::kSample32, Steinberg::int32 inChannels = 2,
                     Steinberg::int32 outChannels = 2, bool start = true);
    ~Playing();

    bool start();
    void stop();
    // One block of frames; the input is whatever fillInput left in the buffers.
    Steinberg::tresult run(Steinberg::int32 frames, const std::map<Steinberg::int32, double>& params = {},
                           Steinberg::Vst::IEventList* events = nullptr);
    // Deterministic noise (seeded) in every input channel for the next blocks.
    void fillInput(uint32_t noiseSeed, float level = 0.25f);

    std::vector<char> saveState();
    Steinberg::tresult loadState(const std::vector<char>& bytes);
    StateFields state() { return parseState(saveState()); }
    // The seed the last block reported through Seed High / Seed Low; 0 when none was reported.
    uint32_t reportedSeed() const;
    bool reported(Steinberg::int32 id, double& value) const;
    std::vector<float> output(Steinberg::int32 channel, Steinberg::int32 frames) const;

    double rate;
    Steinberg::int32 block;
    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<host::HostApplication> hostApp;
    host::ProcessBuffers buffers;
    Steinberg::int32 mode = Steinberg::Vst::kRealtime;
};

} // namespace tovik::test
