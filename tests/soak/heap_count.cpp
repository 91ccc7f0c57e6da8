// The library's own heap use, counted at the link-time wrappers of malloc and free: blocks and
// bytes (as the allocator reports their usable size) in use right now.
#include "tests/soak/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

#include "tests/support/call_wrap.h"

namespace {
std::atomic<int64_t> liveBlocks{0};
std::atomic<int64_t> liveBytes{0};

void* counted_malloc(size_t size) {
    void* p = wdn_test::wrap::real_malloc(size);
    if (p) {
        liveBlocks++;
        liveBytes += static_cast<int64_t>(malloc_usable_size(p));
    }
    return p;
}

void counted_free(void* p) {
    if (p) {
        liveBlocks--;
        liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
    }
    wdn_test::wrap::real_free(p);
}

// Counting starts before any other static initialisation of the binary, as the calls do.
struct Install {
    Install() {
        wdn_test::wrap::on_malloc(&counted_malloc);
        wdn_test::wrap::on_free(&counted_free);
    }
};
__attribute__((init_priority(101))) const Install install;
}  // namespace

namespace wdn_test {
HeapUse library_heap() { return HeapUse{liveBlocks.load(), liveBytes.load()}; }
}  // namespace wdn_test
