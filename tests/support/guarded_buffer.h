// Buffers that catch out-of-bounds access in kernel tests:
//  - PageEndBuffer places its elements so that the last one ends at a page whose successor is
//    inaccessible: a read or write past the end faults at once;
//  - Canvas surrounds a 2-D region with a canary border: writes outside the region are detected.
#ifndef WDN_TESTS_GUARDED_BUFFER_H
#define WDN_TESTS_GUARDED_BUFFER_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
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

}  // namespace wdn_test

#endif
