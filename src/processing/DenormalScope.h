#pragma once
// Flush-to-zero and denormals-are-zero for the length of a block: decaying tails would otherwise
// cost many times the work of the signal. The caller's mode comes back on exit.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TOVIK_HAVE_MXCSR 1
#endif

namespace tovik {

class DenormalScope {
  public:
#ifdef TOVIK_HAVE_MXCSR
    // Hosts often run with the mode already set; writing the register is then skipped, since
    // each write costs more than the check.
    DenormalScope() : saved(_mm_getcsr()), change((saved & 0x8040u) != 0x8040u) {
        if (change) _mm_setcsr(saved | 0x8040u);
    }
    ~DenormalScope() {
        if (change) _mm_setcsr(saved);
    }
    DenormalScope(const DenormalScope&) = delete;
    DenormalScope& operator=(const DenormalScope&) = delete;

  private:
    unsigned int saved;
    bool change;
#endif
};

} // namespace tovik
