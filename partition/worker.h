// Internals of the work partition shared by the queue, the scheduler and the worker threads.
#ifndef WDN_PARTITION_WORKER_H
#define WDN_PARTITION_WORKER_H

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "denoise/workspace.h"
#include "wdn.h"

constexpr int WORKER_COUNT = 3;

enum WorkerKind : int32_t { WORKER_KIND_DSP = 0, WORKER_KIND_GPU = 1, WORKER_KIND_ARM = 2 };

enum WorkerCommand : int32_t { WORKER_CMD_NONE = 0, WORKER_CMD_RUN = 1, WORKER_CMD_WIND_DOWN = 2 };

enum WorkerState : int32_t {
    WORKER_STATE_RESET = 0,      // set for every worker at the start of an execution
    WORKER_STATE_READY = 1,      // no result pending
    WORKER_STATE_DONE = 2,       // item finished with 1, not yet collected
    WORKER_STATE_FAILED = 3,     // item finished otherwise, not yet collected
    WORKER_STATE_WOUND_DOWN = 4, // answered a wind-down command
};

// One worker thread's mailbox. command, state and the hand-out fields are guarded as the
// scheduler describes (dispatchLock for commands, completionLock for reports).
struct WorkerRecord {
    int32_t kind;
    int32_t command;
    int32_t state;
    pthread_cond_t wakeCond; // the thread waits here (with dispatchLock) for a command
    SegmentFn segmentFn;
    SegmentFn fallbackFn; // always the ARM function
    pthread_mutex_t* pdispatchLock;
    pthread_mutex_t* pcompletionLock;
    pthread_cond_t* pworkerEvent;
    SegmentWorkItem* pitem;
    // The working buffers of the items this worker runs, kept for the life of the process (grown
    // when a larger item comes). Only the worker's thread touches them while an execution runs;
    // the caller's thread releases them between calls (wdn_release_held_memory).
    wdn::Workspace workspace;
};

// Process-wide scheduler objects, statically initialised.
extern WorkerRecord workerRecords[WORKER_COUNT];
extern pthread_mutex_t dispatchLock;
extern pthread_mutex_t completionLock;
extern pthread_cond_t workerEvent;

// For each record, the process id in which its thread was created, or 0 when it has none (never
// created, creation failed, or the thread ended after a failing threading call). A record is
// served by a thread exactly when this equals getpid(): after a fork the child has none.
extern std::atomic<pid_t> workerThreadPid[WORKER_COUNT];

// How long the scheduler and the wind-down wait for a report before they look again whether the
// workers they wait for still have threads. A time-out is never an error.
namespace wdn {
constexpr long kWorkerPollMs = 500;
}  // namespace wdn

// Body of every worker thread; returns only when a threading call fails.
void worker_thread(WorkerRecord* record);

// Next queued item, or null (logged) when none is left; execution's caller thread only.
SegmentWorkItem* queue_read(WorkPartition* workparam);
// Empties the queue for a new cycle of adds; the queue array is not cleared.
void work_queue_reset(WorkPartition* workparam);

// Waits on cond for at most kWorkerPollMs: 0 when woken, ETIMEDOUT, or the error.
int worker_event_wait(pthread_cond_t* cond, pthread_mutex_t* mutex);

#endif
