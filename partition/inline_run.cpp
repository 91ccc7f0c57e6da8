// Items run on the caller's thread in a known order: what the worker threads do with an item
// (run it with the ARM function, re-run it once when it fails), one item after the other.
#include "partition/inline_run.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "partition/worker.h"
#include "platform/android_log.h"

namespace {
std::atomic<int> inlineMode{WORK_INLINE_OFF};
}  // namespace

void work_partition_set_inline(WorkInlineMode mode) { inlineMode.store(mode, std::memory_order_relaxed); }

WorkInlineMode work_partition_inline_mode() {
    return static_cast<WorkInlineMode>(inlineMode.load(std::memory_order_relaxed));
}

int work_partition_run_inline(WorkPartition* workparam, WorkInlineMode order) {
    std::vector<SegmentWorkItem*> items;
    items.reserve(workparam->actualSize);
    while (workparam->preadPos < workparam->pwritePos) {
        SegmentWorkItem* item = queue_read(workparam);
        if (item == nullptr) return 0;
        items.push_back(item);
    }
    if (order == WORK_INLINE_REVERSED) std::reverse(items.begin(), items.end());
    int result = 1;
    for (SegmentWorkItem* item : items) {
        if (workparam->armSegmentFn(item) == 1) continue;
        if (workparam->armSegmentFn(item) == 1) continue;
        WDN_LOG(WDN_TAG_PARTITION, "Segment failed again on re-run, inline \n");
        result = 0;
    }
    return result;
}
