// The wrappers: each forwards to the real call unless the armed test asked for a failure.
#include "tests/manager/call_wraps.h"

#include <pthread.h>
#include <cstdlib>
#include <utility>

#include "manager/chroma_threads.h"

extern "C" {
// The linker's --wrap option sends calls of malloc to __wrap_malloc and binds __real_malloc to the
// original; the other pairs work the same way.
void* __real_malloc(size_t size);
int __real_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*fn)(void*), void* arg);
int __real_dynamic_work_partition_add(WorkPartition* wp, SegmentWorkItem* item);
int __real_dynamic_work_partition_execute(WorkPartition* wp);
int __real_dynamic_work_partition_deinit(WorkPartition* wp);
}

namespace wdn_test {
namespace {
CallWraps state;
// Thread-local, so calls made on worker and chroma threads go straight through and can neither
// shift the counts nor touch the unlocked state.
thread_local bool armed = false;
int joinCreates = 0;
}  // namespace

CallWraps& wraps() { return state; }
void arm_wraps() {
    // Arming wipes earlier settings and records, so failures must be set after it; disarming keeps
    // the records for reading.
    state = CallWraps{};
    joinCreates = 0;
    armed = true;
}
void disarm_wraps() { armed = false; }

}  // namespace wdn_test

using wdn_test::armed;
using wdn_test::state;

extern "C" void* __wrap_malloc(size_t size) {
    // Counting starts at 1, so a failMallocAt of 0 never matches.
    if (armed && ++state.mallocCalls == state.failMallocAt) return nullptr;
    return __real_malloc(size);
}

extern "C" int __wrap_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*fn)(void*), void* arg) {
    if (armed) {
        if (fn == chroma_separate_thread && state.failSeparateThread) return 11;
        if (fn == chroma_join_thread && ++wdn_test::joinCreates == state.failJoinThread) return 11;
    }
    return __real_pthread_create(t, a, fn, arg);
}

extern "C" int __wrap_dynamic_work_partition_add(WorkPartition* wp, SegmentWorkItem* item) {
    if (armed) {
        wdn_test::QueuedItem q{*item, wp->queueSize, {}, {}};
        // v is the rows carried beyond the item's own: all below at position 0, all above at
        // position 1, half on each side otherwise. With w 4000 and v 32, a middle item has 2000 x
        // 32 = 64000 bytes per side, which is 16 rows.
        const uint32_t v = item->inputHeight - item->ownRows;
        const size_t w = item->inputWidth;
        const size_t above = item->position == 0 ? 0 : item->position == 1 ? v * w : (w >> 1) * v;
        const size_t below = item->position == 0 ? v * w : item->position == 1 ? 0 : (w >> 1) * v;
        q.top.assign(item->topOverlap, item->topOverlap + above);
        q.bottom.assign(item->bottomOverlap, item->bottomOverlap + below);
        state.queued.push_back(std::move(q));
        // The item is recorded before this check, so a refused add still shows in queued.
        if (static_cast<int>(state.queued.size()) == state.failAddAt) return 0;
    }
    return __real_dynamic_work_partition_add(wp, item);
}

extern "C" int __wrap_dynamic_work_partition_execute(WorkPartition* wp) {
    if (armed) {
        state.executeCalls++;
        if (state.execute == wdn_test::ExecuteMode::Fail) return 0;
        if (state.execute == wdn_test::ExecuteMode::SkipSucceed) return 1;
    }
    return __real_dynamic_work_partition_execute(wp);
}

extern "C" int __wrap_dynamic_work_partition_deinit(WorkPartition* wp) {
    if (armed) state.deinitCalls++;
    return __real_dynamic_work_partition_deinit(wp);
}
