#pragma once
// Counts heap allocations and lock calls made by the calling thread, seen at the C library's
// entry points so that calls from inside the bundle (which carries its own C++ runtime) count
// too. Sanitizer runtimes own malloc and the pthread functions themselves; in those builds the
// probe is off and reports so.

#include <cstddef>
#include <string>

namespace tovik::soak {

struct ThreadCalls {
    std::size_t allocations = 0;
    std::size_t locks = 0;
};

bool probeAvailable();
// Calls made by this thread so far.
ThreadCalls threadCalls();

// Hosts load bundles with RTLD_DEEPBIND, which binds the bundle's malloc and pthread calls
// straight to the C library, past the probe. Loading the library first without it makes the
// later host-style load find it mapped with its calls bound here. No-op without the probe.
void preloadForProbe(const std::string& bundleLibrary);

} // namespace tovik::soak
