// The scheduler: runs a partition's queued items on the three persistent worker threads, one
// hand-out per report, re-running a failed item once with the ARM function; and the wind-down.
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include "partition/inline_run.h"
#include "partition/worker.h"
#include "platform/android_log.h"
#include "wdn.h"

namespace {

// The process id for which the last execution completed with all threads in place, and the one
// read by the running execution; both only for the log line of the hand-out.
pid_t threadsPid = 0;
pid_t currentPid = 0;

void* worker_thread_entry(void* arg) {
    worker_thread(static_cast<WorkerRecord*>(arg));
    return nullptr;
}

bool has_thread(int i, pid_t pid) { return workerThreadPid[i].load() == pid; }

// One execution's bookkeeping, touched only by the caller's thread.
struct Execution {
    WorkPartition* workparam;
    pid_t pid;
    uint32_t remaining;         // items not yet handed out
    int sent[WORKER_COUNT];     // items handed to each worker, re-runs not counted
    int received[WORKER_COUNT]; // DONE results collected
    int abandoned[WORKER_COUNT];// items whose re-run failed as well
    bool busy[WORKER_COUNT];    // given a RUN whose report is not collected yet
    bool rerun[WORKER_COUNT];   // the worker's current item is already its re-run
    bool drained;
    bool worker0Dsp;            // worker 0 runs the DSP function as far as the scheduler knows
    bool holdDispatch;
    bool holdCompletion;
    int result;
};

void release_held(Execution& ex) {
    if (ex.holdCompletion) pthread_mutex_unlock(&completionLock);
    if (ex.holdDispatch) pthread_mutex_unlock(&dispatchLock);
    ex.holdCompletion = ex.holdDispatch = false;
}

bool lock(pthread_mutex_t* mutex, bool& held) {
    int rc = pthread_mutex_lock(mutex);
    if (rc != 0) {
        WDN_LOG(WDN_TAG_PARTITION, "Mutex lock failed %d\n", rc);
        return false;
    }
    held = true;
    return true;
}

// An unlock that fails leaves the mutex not held by this thread, as far as anything can tell.
bool unlock(pthread_mutex_t* mutex, bool& held) {
    held = false;
    int rc = pthread_mutex_unlock(mutex);
    if (rc != 0) {
        WDN_LOG(WDN_TAG_PARTITION, "Mutex unlock failed %d\n", rc);
        return false;
    }
    return true;
}

bool signal_worker(int j) {
    int rc = pthread_cond_signal(&workerRecords[j].wakeCond);
    if (rc != 0) {
        WDN_LOG(WDN_TAG_PARTITION, "Signal set failed %d\n", rc);
        return false;
    }
    return true;
}

bool reported(int j) {
    return workerRecords[j].state == WORKER_STATE_DONE || workerRecords[j].state == WORKER_STATE_FAILED;
}

// After a failed execution: waits until every worker still running an item of it has reported,
// so that none is left holding a command when the caller frees the items (or starts the next
// execution). Workers without a thread are not waited for. A wake-up that was lost because a
// signal failed is made good by signalling the waiting workers again after each poll period.
void settle(Execution& ex) {
    bool any = false;
    for (int j = 0; j < WORKER_COUNT; j++) any = any || ex.busy[j];
    if (!any) return;
    bool held = false;
    if (!lock(&completionLock, held)) return;
    for (;;) {
        bool waiting = false;
        for (int j = 0; j < WORKER_COUNT; j++) {
            if (!ex.busy[j]) continue;
            if (reported(j)) {
                bool dispatchHeld = false;
                if (!lock(&dispatchLock, dispatchHeld)) {
                    unlock(&completionLock, held);
                    return;
                }
                workerRecords[j].command = WORKER_CMD_NONE;
                workerRecords[j].state = WORKER_STATE_READY;
                ex.busy[j] = false;
                if (!unlock(&dispatchLock, dispatchHeld)) {
                    unlock(&completionLock, held);
                    return;
                }
            } else if (!has_thread(j, ex.pid)) {
                ex.busy[j] = false;
            } else {
                waiting = true;
            }
        }
        if (!waiting) break;
        int rc = worker_event_wait(&workerEvent, &completionLock);
        if (rc == ETIMEDOUT) {
            if (pthread_mutex_lock(&dispatchLock) == 0) {
                for (int j = 0; j < WORKER_COUNT; j++)
                    if (ex.busy[j]) pthread_cond_signal(&workerRecords[j].wakeCond);
                pthread_mutex_unlock(&dispatchLock);
            }
        } else if (rc != 0) {
            WDN_LOG(WDN_TAG_PARTITION, "Cond wait failed %d\n", rc);
            break;
        }
    }
    unlock(&completionLock, held);
}

int fail(Execution& ex) {
    release_held(ex);
    settle(ex);
    return 0;
}

bool worker_ended(Execution& ex, int j) {
    if (has_thread(j, ex.pid)) return false;
    WDN_LOG(WDN_TAG_PARTITION, "Worker thread %d ended \n", j);
    return true;
}

// Steps 1 to 3: configures the three records, creates the threads that are missing and waits
// until the new ones are ready. Returns false on failure, holding dispatchLock either way.
bool start_workers(Execution& ex) {
    WorkPartition* wp = ex.workparam;
    bool created[WORKER_COUNT] = {};
    bool ok = true;
    for (int i = 0; i < WORKER_COUNT && ok; i++) {
        WorkerRecord& r = workerRecords[i];
        r.fallbackFn = wp->armSegmentFn;
        if (i == 0 && wp->dspEnable == 1) {
            r.kind = WORKER_KIND_DSP;
            r.segmentFn = wp->dspSegmentFn;
        } else if (i == 0 && wp->gpuEnable == 1) {
            r.kind = WORKER_KIND_GPU;
            r.segmentFn = wp->gpuSegmentFn;
        } else if (i == 1 && wp->gpuEnable == 1 && wp->dspEnable == 1) {
            WDN_LOG(WDN_TAG_PARTITION, "GPU thread 1 started");
            r.kind = WORKER_KIND_GPU;
            r.segmentFn = wp->gpuSegmentFn;
        } else {
            r.kind = WORKER_KIND_ARM;
            r.segmentFn = wp->armSegmentFn;
        }
        r.command = WORKER_CMD_NONE;
        r.state = WORKER_STATE_RESET;
        // The lock and event pointers never change once set: they are written only the first
        // time, because a thread that is ending reads pworkerEvent without a lock (end_thread)
        // while this loop may be reconfiguring its record.
        if (r.pworkerEvent != &workerEvent) {
            r.pdispatchLock = &dispatchLock;
            r.pcompletionLock = &completionLock;
            r.pworkerEvent = &workerEvent;
        }
        if (static_cast<uint32_t>(i) < wp->actualSize) {
            r.pitem = queue_read(wp);
            if (r.pitem == nullptr) {
                WDN_LOG(WDN_TAG_PARTITION, "Error while reading from queue %d \n", i);
                ok = false;
                break;
            }
        }
        ex.sent[i] = ex.received[i] = 0;
        currentPid = ex.pid;
        // One thread per record: a record keeps its thread across executions and gets a new one
        // only when it has none in this process, so its wakeCond is never re-initialised under
        // a waiting thread.
        if (!has_thread(i, ex.pid)) {
            pthread_cond_init(&r.wakeCond, nullptr);
            workerThreadPid[i].store(ex.pid);
            pthread_t thread;
            int rc = pthread_create(&thread, nullptr, worker_thread_entry, &r);
            if (rc != 0) {
                workerThreadPid[i].store(0);
                WDN_LOG(WDN_TAG_PARTITION, "Thread Create failed rc %d i %d\n", rc, i);
                ok = false;
                break;
            }
            pthread_detach(thread);
            created[i] = true;
        }
    }
    // Threads created before a failure are waited for too, so that no thread is still starting
    // up (and writing its record) when the next execution configures the records.
    for (;;) {
        bool waiting = false;
        for (int i = 0; i < WORKER_COUNT; i++)
            waiting = waiting || (created[i] && has_thread(i, ex.pid) && workerRecords[i].state != WORKER_STATE_READY);
        if (!waiting) break;
        int rc = worker_event_wait(&workerEvent, &dispatchLock);
        if (rc != 0 && rc != ETIMEDOUT) {
            WDN_LOG(WDN_TAG_PARTITION, "Cond wait failed %d\n", rc);
            return false;
        }
    }
    if (!ok) return false;
    for (int i = 0; i < WORKER_COUNT; i++)
        if (created[i] && worker_ended(ex, i)) return false;
    return true;
}

// Hands the next item to worker j, which has just reported. Holding completionLock.
bool hand_out(Execution& ex, int j) {
    if (worker_ended(ex, j)) return false;
    WorkerRecord& r = workerRecords[j];
    SegmentWorkItem* item = queue_read(ex.workparam);
    if (item == nullptr) {
        WDN_LOG(WDN_TAG_PARTITION, "Error while reading from queue \n");
        return false;
    }
    r.pitem = item;
    if (!lock(&dispatchLock, ex.holdDispatch)) return false;
    r.command = WORKER_CMD_RUN;
    r.state = WORKER_STATE_READY;
    ex.remaining--;
    ex.sent[j]++;
    ex.busy[j] = true;
    ex.rerun[j] = false;
    if (!signal_worker(j)) return false;
    return unlock(&dispatchLock, ex.holdDispatch);
}

// Runs the item that failed on worker j again there, now with the ARM function.
bool rerun(Execution& ex, int j) {
    WorkerRecord& r = workerRecords[j];
    if (!lock(&dispatchLock, ex.holdDispatch)) return false;
    r.kind = WORKER_KIND_ARM;
    r.segmentFn = ex.workparam->armSegmentFn;
    r.command = WORKER_CMD_RUN;
    r.state = WORKER_STATE_READY;
    ex.rerun[j] = true;
    if (j == 0) ex.worker0Dsp = false;
    if (!signal_worker(j)) return false;
    return unlock(&dispatchLock, ex.holdDispatch);
}

// Worker j has nothing more to do in this execution.
bool idle(Execution& ex, int j) {
    // Under dispatchLock as well: the worker reads its command under that lock while it waits.
    if (!lock(&dispatchLock, ex.holdDispatch)) return false;
    workerRecords[j].command = WORKER_CMD_NONE;
    workerRecords[j].state = WORKER_STATE_READY;
    ex.drained = true;
    return unlock(&dispatchLock, ex.holdDispatch);
}

// One scan of the three records after a wake-up: at most one hand-out or re-run.
bool scan(Execution& ex) {
    for (int j = 0; j < WORKER_COUNT; j++) {
        const int32_t state = workerRecords[j].state;
        if (state == WORKER_STATE_FAILED && !ex.rerun[j]) return rerun(ex, j);
        if (state != WORKER_STATE_DONE && state != WORKER_STATE_FAILED) continue;
        // A DONE, or a re-run that failed as well: the item is settled either way. A failing
        // re-run is not repeated (it would fail forever); it fails the execution once every
        // other item has been run.
        ex.busy[j] = false;
        if (state == WORKER_STATE_DONE) {
            ex.received[j]++;
        } else {
            WDN_LOG(WDN_TAG_PARTITION, "Segment failed again on re-run, worker %d \n", j);
            ex.abandoned[j]++;
            ex.result = 0;
        }
        ex.rerun[j] = false;
        if (ex.remaining > 0) return hand_out(ex, j);
        if (!idle(ex, j)) return false;
    }
    return true;
}

bool all_collected(const Execution& ex) {
    if (!ex.drained) return false;
    for (int k = 0; k < WORKER_COUNT; k++)
        if (ex.sent[k] != ex.received[k] + ex.abandoned[k]) return false;
    return true;
}

}  // namespace

