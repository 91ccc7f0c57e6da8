// The hooks on the wrapped calls: each forwards to the real call unless the armed test asked for
// a failure.
#include "tests/manager/call_wraps.h"

#include <pthread.h>
#include <cstdlib>
#include <utility>

#include "manager/chroma_threads.h"
#include "tests/support/call_wrap.h"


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

namespace {

using wdn_test::armed;
using wdn_test::state;
namespace wrap = wdn_test::wrap;

void* hook_malloc(size_t size) {
    if (armed && ++state.mallocCalls == state.failMallocAt) return nullptr;
    return wrap::real_malloc(size);
}

int hook_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*fn)(void*), void* arg) {
    if (armed) {
        if (fn == chroma_separate_thread && state.failSeparateThread) return 11;
        if (fn == chroma_join_thread && ++wdn_test::joinCreates == state.failJoinThread) return 11;
    }
    return wrap::real_pthread_create(t, a, fn, arg);
}

int hook_add(WorkPartition* wp, SegmentWorkItem* item) {
    if (armed) {
        wdn_test::QueuedItem q{*item, wp->queueSize, {}, {}};
        const uint32_t v = item->inputHeight - item->ownRows;
        const size_t w = item->inputWidth;
        const size_t above = item->position == 0 ? 0 : item->position == 1 ? v * w : (w >> 1) * v;
        const size_t below = item->position == 0 ? v * w : item->position == 1 ? 0 : (w >> 1) * v;
        q.top.assign(item->topOverlap, item->topOverlap + above);
        q.bottom.assign(item->bottomOverlap, item->bottomOverlap + below);
        state.queued.push_back(std::move(q));
        if (static_cast<int>(state.queued.size()) == state.failAddAt) return 0;
    }
    return wrap::real_dynamic_work_partition_add(wp, item);
}

int hook_execute(WorkPartition* wp) {
    if (armed) {
        state.executeCalls++;
        if (state.execute == wdn_test::ExecuteMode::Fail) return 0;
        if (state.execute == wdn_test::ExecuteMode::SkipSucceed) return 1;
    }
    return wrap::real_dynamic_work_partition_execute(wp);
}

int hook_deinit(WorkPartition* wp) {
    if (armed) state.deinitCalls++;
    return wrap::real_dynamic_work_partition_deinit(wp);
}

// Installed for the whole run; the armed flag decides.
struct Install {
    Install() {
        wrap::on_malloc(&hook_malloc);
        wrap::on_pthread_create(&hook_pthread_create);
        wrap::on_dynamic_work_partition_add(&hook_add);
        wrap::on_dynamic_work_partition_execute(&hook_execute);
        wrap::on_dynamic_work_partition_deinit(&hook_deinit);
    }
};
const Install install;

}  // namespace
