/*
 * Keeps the last block tempo in one lock-free atomic. Non-finite or non-positive tempos are stored
 * as 0, and an unchanged value skips the store.
 */
#include "runtime/HostTempo.h"

#include <cmath>

namespace tovik {
namespace {

std::atomic<double> hostTempo{-1.0};
static_assert(std::atomic<double>::is_always_lock_free, "the audio thread must not take a lock");

} // namespace

void publishHostTempo(double tempo) {
    const double value = std::isfinite(tempo) && tempo > 0.0 ? tempo : 0.0;
    if (hostTempo.load(std::memory_order_relaxed) != value) hostTempo.store(value, std::memory_order_relaxed);
}

double lastHostTempo() {
    return hostTempo.load(std::memory_order_relaxed);
}

} // namespace tovik