extern "C" int dynamic_work_partition_execute(WorkPartition* workparam) {
    // Nothing queued: nothing can report, so there is nothing to wait for.
    if (workparam->actualSize == 0) return 1;
    // Tests that need a known order of items run them on this thread instead.
    const WorkInlineMode inlineMode = work_partition_inline_mode();
    if (inlineMode != WORK_INLINE_OFF) return work_partition_run_inline(workparam, inlineMode);

    Execution ex = {};
    ex.workparam = workparam;
    ex.pid = getpid();
    ex.worker0Dsp = workparam->dspEnable == 1;
    ex.result = 1;

    if (!lock(&dispatchLock, ex.holdDispatch)) return 0;
    ex.remaining = workparam->actualSize;
    if (!start_workers(ex)) return fail(ex);

    WDN_LOG(WDN_TAG_PARTITION, "Signal Process, process ids %d %d", static_cast<int>(threadsPid),
            static_cast<int>(currentPid));

    // Initial hand-out. The state is left alone: READY for threads created just now, RESET for
    // the others.
    for (int j = 0; j < WORKER_COUNT && ex.remaining > 0; j++) {
        workerRecords[j].command = WORKER_CMD_RUN;
        ex.sent[j]++;
        ex.remaining--;
        ex.busy[j] = true;
        if (!signal_worker(j)) return fail(ex);
    }

    // dispatchLock is let go before completionLock is taken, so that the two are only ever held
    // together in the one order (completionLock first). Workers may report in between: the loop
    // scans before it waits, under completionLock, so such a report is seen by the first scan.
    if (!unlock(&dispatchLock, ex.holdDispatch)) return fail(ex);
    if (!lock(&completionLock, ex.holdCompletion)) return fail(ex);

    for (;;) {
        if (!scan(ex)) return fail(ex);
        for (int j = 0; j < WORKER_COUNT; j++)
            if (ex.busy[j] && !reported(j) && worker_ended(ex, j)) return fail(ex);
        if (all_collected(ex)) break;
        int rc = worker_event_wait(&workerEvent, &completionLock);
        if (rc == ETIMEDOUT) {
            // The wait is timed only so that a worker whose thread has ended is noticed. A slow
            // DSP item is reported but not re-run: a re-run could reach the worker only after
            // the DSP call returns, and would then run an item that may well have succeeded.
            if (ex.worker0Dsp && ex.busy[0]) WDN_LOG(WDN_TAG_PARTITION, "Signalling timed out for dsp\n");
        } else if (rc != 0) {
            WDN_LOG(WDN_TAG_PARTITION, "Cond wait failed %d\n", rc);
            return fail(ex);
        }
    }

    if (ex.result == 1) WDN_LOG(WDN_TAG_PARTITION, "All segments received \n");
    for (int k = 0; k < WORKER_COUNT; k++)
        WDN_LOG(WDN_TAG_PARTITION, "Segment recd count i %d  count %d\n", k, ex.received[k]);
    if (!unlock(&completionLock, ex.holdCompletion)) return 0;
    threadsPid = currentPid;
    return ex.result;
}

