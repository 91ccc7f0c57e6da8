// The library's own heap use, counted at the link-time wrappers of malloc and free: blocks and
// bytes (as the allocator reports their usable size) in use right now.
#include "tests/soak/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* p);

// Exported: the shared libraries this binary loads resolve the wrapped names too.
#define WDN_WRAP __attribute__((visibility("default")))

namespace {
std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> liveBytes{0};
}  // namespace

extern "C" WDN_WRAP void* __wrap_malloc(size_t size) {
    void* p = __real_malloc(size);
    if (p) {
        liveBlocks++;
        liveBytes += static_cast<int64_t>(malloc_usable_size(p));
    }
    return p;
}

extern "C" WDN_WRAP void __wrap_free(void* p) {
    if (p) {
        liveBlocks--;
        liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    }
    __real_free(p);
}

namespace soak {
HeapUse library_heap() { return HeapUse{liveBlocks.load(), liveBytes.load()}; }
}  // namespace soak
