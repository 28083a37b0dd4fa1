#pragma once
// How the sound's settings travel as host parameters: which id carries what, and how a seed, a
// character, a lock mask, a mute or a module type becomes a normalized value and back. Every
// layer that speaks to a host or to the parameter cache goes through here.
//
// Some conversions exist twice, once in single and once in double precision: the processor
// works on the host's values narrowed to float, the controller on the doubles it caches, and
// the two can round differently near a step's midpoint. Each side keeps its own arithmetic so
// that what it decides stays as it always was; the "Float" functions are the processor's. The
// double ones refuse a float argument at compile time, so a call cannot slip into the other
// precision by promotion.

#include "model/Catalogue.h"
#include "model/Chain.h"
#include "model/Normalized.h"
#include "model/Parameters.h"

#include <cmath>
#include <cstdint>

namespace tovik {

// ---- Ids ----

inline constexpr int kSlotFieldsPerSlot = 6;   // the type, then P1..P5
inline constexpr int kSlotExtraValues = 3;     // P6..P8, in the block added after the mutes
inline constexpr int kSlotFirstExtraValue = 5; // the value index of P6

inline constexpr int32_t slotTypeParamId(int slot) {
    return kParamFirstSlotField + kSlotFieldsPerSlot * slot;
}
// index: 0..7, the slot's values in catalogue order.
inline constexpr int32_t slotValueParamId(int slot, int index) {
    return index < kSlotFirstExtraValue
               ? slotTypeParamId(slot) + 1 + index
               : kParamFirstExtraValue + kSlotExtraValues * slot + (index - kSlotFirstExtraValue);
}

// Which slot field a host id addresses; false for ids that are no slot field. index is -1 for
// the type, else the value index 0..7.
inline constexpr bool slotFieldForParamId(int32_t id, int& slot, int& index) {
    if (id >= kParamFirstSlotField && id <= kParamLastSlotField) {
        const int offset = id - kParamFirstSlotField;
        slot = offset / kSlotFieldsPerSlot;
        index = offset % kSlotFieldsPerSlot - 1;
        return true;
    }
    if (id >= kParamFirstExtraValue && id <= kParamLastExtraValue) {
        const int offset = id - kParamFirstExtraValue;
        slot = offset / kSlotExtraValues;
        index = kSlotFirstExtraValue + offset % kSlotExtraValues;
        return true;
    }
    return false;
}

inline constexpr bool isSlotFieldParamId(int32_t id) {
    int slot = 0;
    int index = 0;
    return slotFieldForParamId(id, slot, index);
}

inline constexpr int32_t muteParamId(int slot) {
    return kParamFirstMute + slot;
}
// The slot a mute id switches, or -1 for any other id.
inline constexpr int muteSlotOfParamId(int32_t id) {
    return id >= kParamFirstMute && id < kParamFirstMute + kMaxSlots ? id - kParamFirstMute : -1;
}
inline constexpr bool isMuteParamId(int32_t id) {
    return muteSlotOfParamId(id) >= 0;
}

inline constexpr bool isProgramParamId(int32_t id) {
    return id == kParamProgram;
}

// The ids the processor keeps a last value of, to tell a host's repeat from a change.
inline constexpr int kTrackedParamCount = kParamCharacter + 1;

// ---- Switches ----

inline constexpr bool switchIsOn(double value) {
    return value >= 0.5;
}
inline constexpr double switchValue(bool on) {
    return on ? 1.0 : 0.0;
}

// The mute parameters of a mask of muted slots (bit k: slot k) and back.
inline constexpr double muteValue(uint32_t mask, int slot) {
    return switchValue(((mask >> slot) & 1u) != 0);
}

// ---- Seed ----
// A 32-bit seed travels as two values, its high and its low 16 bits, each over 0..65535.

inline constexpr double kSeedHalfSteps = 65535.0;

inline double seedHighValue(uint32_t seed) {
    return static_cast<double>(seed >> 16) / kSeedHalfSteps;
}
inline double seedLowValue(uint32_t seed) {
    return static_cast<double>(seed & 0xFFFFu) / kSeedHalfSteps;
}

// The nearest 16-bit half; the value is limited to [0, 1] first, NaN giving 0.
inline uint32_t seedHalfFromValue(double value) {
    const double v = value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
    return static_cast<uint32_t>(v * kSeedHalfSteps + 0.5);
}
template <typename T> uint32_t seedHalfFromValue(T) = delete;

inline uint32_t seedFromValues(double high, double low) {
    return seedHalfFromValue(high) << 16 | (seedHalfFromValue(low) & 0xFFFFu);
}
template <typename T, typename U> uint32_t seedFromValues(T, U) = delete;

// The half a host is shown as text, worked out in single precision from a value in [0, 1].
inline uint32_t seedHalfFromValueFloat(float value) {
    return static_cast<uint32_t>(value * 65535.0f + 0.5f) & 0xFFFFu;
}

// ---- Character ----

inline constexpr int32_t kCharacterSteps = kCharacterCount - 1;

inline constexpr int32_t clampCharacter(int32_t character) {
    return character < 0 ? 0 : (character > kCharacterSteps ? kCharacterSteps : character);
}

inline constexpr double characterValue(int32_t character) {
    return character * 0.25;
}

// The nearest character; the value is limited to [0, 1] first, NaN giving 0.
inline int32_t characterFromValue(double value) {
    const double c = value > 0.0 ? value : 0.0;
    return clampCharacter(static_cast<int32_t>(std::fmin(c, 1.0) * 4.0 + 0.5));
}
template <typename T> int32_t characterFromValue(T) = delete;

// Single precision, for a value in [0, 1].
inline int32_t characterFromValueFloat(float value) {
    return clampCharacter(static_cast<int32_t>(std::trunc(value * 4.0f + 0.5f)));
}

// ---- Locked slots ----
// A mask of six bits (bit k: slot k) over 0..63.

inline constexpr uint32_t kAllSlotsMask = (1u << kMaxSlots) - 1u;

// Any integer: below 0 locks nothing, above 63 locks all six.
inline constexpr double lockMaskValue(int64_t mask) {
    return static_cast<double>(mask < 0 ? 0 : (mask > kAllSlotsMask ? kAllSlotsMask : mask)) / 63.0;
}

// The nearest mask; the value is limited to [0, 1] first, NaN giving 0.
inline uint32_t lockMaskFromValue(double value) {
    const double clamped = value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
    const auto mask = static_cast<uint32_t>(clamped * 63.0 + 0.5);
    return mask > kAllSlotsMask ? kAllSlotsMask : mask;
}
template <typename T> uint32_t lockMaskFromValue(T) = delete;

// Single precision, for a value in [0, 1].
inline int32_t lockMaskFromValueFloat(float value) {
    const auto mask = static_cast<int32_t>(std::trunc(value * 63.0f + 0.5f));
    return mask < 0 ? 0 : (mask > 63 ? 63 : mask);
}

// ---- Module type ----
// 0 (empty) and the types 1..17 over [0, 1].

inline constexpr double moduleTypeValue(int32_t type) {
    return type / static_cast<double>(kModuleCount);
}

// Single precision; types outside 1..17 give 0.
inline float moduleTypeValueFloat(int32_t type) {
    return static_cast<float>(clampModuleType(type)) / static_cast<float>(kModuleCount);
}

// The nearest type; NaN and values below 0 give 0, values above 1 the last type.
inline int32_t moduleTypeFromValue(double value) {
    const double scaled = value * kModuleCount + 0.5;
    if (!(scaled >= 0.0)) return 0; // NaN lands here too
    if (scaled >= kModuleCount) return kModuleCount;
    return clampModuleType(static_cast<int32_t>(scaled));
}
template <typename T> int32_t moduleTypeFromValue(T) = delete;

// Single precision, for a value in [0, 1].
inline int32_t moduleTypeFromValueFloat(float value) {
    const auto type = static_cast<int32_t>(value * 17.0f + 0.5f);
    return type < 0 ? 0 : (type > kModuleCount ? kModuleCount : type);
}

} // namespace tovik
