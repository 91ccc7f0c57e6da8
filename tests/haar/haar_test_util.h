// Helpers shared by the Haar kernel tests.
#ifndef WDN_TESTS_HAAR_HAAR_TEST_UTIL_H
#define WDN_TESTS_HAAR_HAAR_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/kernel_check.h"
#include "transform/haar_kernels.h"

namespace wdn_test {

struct NamedDsp {
    const char* name;
    const HaarKernels* dsp;
};

// Both implementations; on a build without NEON the second is the reference again.
inline std::vector<NamedDsp> both_dsps() { return {{"scalar", haar_kernels_c()}, {"vector", haar_kernels_neon()}}; }

// An output of n elements in a pre-filled region with a canary border. The kernel's pointer is
// 16-byte aligned plus misalign_bytes, at least kPad elements into the region; the region is
// pre-filled with `fill`, and everything outside the n elements must still hold the fill (inside
// the region) or the canary (its border) after the call. The kernels take no stride, so the
// region is one long row of the canvas.
template <typename T>
class Output {
public:
    static constexpr size_t kPad = 16;
    Output(size_t n, size_t misalign_bytes, T fill)
        : n_(n), fill_(fill), region_(n + 3 * kPad), canvas_(region_, 1, region_, /*border=*/1) {
        canvas_.fill([fill](size_t, size_t) { return fill; });
        size_t base = kPad;
        while (reinterpret_cast<uintptr_t>(canvas_.data() + base) % 16 != 0) base++;
        offset_ = base + misalign_bytes / sizeof(T);
    }
    T* data() { return canvas_.data() + offset_; }
    size_t size() const { return n_; }
    // Empty when nothing outside the n elements was written; otherwise what was.
    std::string untouched_outside() {
        if (!canvas_.border_intact()) return "canary border overwritten";
        const T* region = canvas_.data();
        for (size_t i = 0; i < region_; i++) {
            if (i >= offset_ && i < offset_ + n_) continue;
            if (region[i] != fill_)
                return "element " + std::to_string(static_cast<long>(i) - static_cast<long>(offset_)) + " written";
        }
        return "";
    }

private:
    size_t n_;
    T fill_;
    size_t region_;
    wdn_test::Canvas<T> canvas_;
    size_t offset_ = 0;
};

}  // namespace wdn_test

#endif
