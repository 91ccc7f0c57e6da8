// Region comparison for kernel tests: reports the first differing coordinate.
#ifndef WDN_TESTS_DENOISE_KERNELS_COMPARE_H
#define WDN_TESTS_DENOISE_KERNELS_COMPARE_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wdn_test {

// Compares two buffers cell by cell, each with its own row stride counted in elements, and holds
// kernel output between canary guards so that stray writes show. The scan goes row by row and
// stops at the first difference; the unary plus prints uint8_t cells as numbers, not characters. A
// test lets a kernel write through data(), compares the result, then asks guards_intact().
template <typename T>
::testing::AssertionResult same_region(const T* got, size_t got_stride, const T* want, size_t want_stride,
                                       size_t width, size_t height) {
    for (size_t y = 0; y < height; y++)
        for (size_t x = 0; x < width; x++)
            if (got[y * got_stride + x] != want[y * want_stride + x])
                return ::testing::AssertionFailure()
                       << "first mismatch at x=" << x << " y=" << y << ": got " << +got[y * got_stride + x]
                       << ", want " << +want[y * want_stride + x];
    return ::testing::AssertionSuccess();
}

// A packed buffer of n values between two canary guards; `offset` extra leading values shift the
// start off alignment.
template <typename T>
class GuardedLine {
public:
    explicit GuardedLine(size_t n, size_t offset = 0, uint8_t canary = 0x99)
        : n_(n), lead_(kGuard + offset), canary_(canary), storage_(lead_ + n + kGuard) {
        // Fills bytes, payload included, so an int16_t cell starts as 0x9999 until the caller sets
        // it.
        std::memset(storage_.data(), canary, storage_.size() * sizeof(T));
    }
    T* data() { return storage_.data() + lead_; }
    T& operator[](size_t i) { return data()[i]; }
    bool guards_intact() const {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(storage_.data());
        for (size_t i = 0; i < storage_.size() * sizeof(T); i++) {
            const size_t e = i / sizeof(T);
            // Skips the payload: with offset 1 and n 4, elements 65 to 68 may hold anything.
            if (e >= lead_ && e < lead_ + n_) continue;
            if (bytes[i] != canary_) return false;
        }
        return true;
    }

private:
    static constexpr size_t kGuard = 64;
    size_t n_, lead_;
    uint8_t canary_;
    std::vector<T> storage_;
};

}  // namespace wdn_test

#endif
