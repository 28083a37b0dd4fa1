#include "shell/ProcessorState.h"

#include "model/Catalogue.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace Steinberg;

namespace tovik {
namespace {

void putWord(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getWord(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

uint32_t floatBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

float bitsFloat(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// A read counts only when it delivers every byte asked for.
bool readBytes(IBStream& stream, uint8_t* out, int32 count) {
    int32 got = 0;
    return stream.read(out, count, &got) == kResultOk && got == count;
}

bool readWord(IBStream& stream, uint32_t& out) {
    uint8_t bytes[4];
    if (!readBytes(stream, bytes, 4)) return false;
    out = getWord(bytes);
    return true;
}

float sanitiseValue(float v) {
    return std::isfinite(v) && v >= 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

int32_t limitMask(int32_t v) {
    return v < 0 ? 0 : (v > 63 ? 63 : v);
}

float restoreUnit(float v, float fallback) {
    if (!std::isfinite(v)) v = fallback;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

bool readChain(IBStream& stream, Chain& chain) {
    uint32_t count = 0;
    if (!readWord(stream, count) || count > static_cast<uint32_t>(kMaxSlots)) return false;
    chain = Chain{};
    chain.count = static_cast<int32_t>(count);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t type = 0;
        uint8_t values[4 * kSlotValues];
        if (!readWord(stream, type) || !readBytes(stream, values, sizeof(values))) return false;
        if (type > static_cast<uint32_t>(kModuleCount)) return false;
        chain.slots[s].type = static_cast<int32_t>(type);
        for (int k = 0; k < kSlotValues; ++k)
            chain.slots[s].values[k] = sanitiseValue(bitsFloat(getWord(values + 4 * k)));
    }
    return true;
}

// Bytes left after the current position; 0 when the stream cannot say.
int64 remainingBytes(IBStream& stream) {
    int64 position = 0, end = 0;
    if (stream.tell(&position) != kResultOk) return 0;
    if (stream.seek(0, IBStream::kIBSeekEnd, &end) != kResultOk) return 0;
    int64 back = 0;
    stream.seek(position, IBStream::kIBSeekSet, &back);
    return end > position ? end - position : 0;
}

} // namespace

bool writeState(IBStream& stream, const SoundSnapshot& sound) {
    const int32_t count =
        sound.chain.count < 0 ? 0 : (sound.chain.count > kMaxSlots ? kMaxSlots : sound.chain.count);
    uint8_t bytes[40 + 36 * kMaxSlots];
    uint8_t* out = bytes;
    auto put = [&out](uint32_t v) {
        putWord(out, v);
        out += 4;
    };
    put(kStateMagic);
    put(kStateVersion);
    put(sound.seed);
    put(floatBits(sound.chaos));
    put(floatBits(sound.mix));
    put(sound.bypass != 0 ? 1u : 0u);
    put(static_cast<uint32_t>(count));
    for (int32_t s = 0; s < count; ++s) {
        put(static_cast<uint32_t>(sound.chain.slots[s].type));
        for (float v : sound.chain.slots[s].values)
            put(floatBits(v));
    }
    put(static_cast<uint32_t>(sound.character));
    put(static_cast<uint32_t>(sound.lockMask));
    put(static_cast<uint32_t>(sound.muteMask));
    const int32 size = static_cast<int32>(out - bytes);
    int32 written = 0;
    if (stream.write(bytes, size, &written) != kResultOk || written != size) return false;
    return writeExtraSettings(stream, sound.extras);
}

bool readState(IBStream& stream, RestoredState& out) {
    uint32_t magic = 0, version = 0, seed = 0, chaos = 0, mix = 0, bypass = 0;
    if (!readWord(stream, magic) || magic != kStateMagic) return false;
    if (!readWord(stream, version) || version != kStateVersion) return false;
    if (!readWord(stream, seed) || !readWord(stream, chaos) || !readWord(stream, mix) ||
        !readWord(stream, bypass))
        return false;
    out = RestoredState{};
    out.seed = seed;
    out.chaos = restoreUnit(bitsFloat(chaos), 0.5f);
    out.mix = restoreUnit(bitsFloat(mix), 1.0f);
    out.bypass = bypass != 0;

    // A damaged chain is dropped where it broke; the optional fields are then read from there.
    Chain chain{};
    out.chainValid = readChain(stream, chain);
    if (out.chainValid) out.chain = chain;

    if (remainingBytes(stream) >= 8) {
        uint32_t character = 0;
        if (readWord(stream, character) && character <= 4u) {
            out.characterRead = true;
            out.character = static_cast<int32_t>(character);
            uint32_t lockMask = 0;
            if (readWord(stream, lockMask)) {
                out.lockMaskRead = true;
                out.lockMask = limitMask(static_cast<int32_t>(lockMask));
            }
        }
    }
    uint32_t muteMask = 0;
    if (readWord(stream, muteMask)) {
        out.muteMaskRead = true;
        out.muteMask = limitMask(static_cast<int32_t>(muteMask));
        out.extras = readExtraSettings(stream);
    }
    return true;
}

void StateHandOver::post(const RestoredState& state) {
    for (;;) {
        int32_t expected = slotState.load(std::memory_order_relaxed);
        if ((expected == kEmpty || expected == kReady) &&
            slotState.compare_exchange_weak(expected, kWriting, std::memory_order_acquire))
            break;
        std::this_thread::yield(); // the audio thread is copying the previous one out
    }
    slot = state;
    slotState.store(kReady, std::memory_order_release);
}

bool StateHandOver::reclaim(RestoredState& out) {
    int32_t expected = kReady;
    if (!slotState.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) return false;
    out = slot;
    slotState.store(kEmpty, std::memory_order_release);
    return true;
}

bool StateHandOver::take(RestoredState& out) {
    int32_t expected = kReady;
    if (slotState.load(std::memory_order_relaxed) != kReady ||
        !slotState.compare_exchange_strong(expected, kReading, std::memory_order_acquire))
        return false;
    out = slot;
    slotState.store(kEmpty, std::memory_order_release);
    return true;
}

void EngineGuard::acquireMain() {
    for (int attempt = 0;; ++attempt) {
        int32_t expected = kFree;
        if (owner.compare_exchange_weak(expected, kMain, std::memory_order_acquire)) return;
        // An audio block is in flight; they are short.
        if (attempt < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace tovik
