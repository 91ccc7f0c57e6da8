// The malloc/free wrappers behind AllocFault. Tests run one at a time on one thread.
#include "tests/pipeline/alloc_fault.h"

#include <cstddef>

// The linker's wrap option binds the __real_ names to the library's own functions; calling malloc
// inside the wrapper would re-enter it.
extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* p);

namespace {
// A fixed array, so that remembering a block allocates nothing itself.
constexpr int kMaxTracked = 64;
bool armed = false;
int fail_at = 0;
int call_count = 0;
void* tracked[kMaxTracked];
int tracked_count = 0;
}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
    if (!armed) return __real_malloc(size);
    call_count++;
    // Counting starts at 1, so a fail_at of 0 matches no call.
    if (call_count == fail_at) return nullptr;
    void* p = __real_malloc(size);
    if (p != nullptr && tracked_count < kMaxTracked) tracked[tracked_count++] = p;
    return p;
}

extern "C" void __wrap_free(void* p) {
    if (armed) {
        for (int i = 0; i < tracked_count; i++) {
            if (tracked[i] == p) {
                // The last entry fills the gap, as order does not matter.
                tracked[i] = tracked[--tracked_count];
                break;
            }
        }
    }
    __real_free(p);
}

namespace wdn_test {

AllocFault::AllocFault(int n) {
    fail_at = n;
    call_count = 0;
    tracked_count = 0;
    armed = true;
}

AllocFault::~AllocFault() { armed = false; }

int AllocFault::calls() const { return call_count; }

int AllocFault::live_blocks() const { return tracked_count; }

}  // namespace wdn_test
