// The process-wide kernel choice. Read on every table lookup, so it is a relaxed atomic.
#include "common/cpu_select.h"

#include <atomic>

namespace {
std::atomic<int> force_scalar{0};
}

extern "C" void wdn_cpu_force_scalar(int force) { force_scalar.store(force ? 1 : 0, std::memory_order_relaxed); }

extern "C" int wdn_cpu_use_vector(void) {
#if defined(WDN_HAVE_NEON)
    return force_scalar.load(std::memory_order_relaxed) ? 0 : 1;
#else
    return 0;
#endif
}
