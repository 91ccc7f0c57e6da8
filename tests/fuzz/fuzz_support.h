// Shared pieces of the fuzz targets: reading fields from the fuzzer's bytes, buffers whose
// outside is watched, and a failure report that stops the run.
#ifndef WDN_TESTS_FUZZ_FUZZ_SUPPORT_H
#define WDN_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wdn_test {

// Prints the finding and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// A value of any 32 bits, or (more often) a small one, so that both the edges of the field and the
// sizes a request is made of are reached.
inline uint32_t field(FuzzedDataProvider& in, uint32_t small_max) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: return in.ConsumeIntegral<uint32_t>();
        case 1: return 0xFFFFFFFFu - in.ConsumeIntegralInRange<uint32_t>(0, 16);
        default: return in.ConsumeIntegralInRange<uint32_t>(0, small_max);
    }
}

// An output buffer of n values with `pad` canary values on each side; the kernel gets data().
template <typename T>
struct Guarded {
    static constexpr size_t pad = 16;
    std::vector<T> all;
    size_t n;
    Guarded(size_t count, T canary) : all(count + 2 * pad, canary), n(count) {}
    T* data() { return all.data() + pad; }
    bool pads_intact(T canary) const {
        for (size_t i = 0; i < pad; i++)
            if (all[i] != canary || all[pad + n + i] != canary) return false;
        return true;
    }
};

// Index of the first differing value, or -1.
template <typename T>
long first_difference(const T* a, const T* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

}  // namespace wdn_test

#endif
