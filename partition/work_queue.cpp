// The work partition's bounded queue of item pointers: init, add, read and reset.
#include <cstdint>

#include "partition/worker.h"
#include "platform/android_log.h"
#include "wdn.h"

namespace {

// Entries written since the last init, as a signed count of pointer slots.
long written_entries(const WorkPartition* workparam) {
    return static_cast<long>(workparam->pwritePos - workparam->ptopofQueue);
}

}  // namespace

extern "C" int dynamic_work_partition_init(WorkPartition* workparam) {
    if (workparam == nullptr) {
        WDN_LOG(WDN_TAG_PARTITION, "Work parameter cannot be NULL \n");
        return 0;
    }
    // queueSize - 1 taken as unsigned: 0 wraps round and fails together with everything above 30.
    if (workparam->queueSize - 1u > MAX_QUEUE_ITEMS - 1u) {
        WDN_LOG(WDN_TAG_PARTITION, "Work parameter queue size should be >0 and < %d \n", MAX_QUEUE_ITEMS);
        return 0;
    }
    if (workparam->ptopofQueue == nullptr) {
        WDN_LOG(WDN_TAG_PARTITION, "Work parameter queue cannot be NULL \n");
        return 0;
    }
    workparam->preadPos = workparam->ptopofQueue;
    workparam->pwritePos = workparam->ptopofQueue;
    workparam->actualSize = 0;
    return 1;
}

extern "C" int dynamic_work_partition_add(WorkPartition* workparam, SegmentWorkItem* item) {
    // The caller's array holds queueSize entries; 30 stays the outer limit for any size.
    long limit = MAX_QUEUE_ITEMS;
    if (workparam->queueSize < static_cast<uint32_t>(limit)) limit = static_cast<long>(workparam->queueSize);
    const long written = written_entries(workparam);
    if (written >= limit) {
        WDN_LOG(WDN_TAG_PARTITION, "Number of Writes %d exceeded max size %d \n", static_cast<int>(written),
                static_cast<int>(limit));
        return 0;
    }
    *workparam->pwritePos = item;
    workparam->pwritePos++;
    workparam->actualSize++;
    return 1;
}

SegmentWorkItem* queue_read(WorkPartition* workparam) {
    if (workparam->actualSize == 0) {
        WDN_LOG(WDN_TAG_PARTITION, "Queue actual size is 0 \n");
        return nullptr;
    }
    if (reinterpret_cast<uintptr_t>(workparam->preadPos) < reinterpret_cast<uintptr_t>(workparam->pwritePos)) {
        SegmentWorkItem* item = *workparam->preadPos;
        workparam->preadPos++;
        return item;
    }
    // The positions are printed as integers; on a 64-bit host only their low halves.
    WDN_LOG(WDN_TAG_PARTITION, "Read %d exceeded write %d \n",
            static_cast<int>(reinterpret_cast<uintptr_t>(workparam->preadPos)),
            static_cast<int>(reinterpret_cast<uintptr_t>(workparam->pwritePos)));
    return nullptr;
}

void work_queue_reset(WorkPartition* workparam) {
    workparam->actualSize = 0;
    workparam->preadPos = workparam->ptopofQueue;
    workparam->pwritePos = workparam->ptopofQueue;
}
