/*
 * Drives the bundle's processor block by block as a host would, and reads its state stream back as
 * fields. Playing creates and initializes the component, queries its audio processor and, unless
 * told not to, sets up and starts processing; run then prepares the shared buffers, attaches
 * events and parameter changes and calls process. parseState and StateWriter share one layout of
 * little-endian 32-bit words: header, chain, then character, lock mask and mute mask.
 */
#include "Playing.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tovik::test {
namespace {

// Reads four bytes as a little-endian word, so bytes 01 02 03 04 give 0x04030201; a short stream
// clears ok, leaves pos where it was and yields 0, so every later read fails as well.
uint32_t wordAt(const std::vector<char>& bytes, size_t& pos, bool& ok) {
    if (pos + 4 > bytes.size()) {
        ok = false;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[pos + static_cast<size_t>(i)]);
    pos += 4;
    return v;
}

float asFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

// Fields are read in the writer's order; character and both masks are stored only while every read
// so far succeeded, so a truncated stream leaves them at -1.
StateFields parseState(const std::vector<char>& bytes) {
    StateFields s;
    size_t pos = 0;
    bool ok = true;
    s.magic = wordAt(bytes, pos, ok);
    s.version = wordAt(bytes, pos, ok);
    s.seed = wordAt(bytes, pos, ok);
    s.chaos = asFloat(wordAt(bytes, pos, ok));
    s.mix = asFloat(wordAt(bytes, pos, ok));
    s.bypass = wordAt(bytes, pos, ok);
    s.chain.count = static_cast<int32_t>(wordAt(bytes, pos, ok));
    // The count is kept as read, but at most kMaxSlots slots are parsed and parsing stops at the
    // first short read.
    for (int i = 0; ok && i < s.chain.count && i < kMaxSlots; ++i) {
        s.chain.slots[i].type = static_cast<int32_t>(wordAt(bytes, pos, ok));
        for (float& v : s.chain.slots[i].values)
            v = asFloat(wordAt(bytes, pos, ok));
    }
    const uint32_t character = wordAt(bytes, pos, ok);
    if (ok) s.character = static_cast<int32_t>(character);
    const uint32_t lock = wordAt(bytes, pos, ok);
    if (ok) s.lockMask = static_cast<int32_t>(lock);
    const uint32_t mute = wordAt(bytes, pos, ok);
    if (ok) s.muteMask = static_cast<int32_t>(mute);
    return s;
}

// Low byte first, the mirror of wordAt.
StateWriter& StateWriter::word(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
}

StateWriter& StateWriter::real(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return word(bits);
}

// The fixed magic word and version 1, then the header fields in parseState's order.
StateWriter& StateWriter::header(uint32_t seed, float chaos, float mix, uint32_t bypass) {
    return word(0x5A52414D).word(1).word(seed).real(chaos).real(mix).word(bypass);
}

// The count goes out as given while at most kMaxSlots slots follow, so a count above kMaxSlots
// yields a stream shorter than its count claims.
StateWriter& StateWriter::chain(const Chain& c) {
    word(static_cast<uint32_t>(c.count));
    for (int i = 0; i < c.count && i < kMaxSlots; ++i) {
        word(static_cast<uint32_t>(c.slots[i].type));
        for (float v : c.slots[i].values)
            real(v);
    }
    return *this;
}

// The buffers hold four setup blocks of frames.
Playing::Playing(double rate, int32 block, int32 sampleSize, int32 inChannels, int32 outChannels,
                 bool startNow)
    : rate(rate), block(block), component(create<IComponent>(0)), hostApp(owned(new host::HostApplication())),
      buffers(inChannels, outChannels, block * 4, sampleSize) {
    processor = FUnknownPtr<IAudioProcessor>(component);
    component->initialize(static_cast<IHostApplication*>(hostApp.get()));
    if (startNow) start();
}

Playing::~Playing() {
    stop();
    component->terminate();
}

// Processing is switched on only when the setup is accepted; otherwise start returns false and the
// component stays inactive.
bool Playing::start() {
    ProcessSetup setup{mode, buffers.sampleSize, block, rate};
    if (processor->setupProcessing(setup) != kResultOk) return false;
    component->setActive(true);
    processor->setProcessing(true);
    return true;
}

void Playing::stop() {
    processor->setProcessing(false);
    component->setActive(false);
}

tresult Playing::run(int32 frames, const std::map<int32, double>& params, IEventList* events) {
    // Parameters go in before prepare clears the lists, so prepare first and add afterwards.
    ProcessData& data = buffers.prepare(frames);
    data.processMode = mode;
    data.inputEvents = events;
    for (const auto& [id, value] : params)
        buffers.inputChanges->add(static_cast<ParamID>(id), value);
    return processor->process(data);
}

// A 32-bit xorshift (shifts 13, 17, 5) runs on through every channel, so each channel gets
// different noise; a seed of 0 becomes 1 because xorshift never leaves 0.
void Playing::fillInput(uint32_t noiseSeed, float level) {
    uint32_t s = noiseSeed != 0 ? noiseSeed : 1u;
    const int32 channels = buffers.inputBus.numChannels;
    for (int32 c = 0; c < channels; ++c) {
        for (int32 f = 0; f < buffers.maxFrames; ++f) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // The top 24 bits give a value in [0, 1), mapped to [-1, 1) and scaled: 0.75 at the
            // default level 0.25 becomes 0.125.
            const float unit = static_cast<float>(s >> 8) * (1.0f / 16777216.0f);
            buffers.setInput(c, f, (unit * 2.0f - 1.0f) * level);
        }
    }
}

// An empty vector stands for a failed getState.
std::vector<char> Playing::saveState() {
    IPtr<host::MemoryStream> stream = owned(new host::MemoryStream());
    if (component->getState(stream.get()) != kResultOk) return {};
    return stream->data;
}

tresult Playing::loadState(const std::vector<char>& bytes) {
    IPtr<host::MemoryStream> stream = owned(new host::MemoryStream(bytes));
    return component->setState(stream.get());
}

bool Playing::reported(int32 id, double& value) const {
    return buffers.outputChanges->lastValue(static_cast<ParamID>(id), value);
}

// Zero when the last block reported only one half or neither.
uint32_t Playing::reportedSeed() const {
    double high = 0, low = 0;
    if (!reported(kParamSeedHigh, high) || !reported(kParamSeedLow, low)) return 0;
    return seedFromValues(high, low);
}

// Each sample is narrowed to float, from 64-bit buffers too.
std::vector<float> Playing::output(int32 channel, int32 frames) const {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int32 f = 0; f < frames; ++f)
        out[static_cast<size_t>(f)] = static_cast<float>(buffers.output(channel, f));
    return out;
}

} // namespace tovik::test
