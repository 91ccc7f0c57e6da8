// A way to run a partition's items on the calling thread instead of the worker threads, for tests
// that need to know the order the items run in (the product never switches it on).
#ifndef WDN_PARTITION_INLINE_RUN_H
#define WDN_PARTITION_INLINE_RUN_H

#include "wdn.h"

enum WorkInlineMode {
    WORK_INLINE_OFF = 0,      // dynamic_work_partition_execute uses the worker threads
    WORK_INLINE_QUEUED = 1,   // it runs the items on the caller's thread in the order queued
    WORK_INLINE_REVERSED = 2, // the same, last queued first
};

// The mode every later dynamic_work_partition_execute follows, process-wide.
void work_partition_set_inline(WorkInlineMode mode);
WorkInlineMode work_partition_inline_mode();

// Runs every queued item of workparam on the calling thread in the given order (QUEUED or
// REVERSED) with the ARM segment function; an item that fails is run once more, as the scheduler
// re-runs it. Returns 1 when every item succeeded at its first run or its re-run, 0 otherwise.
// The queue is read to its end either way.
int work_partition_run_inline(WorkPartition* workparam, WorkInlineMode order);

#endif
