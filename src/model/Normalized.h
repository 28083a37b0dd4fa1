#pragma once
// Values limited to [0, 1], the range of every normalized value: host parameters, slot values,
// chaos, mix. Two ways, which differ only for what is infinite in single precision.

#include <cmath>

namespace tovik {

// Narrowed to float and clamped to [0, 1]; NaN gives 0, an infinity its end of the range.
inline float clampNormalized(double value) {
    const float v = static_cast<float>(value);
    if (!(v == v)) return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Narrowed to float and clamped to [0, 1]; anything not finite (after narrowing) gives 0. For
// values that must have been normalized already, where an infinity is as broken as a NaN.
inline float normalizedOrZero(double value) {
    const float v = static_cast<float>(value);
    if (!std::isfinite(v) || v < 0.0f) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace tovik
