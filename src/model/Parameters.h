#pragma once
// The host parameters: ids, descriptions, value texts and the normalized/plain relation.
// Plain C++ so that the processor, the controller, tools and tests share one definition.

#include <cstdint>

namespace tovik {

inline constexpr int32_t kParameterCount = 74;

enum ParameterId : int32_t {
    kParamRandomize = 0,
    kParamChaos = 1,
    kParamMix = 2,
    kParamSeedHigh = 3,
    kParamSeedLow = 4,
    kParamBypass = 5,
    kParamCharacter = 6,
    kParamFirstSlotField = 7, // 7 + 6 * slot: module, then P1..P5
    kParamLastSlotField = 42,
    kParamLockedSlots = 43,
    kParamFirstMute = 44,       // 44 + slot
    kParamFirstExtraValue = 50, // 50 + 3 * slot + j: P6..P8
    kParamLastExtraValue = 67,
    // Added after the original set: ids only ever grow, so saved automation keeps its meaning.
    kParamSync = 68,
    kParamLevel = 69,
    // The host's preset menu: index / (program count - 1) over factory then user presets. Its
    // step count follows the user list, so the controller fills that field in.
    kParamProgram = 70,
    // Where the output stands between the sound (0) and the morph target (1).
    kParamMorph = 71,
    // The target's seed, reported by the processor when it draws one (RANDOM while MORPH is up).
    kParamTargetSeedHigh = 72,
    kParamTargetSeedLow = 73,
};

// VST 3 parameter flag values, kept here so the table needs no VST 3 header.
enum ParameterFlag : int32_t {
    kFlagCanAutomate = 1,
    kFlagIsReadOnly = 2,
    kFlagIsList = 8,
    kFlagIsHidden = 16,
    kFlagIsProgramChange = 0x8000,
    kFlagIsBypass = 0x10000,
};

struct ParameterDef {
    char title[128];
    char shortTitle[128];
    const char* units;
    int32_t stepCount;
    double defaultValue;
    int32_t flags;
};

// The row of a parameter id; false for ids outside 0..kParameterCount - 1.
bool parameterDef(int32_t id, ParameterDef& out);

// The text a host shows for a normalized value; always terminated, cut to capacity - 1.
void parameterText(int32_t id, double value, char* out, int capacity);
// Reads a typed text back: a number, as a percentage except for the two switches.
double parameterValueFromText(int32_t id, const char* text);

double normalizedToPlain(int32_t id, double value);
double plainToNormalized(int32_t id, double plain);

} // namespace tovik
