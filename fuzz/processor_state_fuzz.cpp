// Processor::setState on arbitrary bytes, then a save, a restore of that save (which must read
// back byte for byte) and a few blocks of audio on whatever chain came out.

#include "session/StateCodec.h"
#include "shell/Processor.h"

#include "pluginterfaces/base/ibstream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A stream over bytes, read and written at its position.
class Stream final : public IBStream {
  public:
    explicit Stream(std::vector<uint8_t> d) : data(std::move(d)) {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counts are not kept; each stream lives on the stack of the call that uses it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    // Reads only what lies between the position and the end, and still returns kResultOk, so a
    // short read shows only in numBytesRead. For example, with 10 bytes at position 8, a request
    // for 4 gives n = 2.
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        const int64 n =
            numBytes < 0 ? 0 : std::min<int64>(numBytes, static_cast<int64>(data.size()) - position);
        if (n > 0) std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
        // n goes negative when a seek left the position past the end; the position then stays put.
        position += n > 0 ? n : 0;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(n > 0 ? n : 0);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (numBytes < 0) return kInvalidArgument;
        // Writing past the end grows the vector, and resize zero-fills any gap that a seek left.
        if (static_cast<size_t>(position) + static_cast<size_t>(numBytes) > data.size())
            data.resize(static_cast<size_t>(position) + static_cast<size_t>(numBytes));
        std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
        // Any mode other than set or current counts from the end. A target before 0 is refused,
        // but one beyond the end is allowed.
        const int64 base =
            mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? position : static_cast<int64>(data.size()));
        if (base + pos < 0) return kInvalidArgument;
        position = base + pos;
        if (result != nullptr) *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos != nullptr) *pos = position;
        return kResultOk;
    }
    std::vector<uint8_t> data;
    int64 position = 0;
};

// Built once with no host context, set up for 128-sample 32-bit blocks at 44100 Hz, then
// activated.
tovik::Processor* makeProcessor() {
    auto* p = new tovik::Processor();
    p->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, 128, 44100.0};
    p->setupProcessing(setup);
    p->setActive(true);
    return p;
}

void playSome(tovik::Processor& p) {
    static float in[2][128], out[2][128];
    // The input is a square wave: 8 samples at +0.5, then 8 at -0.5.
    for (int i = 0; i < 128; ++i)
        in[0][i] = in[1][i] = (i % 16 < 8) ? 0.5f : -0.5f;
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = ins;
    outBus.channelBuffers32 = outs;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 128;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    // Four blocks are played; any sample that is not finite or whose size exceeds 40 aborts.
    for (int b = 0; b < 4; ++b) {
        p.process(data);
        for (auto& channel : out)
            for (float v : channel)
                if (!std::isfinite(v) || std::fabs(v) > 40.0f) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // One processor serves every input, so each setState starts over whatever state the previous
    // input left.
    static tovik::Processor* processor = makeProcessor();
    Stream in(std::vector<uint8_t>(bytes, bytes + size));
    // A refused input is not a failure; only accepted states are checked further.
    if (processor->setState(&in) != kResultOk) return 0;

    Stream saved({});
    if (processor->getState(&saved) != kResultOk) std::abort();
    // A whole section and nothing after it but whole settings entries.
    tovik::SoundSection section;
    tovik::SectionExtent extent;
    // extent.end marks where the sound section stops, and everything after it in the save goes to
    // extraEntriesWhole.
    if (!tovik::decodeSoundSection(saved.data.data(), saved.data.size(), section, extent) ||
        extent.trailingFields != 3 ||
        !tovik::extraEntriesWhole(saved.data.data() + extent.end, saved.data.size() - extent.end))
        std::abort();
    Stream again(saved.data);
    // The processor's own save must restore and then save again identically, so getState after one
    // setState reaches a fixed point.
    if (processor->setState(&again) != kResultOk) std::abort();
    Stream resaved({});
    processor->getState(&resaved);
    if (resaved.data != saved.data) std::abort();
    // Audio runs on whatever chain the restore left in place.
    playSome(*processor);
    return 0;
}
