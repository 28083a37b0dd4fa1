#pragma once
// The two class ids of the plug-in. Hosts store them in projects, so they never change.
// Declared through the interface headers' macro so that their bytes follow the platform's
// order and their string form is the same on every platform.

#include "pluginterfaces/base/funknown.h"

namespace tovik {

inline constexpr Steinberg::TUID processorClassId =
    INLINE_UID(0x1B609BF1, 0x91F89E24, 0x06759609, 0xD4F16198);
inline constexpr Steinberg::TUID controllerClassId =
    INLINE_UID(0x0FC75243, 0x13D75D66, 0xB139A498, 0x52F86003);

} // namespace tovik
