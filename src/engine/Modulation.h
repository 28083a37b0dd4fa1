#pragma once
// Modulation effects: phaser, chorus, flanger, comb, ring mod, tremolo, auto pan.
//
// Every module keeps its smoothers in an array indexed like its catalogue parameters, so
// loading a slot is one loop over the row. Each module runs one oscillator phase in [0, 1).

#include "engine/Blocks.h"
#include "engine/Sync.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tovik {

struct PhaserState {
    enum Param { kRate, kDepth, kFeedback, kMix, kStages, kParamCount };
    static constexpr int kMaxStages = 8;
    Smoother params[kParamCount];
    float phase = 0.0f;
    PhaseLock lock;                    // keeps the phase on the host's grid while synced
    float allpass[2][kMaxStages] = {}; // [channel][stage]
    float feedback[2] = {};            // last wet value of each channel, guarded
};

struct ChorusState {
    enum Param { kRate, kDepth, kMix, kSpread, kParamCount };
    Smoother params[kParamCount];
    float phase = 0.0f;
    PhaseLock lock;     // keeps the phase on the host's grid while synced
    DelayLine lines[2]; // both always have the same size and write position
};

struct FlangerState {
    enum Param { kRate, kDepth, kFeedback, kMix, kManual, kParamCount };
    Smoother params[kParamCount];
    float phase = 0.0f;
    PhaseLock lock;     // keeps the phase on the host's grid while synced
    DelayLine lines[2]; // both always have the same size and write position
    DcBlocker dc[2];
};

struct CombState {
    enum Param { kFreq, kFeedback, kMix, kSpread, kParamCount };
    Smoother params[kParamCount];
    DelayLine lines[2]; // both always have the same size and write position
};

struct RingModState {
    enum Param { kFreq, kMix, kShape, kParamCount };
    Smoother params[kParamCount];
    float phase = 0.0f;
};

struct TremoloState {
    enum Param { kRate, kDepth, kShape, kMix, kParamCount };
    Smoother params[kParamCount];
    float phase = 0.0f;
    PhaseLock lock; // keeps the phase on the host's grid while synced
};

struct AutoPanState {
    enum Param { kRate, kDepth, kShape, kParamCount };
    Smoother params[kParamCount];
    float phase = 0.0f;
    PhaseLock lock; // keeps the phase on the host's grid while synced
};

// Running state of every module of this family (one instance per bank).
struct ModulationState {
    double sampleRate = 44100.0;
    SyncClock clock; // the block's tempo clock (off: every rate is free)
    PhaserState phaser;
    ChorusState chorus;
    FlangerState flanger;
    CombState comb;
    RingModState ringMod;
    TremoloState tremolo;
    AutoPanState autoPan;
};

// Setup only: allocates and zeroes buffers, sets coefficients and smoothers, then resets.
void prepare(ModulationState& s, double sampleRate);
// Clears running signal state; keeps smoother values and buffer sizes.
void reset(ModulationState& s);
// Loads a slot's eight normalized values for one of this family's types (phaser, chorus, flanger, comb, ring
// mod, tremolo, auto pan).
void applyParameters(ModulationState& s, int32_t type, const float* values, bool immediate);
// Runs one module over a block in place; returns false when the type is not this family's
// or the module declines (the caller still applies the output guard).
bool process(ModulationState& s, int32_t type, float* left, float* right, int frames);

// sin(2 pi x) and cos(2 pi x) for a phase x in turns, |x| < 2^22, within 2e-7 of the exact
// value (float rounding). The oscillators use these instead of the library functions, which cost several
// times more per frame and do not vectorise.
namespace turns {
// sin(2 pi r) for |r| <= 0.25: odd Taylor series to degree 13, truncation error below 2e-9.
inline float sinQuarter(float r) {
    const float z = r * r;
    return r * (6.2831853f +
                z * (-41.341702f +
                     z * (81.605249f +
                          z * (-76.705860f + z * (42.058694f + z * (-15.094643f + z * 3.8199526f))))));
}
// c ? a : b through a bit mask. The compiler turns a plain conditional between two computed
// values back into a branch, which keeps the oscillator loops from being vectorised.
inline float pick(bool c, float a, float b) {
    const uint32_t m = 0u - static_cast<uint32_t>(c);
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}
// x reduced to [-0.5, 0.5] by whole turns.
inline float centred(float x) {
    const float r = x - static_cast<float>(static_cast<int32_t>(x));
    return pick(r > 0.5f, r - 1.0f, pick(r < -0.5f, r + 1.0f, r));
}
} // namespace turns

inline float sinTurns(float x) {
    const float r = turns::centred(x);
    return turns::sinQuarter(turns::pick(r > 0.25f, 0.5f - r, turns::pick(r < -0.25f, -0.5f - r, r)));
}

inline float cosTurns(float x) {
    const float r = turns::centred(x);
    return turns::sinQuarter(0.25f - std::fabs(r));
}

} // namespace tovik
