// The malloc/free hooks behind AllocFault, installed while one is alive. Tests run one at a time
// on one thread.
#include "tests/pipeline/alloc_fault.h"

#include <cstddef>

#include "tests/support/call_wrap.h"

namespace {
// A block handed out when the table is full is still valid but not tracked, so live_blocks()
// counts at most 64.
constexpr int kMaxTracked = 64;
int fail_at = 0;
int call_count = 0;
void* tracked[kMaxTracked];
int tracked_count = 0;

void* failing_malloc(size_t size) {
    call_count++;
    // The count is at least 1 by now, so a fail_at of 0 never matches.
    if (call_count == fail_at) return nullptr;
    void* p = wdn_test::wrap::real_malloc(size);
    if (p != nullptr && tracked_count < kMaxTracked) tracked[tracked_count++] = p;
    return p;
}

void tracking_free(void* p) {
    for (int i = 0; i < tracked_count; i++) {
        if (tracked[i] == p) {
            // The last entry fills the gap, as order does not matter. Pointers not in the table,
            // such as blocks from before the scope, are just freed.
            tracked[i] = tracked[--tracked_count];
            break;
        }
    }
    wdn_test::wrap::real_free(p);
}
}  // namespace

namespace wdn_test {

AllocFault::AllocFault(int n) {
    fail_at = n;
    call_count = 0;
    tracked_count = 0;
    wrap::on_malloc(&failing_malloc);
    wrap::on_free(&tracking_free);
}

AllocFault::~AllocFault() {
    wrap::on_malloc(nullptr);
    wrap::on_free(nullptr);
}

int AllocFault::calls() const { return call_count; }

int AllocFault::live_blocks() const { return tracked_count; }

}  // namespace wdn_test