namespace {

// The first half of deinit: tells the workers that took part to wind down and waits for their
// answers. Workers without a thread are neither told nor waited for.
bool wind_down(WorkPartition* workparam) {
    const uint32_t workers = WORKER_COUNT;
    const uint32_t n = workparam->actualSize < workers ? workparam->actualSize : workers;
    if (n == 0) return true;  // no worker was handed anything
    const pid_t pid = getpid();
    bool held = false;
    if (!lock(&dispatchLock, held)) return false;
    bool addressed[WORKER_COUNT] = {};
    for (uint32_t i = 0; i < n; i++) {
        if (!has_thread(static_cast<int>(i), pid)) continue;
        // A state left at WOUND_DOWN by an earlier wind-down (an execution that failed before it
        // reset the records) must not pass for this one's answer.
        workerRecords[i].state = WORKER_STATE_READY;
        workerRecords[i].command = WORKER_CMD_WIND_DOWN;
        addressed[i] = true;
        if (!signal_worker(static_cast<int>(i))) {
            unlock(&dispatchLock, held);
            return false;
        }
    }
    for (;;) {
        bool waiting = false;
        for (int i = 0; i < WORKER_COUNT; i++)
            waiting = waiting || (addressed[i] && has_thread(i, pid) && workerRecords[i].state != WORKER_STATE_WOUND_DOWN);
        if (!waiting) break;
        int rc = worker_event_wait(&workerEvent, &dispatchLock);
        if (rc != 0 && rc != ETIMEDOUT) {
            WDN_LOG(WDN_TAG_PARTITION, "Cond wait failed %d\n", rc);
            unlock(&dispatchLock, held);
            return false;
        }
    }
    return unlock(&dispatchLock, held);
}

}  // namespace

extern "C" int dynamic_work_partition_deinit(WorkPartition* workparam) {
    // A failed wind-down leaves the queue as it was.
    if (!wind_down(workparam)) return 0;
    work_queue_reset(workparam);
    return 1;
}
