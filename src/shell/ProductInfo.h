#pragma once
// What the factory tells hosts about the module and its two classes.

#include "tovik/Version.h"

namespace tovik {

inline constexpr const char* kProductName = "Tovik Dicewright";
inline constexpr const char* kControllerNameSuffix = " Controller";
inline constexpr const char* kVendor = "zelvorin";
inline constexpr const char* kVendorUrl = "https://zelvorin.example/dicewright";
inline constexpr const char* kVendorEmail = "dicewright@zelvorin.example";
inline constexpr const char* kVersion = TOVIK_VERSION;
inline constexpr const char* kSdkVersion = "VST 3.7.0";
inline constexpr const char* kSubCategories = "Fx|Modulation|Fx|Delay|Fx|Distortion|Fx|Reverb";

} // namespace tovik
