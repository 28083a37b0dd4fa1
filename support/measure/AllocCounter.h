#pragma once
// Counts global heap allocations made by the current thread while a scope is active.
// Link AllocCounter.cpp into the test binary that uses it (it replaces operator new).

#include <cstddef>

namespace tovik::test {

// Allocations made by this thread since the program started.
std::size_t threadAllocationCount();

class AllocationScope {
  public:
    AllocationScope() : start_(threadAllocationCount()) {}
    std::size_t count() const { return threadAllocationCount() - start_; }

  private:
    std::size_t start_;
};

} // namespace tovik::test
