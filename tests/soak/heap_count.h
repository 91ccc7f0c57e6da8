// Heap blocks and bytes the library holds (its malloc and free are wrapped in the soak binary),
// and the whole process's heap in use as its allocator reports it.
#ifndef WDN_TESTS_SOAK_HEAP_COUNT_H
#define WDN_TESTS_SOAK_HEAP_COUNT_H

#include <cstdint>

namespace wdn_test {

struct HeapUse {
    int64_t blocks;
    int64_t bytes;
};

HeapUse library_heap();

}  // namespace wdn_test

#endif
