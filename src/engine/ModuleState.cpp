/*
 * Sends each module type to the state of its family, picked by a switch over the catalogue's type
 * constants. applyParameters keeps a copy of each type's last values and skips a load that would
 * repeat it. process runs the family's module in place and then clamps both channels, even when no
 * family handles the type. prepare sets up every family and then calls reset, which also forgets
 * the cached values.
 */
#include "engine/ModuleState.h"
#include "engine/Wide.h"

#include "model/Catalogue.h"

#include <bit>
#include <cstring>

namespace tovik {

namespace {

// clamp4 over a block, written with bit masks so that it runs eight samples at a time in the
// AVX2 clone (a plain conditional between floats keeps the compiler from blending).
inline float pick(bool c, float a, float b) {
    // m is all ones when c is true and zero when false, so the bitwise or keeps the bits of a or
    // of b.
    const uint32_t m = 0u - static_cast<uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}
TOVIK_WIDE void guardBlock(float* x, int frames) {
    for (int n = 0; n < frames; ++n) {
        const float v = x[n];
        // A NaN fails v == v and becomes 0; anything else is clamped to [-4, 4], so 5.2 gives 4.0
        // and -7 gives -4.
        x[n] = pick(!(v == v), 0.0f, pick(v > 4.0f, 4.0f, pick(v < -4.0f, -4.0f, v)));
    }
}

enum class Family { none, gates, time, modulation, reverb, drive };

// A type outside every case gives none, and then applyParameters and process skip the modules.
Family familyOf(int32_t type) {
    switch (type) {
    case kModuleChop:
    case kModuleStutter:
    case kModuleGlitch:
        return Family::gates;
    case kModuleDelay:
    case kModuleTapeStop:
    case kModuleReverse:
        return Family::time;
    case kModulePhaser:
    case kModuleChorus:
    case kModuleFlanger:
    case kModuleComb:
    case kModuleRingMod:
    case kModuleTremolo:
    case kModuleAutoPan:
        return Family::modulation;
    case kModuleReverb:
        return Family::reverb;
    case kModuleDistortion:
    case kModuleBitcrush:
    case kModuleSkew:
        return Family::drive;
    default:
        return Family::none;
    }
}

} // namespace

void ModuleState::prepare(double rate, int block) {
    sampleRate = rate > 0.0 ? rate : 44100.0;
    maxBlock = block > 0 ? block : 512;
    tovik::prepare(gates, sampleRate);
    tovik::prepare(time, sampleRate);
    tovik::prepare(modulation, sampleRate);
    tovik::prepare(reverb, sampleRate);
    tovik::prepare(drive, sampleRate);
    reset();
}

void ModuleState::reset() {
    for (bool& l : loaded)
        l = false;
    tovik::reset(gates);
    tovik::reset(time);
    tovik::reset(modulation);
    tovik::reset(reverb);
    tovik::reset(drive);
}

void ModuleState::applyParameters(int32_t type, const float* values, bool immediate) {
    if (values == nullptr) return;
    // Only 1..kModuleCount index the cache rows; other types skip the cache but still go through
    // familyOf.
    const bool known = type >= 1 && type <= kModuleCount;
    if (known) {
        const size_t bytes = sizeof(loadedValues[type]);
        // The comparison covers kMaxModuleParams floats, so values must hold that many. An
        // immediate load always runs, even when the values are unchanged.
        if (!immediate && loaded[type] && std::memcmp(loadedValues[type], values, bytes) == 0) return;
        std::memcpy(loadedValues[type], values, bytes);
        loaded[type] = true;
    }
    switch (familyOf(type)) {
    case Family::gates:
        tovik::applyParameters(gates, type, values, immediate);
        break;
    case Family::time:
        tovik::applyParameters(time, type, values, immediate);
        break;
    case Family::modulation:
        tovik::applyParameters(modulation, type, values, immediate);
        break;
    case Family::reverb:
        tovik::applyParameters(reverb, type, values, immediate);
        break;
    case Family::drive:
        tovik::applyParameters(drive, type, values, immediate);
        break;
    case Family::none:
        break;
    }
}

void ModuleState::process(int32_t type, float* left, float* right, int frames) {
    if (left == nullptr || right == nullptr || frames <= 0) return;
    // Frames past maxBlock are neither processed nor guarded.
    if (frames > maxBlock) frames = maxBlock;
    switch (familyOf(type)) {
    case Family::gates:
        tovik::process(gates, type, left, right, frames);
        break;
    case Family::time:
        tovik::process(time, type, left, right, frames);
        break;
    case Family::modulation:
        tovik::process(modulation, type, left, right, frames);
        break;
    case Family::reverb:
        tovik::process(reverb, type, left, right, frames);
        break;
    case Family::drive:
        tovik::process(drive, type, left, right, frames);
        break;
    case Family::none:
        break;
    }
    guardBlock(left, frames);
    guardBlock(right, frames);
}

} // namespace tovik
