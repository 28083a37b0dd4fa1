#pragma once
// A fingerprint of many generated chains, one line per case, built the same way by the test binary and
// by the dump programs compiled at other optimisation levels.

#include <string>

namespace tovik::test {

std::string chainDump();

} // namespace tovik::test
