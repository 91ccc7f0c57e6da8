// Helpers shared by the Haar kernel tests.
#ifndef WDN_TESTS_HAAR_TEST_UTIL_H
#define WDN_TESTS_HAAR_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guarded_buffer.h"
#include "transform/haar_dsp.h"

namespace haar_test {

struct NamedDsp {
    const char* name;
    const HaarDsp* dsp;
};

// Both implementations; on a build without NEON the second is the reference again.
inline std::vector<NamedDsp> both_dsps() { return {{"scalar", haar_dsp_c()}, {"vector", haar_dsp_neon()}}; }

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

// "(x, y)" of the first element where two width-strided arrays of n elements differ, with both
// values; empty when they are equal.
template <typename A, typename B>
std::string first_mismatch(const A* got, const B* want, size_t n, size_t width) {
    for (size_t i = 0; i < n; i++) {
        if (static_cast<long>(got[i]) != static_cast<long>(want[i])) {
            return "first mismatch at (x " + std::to_string(i % width) + ", y " + std::to_string(i / width) +
                   "): got " + std::to_string(static_cast<long>(got[i])) + ", want " +
                   std::to_string(static_cast<long>(want[i]));
        }
    }
    return "";
}

}  // namespace haar_test

#endif
