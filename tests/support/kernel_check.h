// The kernel-check harness shared by every kernel test:
//  - PageEndBuffer places its elements so that the last one ends at a page whose successor is
//    inaccessible: a read or write past the end faults at once;
//  - Canvas surrounds a 2-D region with a canary border: writes outside the region are detected;
//  - GuardedLine is the packed 1-D form of the same, with a start off alignment;
//  - first_difference, first_mismatch, same_region and same_values report the first element
//    where a kernel's output differs from the reference's.
#ifndef WDN_TESTS_SUPPORT_KERNEL_CHECK_H
#define WDN_TESTS_SUPPORT_KERNEL_CHECK_H

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace wdn_test {

template <typename T>
class PageEndBuffer {
public:
    // count elements ending exactly at the guard page; misalign_bytes shifts the start down
    // (so the data ends misalign_bytes before the guard) to test unaligned pointers.
    explicit PageEndBuffer(size_t count, size_t misalign_bytes = 0) : count_(count) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t bytes = count * sizeof(T) + misalign_bytes;
        size_t data_pages = (bytes + page_ - 1) / page_ + 1;
        map_bytes_ = (data_pages + 1) * page_;
        void* base = mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<uint8_t*>(base);
        if (mprotect(base_ + data_pages * page_, page_, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        data_ = reinterpret_cast<T*>(base_ + data_pages * page_ - misalign_bytes - count * sizeof(T));
    }
    ~PageEndBuffer() { munmap(base_, map_bytes_); }
    PageEndBuffer(const PageEndBuffer&) = delete;
    PageEndBuffer& operator=(const PageEndBuffer&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return count_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

private:
    size_t count_;
    size_t page_ = 0;
    size_t map_bytes_ = 0;
    uint8_t* base_ = nullptr;
    T* data_ = nullptr;
};

// A width x height region with row stride `stride` (>= width), inside a border of `border`
// elements on every side, all filled with a canary byte pattern.
template <typename T>
class Canvas {
public:
    Canvas(size_t width, size_t height, size_t stride, size_t border = 32, uint8_t canary = 0x99)
        : width_(width), height_(height), stride_(stride), border_(border), canary_(canary) {
        full_stride_ = stride + 2 * border;
        storage_.assign((height + 2 * border) * full_stride_ + 1, T{});
        std::memset(storage_.data(), canary, storage_.size() * sizeof(T));
    }
    T* data() { return storage_.data() + border_ * full_stride_ + border_; }
    // Row stride of the region, in elements, as the kernel sees it.
    size_t stride() const { return full_stride_; }
    T* row(size_t y) { return data() + y * full_stride_; }
    // Fills the region (not the padding beyond width up to stride) from a generator.
    template <typename F>
    void fill(F&& f) {
        for (size_t y = 0; y < height_; y++)
            for (size_t x = 0; x < width_; x++) row(y)[x] = f(x, y);
    }
    // True when every element outside the width x height region still holds the canary.
    bool border_intact() const {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(storage_.data());
        for (size_t i = 0; i < storage_.size(); i++) {
            size_t idx = i;
            size_t y = idx / full_stride_;
            size_t x = idx % full_stride_;
            bool inside = y >= border_ && y < border_ + height_ && x >= border_ && x < border_ + width_;
            if (inside) continue;
            for (size_t b = 0; b < sizeof(T); b++)
                if (bytes[i * sizeof(T) + b] != canary_) return false;
        }
        return true;
    }

private:
    size_t width_, height_, stride_, border_, full_stride_;
    uint8_t canary_;
    std::vector<T> storage_;
};

// A packed buffer of n values between two canary guards; `offset` extra leading values shift the
// start off alignment.
template <typename T>
class GuardedLine {
public:
    explicit GuardedLine(size_t n, size_t offset = 0, uint8_t canary = 0x99)
        : n_(n), lead_(kGuard + offset), canary_(canary), storage_(lead_ + n + kGuard) {
        std::memset(storage_.data(), canary, storage_.size() * sizeof(T));
    }
    T* data() { return storage_.data() + lead_; }
    T& operator[](size_t i) { return data()[i]; }
    // The n values, as a vector to compare.
    std::vector<T> region() const { return {storage_.begin() + lead_, storage_.begin() + lead_ + n_}; }
    bool guards_intact() const {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(storage_.data());
        for (size_t i = 0; i < storage_.size() * sizeof(T); i++) {
            const size_t e = i / sizeof(T);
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

// Index of the first difference of two equally long arrays, or -1.
template <typename A, typename B>
long first_difference(const A* a, const B* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (static_cast<long>(a[i]) != static_cast<long>(b[i])) return static_cast<long>(i);
    return -1;
}

// "(x, y)" of the first element where two width-strided arrays of n elements differ, with both
// values; empty when they are equal.
template <typename A, typename B>
std::string first_mismatch(const A* got, const B* want, size_t n, size_t width) {
    const long i = first_difference(got, want, n);
    if (i < 0) return "";
    return "first mismatch at (x " + std::to_string(static_cast<size_t>(i) % width) + ", y " +
           std::to_string(static_cast<size_t>(i) / width) + "): got " + std::to_string(static_cast<long>(got[i])) +
           ", want " + std::to_string(static_cast<long>(want[i]));
}

// A width x height region of got (row stride got_stride) against want (want_stride).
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

// Two arrays of values, sizes first.
template <typename T>
::testing::AssertionResult same_values(const std::vector<T>& got, const std::vector<T>& want) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes " << got.size() << " != " << want.size();
    const long i = first_difference(got.data(), want.data(), got.size());
    if (i >= 0)
        return ::testing::AssertionFailure() << "first mismatch at element " << i << ": got " << +got[i] << ", want "
                                             << +want[i];
    return ::testing::AssertionSuccess();
}

}  // namespace wdn_test

#endif
