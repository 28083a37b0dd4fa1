#pragma once
// The module catalogue (seventeen effect types with their parameters) and the five
// generation characters. Constant tables; every list of modules in the system is
// derived from them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovik {

inline constexpr int kModuleCount = 17;
inline constexpr int kMaxModuleParams = 8;
inline constexpr int kCategoryCount = 6;
inline constexpr int kCharacterCount = 5;

enum ModuleCategory : int32_t {
    kCategoryGate = 0,
    kCategoryMod = 1,
    kCategoryDrive = 2,
    kCategoryTime = 3,
    kCategorySpace = 4,
    kCategoryLofi = 5,
};

// Module types as stored in a Slot; 0 means "no module".
enum ModuleType : int32_t {
    kModuleNone = 0,
    kModuleChop = 1,
    kModuleStutter = 2,
    kModuleDelay = 3,
    kModulePhaser = 4,
    kModuleChorus = 5,
    kModuleReverb = 6,
    kModuleDistortion = 7,
    kModuleBitcrush = 8,
    kModuleGlitch = 9,
    kModuleFlanger = 10,
    kModuleComb = 11,
    kModuleRingMod = 12,
    kModuleTremolo = 13,
    kModuleAutoPan = 14,
    kModuleTapeStop = 15,
    kModuleReverse = 16,
    kModuleSkew = 17,
};

enum CharacterId : int32_t {
    kCharacterRhythmic = 0,
    kCharacterSpace = 1,
    kCharacterDestroy = 2,
    kCharacterDrift = 3,
    kCharacterMicro = 4,
};

// What a parameter's plain value measures, which decides how the editor writes it out.
enum ParamUnit : int32_t {
    kUnitNone = 0,         // a plain number (the selectors: a shape, a mode, a division)
    kUnitPercent = 1,      // a fraction 0..1, shown as a percentage
    kUnitHertz = 2,        // Hz, kHz from 1000 on
    kUnitMilliseconds = 3, // ms, s from 1000 on
    kUnitDecibels = 4,     // a gain factor, shown in dB
    kUnitBits = 5,
    kUnitCount = 6, // a whole number as the module rounds it
};

struct ParamDescriptor {
    const char* name;   // short upper-case label
    float defaultValue; // normalized
    int32_t log;        // 1: min * (max/min)^v, 0: min + (max-min) * v
    float min;
    float max;
    float randLo; // normalized range drawn from at chaos 1
    float randHi;
    ParamUnit unit;
    const char* title; // what the label stands for, in lower case ("feedback")
};

struct ModuleDescriptor {
    int32_t type;
    const char* key;      // "tapestop"
    const char* name;     // "TAPE STOP"
    const char* category; // "TIME"
    int32_t paramCount;   // 3..8
    ParamDescriptor params[kMaxModuleParams];
};

struct CharacterRow {
    int32_t id;
    const char* key;  // "rhythmic"
    const char* name; // "RHYTHMIC CHOP"
};

struct CharacterProfile {
    bool isDrift;
    float weights[kCategoryCount];
    int32_t minSlots;
    int32_t maxSlots;
    float chaosLow;
    float chaosHigh;
    int32_t leadCategory; // -1 for none
    bool excluded[kCategoryCount];
};

// The seventeen rows in type order 1..17.
const std::array<ModuleDescriptor, kModuleCount>& moduleCatalogue();
const std::array<CharacterRow, kCharacterCount>& characterRows();

const ModuleDescriptor* findModule(int32_t type); // nullptr when there is no row
const char* moduleName(int32_t type);             // "---" without a row
ModuleCategory moduleCategory(int32_t type);      // MOD without a row
const char* categoryName(int32_t category);       // "?" outside 0..5
ParamDescriptor paramDescriptor(int32_t type, int32_t index);
int32_t clampModuleType(int32_t value); // value when 1..17, else 0
float toPlain(const ParamDescriptor& d, float v);
// Value index of a slot's values as the plain value of that parameter of the type.
inline float plainValue(int32_t type, int32_t index, const float* values) {
    return toPlain(paramDescriptor(type, index), values[index]);
}

const char* characterKey(int32_t id);  // "rhythmic" without a row
const char* characterName(int32_t id); // "RHYTHMIC CHOP" without a row
// Keys first, then display names; ASCII case-insensitive, whole text.
std::optional<int32_t> parseCharacter(const char* text);
CharacterProfile characterProfile(int32_t id);

} // namespace tovik
