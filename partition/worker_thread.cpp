// The worker threads: each serves one record, runs the item it is handed and reports back.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "partition/worker.h"
#include "platform/android_log.h"
#include "wdn.h"

WorkerRecord workerRecords[WORKER_COUNT];
pthread_mutex_t dispatchLock = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t completionLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t workerEvent = PTHREAD_COND_INITIALIZER;
std::atomic<pid_t> workerThreadPid[WORKER_COUNT];

int worker_event_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    // workerEvent is statically initialised, so it measures against the realtime clock; a clock
    // step only makes one poll shorter or longer.
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += wdn::kWorkerPollMs / 1000;
    deadline.tv_nsec += (wdn::kWorkerPollMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(cond, mutex, &deadline);
}

namespace {

// Records that this record has lost its thread, so that the scheduler stops waiting for it and
// the next execution creates a new one. The scheduler is woken on a best-effort basis; it also
// looks again after every poll period.
void end_thread(WorkerRecord* record) {
    // The record is not touched once the thread is marked gone: the next execution reconfigures it.
    pthread_cond_t* event = record->pworkerEvent;
    workerThreadPid[record - workerRecords].store(0);
    pthread_cond_signal(event);
}

// The way out of the thread after a threading call that failed (rc != 0): logs "<call> failed
// <rc>", lets go of the lock still held, if any, and marks the record as without a thread.
// Returns whether the thread must return.
bool thread_call_failed(int rc, const char* call, WorkerRecord* record, pthread_mutex_t* held = nullptr) {
    if (rc == 0) return false;
    WDN_LOG(WDN_TAG_PARTITION, "%s failed %d\n", call, rc);
    if (held != nullptr) pthread_mutex_unlock(held);
    end_thread(record);
    return true;
}

void wind_down_dsp(bool& dspReady) {
    int rc = adsp_denoise_deinit();
    if (rc != 0) WDN_LOG(WDN_TAG_PARTITION, "adsp_denoise_deinit failed %d\n", rc);
    dspReady = false;
}

// Falls back to the ARM function for this and every later item of the execution.
void switch_to_fallback(WorkerRecord* record) {
    record->kind = WORKER_KIND_ARM;
    record->segmentFn = record->fallbackFn;
}

}  // namespace

void worker_thread(WorkerRecord* record) {
    bool dspReady = false;  // the module's session is initialised for this thread
    wdn::workspace_bind(&record->workspace);
    int rc = pthread_mutex_lock(record->pdispatchLock);
    if (thread_call_failed(rc, "Mutex lock", record)) return;
    if (record->kind == WORKER_KIND_DSP) {
        rc = adsp_denoise_zipcall_start();
        if (rc != 0) {
            WDN_LOG(WDN_TAG_PARTITION, "DSP zipcall start failed %d\n", rc);
            switch_to_fallback(record);
        }
    }
    record->state = WORKER_STATE_READY;
    pthread_cond_signal(record->pworkerEvent);

    for (;;) {
        // Holding dispatchLock here: the predicate is tested before every wait, so a command
        // given while this thread was busy is not missed.
        while (record->command != WORKER_CMD_RUN && record->command != WORKER_CMD_WIND_DOWN) {
            rc = pthread_cond_wait(&record->wakeCond, record->pdispatchLock);
            if (thread_call_failed(rc, "Mutex cond wait", record, record->pdispatchLock)) return;
        }
        const int32_t command = record->command;
        // A wind-down is consumed as it is taken, so that answering it can never erase a command
        // given after it. A RUN stays until the report.
        if (command == WORKER_CMD_WIND_DOWN) record->command = WORKER_CMD_NONE;
        rc = pthread_mutex_unlock(record->pdispatchLock);
        if (thread_call_failed(rc, "Mutex unlock", record)) return;

        if (command == WORKER_CMD_RUN) {
            if (record->kind == WORKER_KIND_DSP && !dspReady) {
                rc = adsp_denoise_init();
                if (rc == 0) {
                    dspReady = true;
                } else {
                    WDN_LOG(WDN_TAG_PARTITION, "DSP init failed %d\n", rc);
                    switch_to_fallback(record);
                }
            }
            const int result = record->segmentFn(record->pitem);

            rc = pthread_mutex_lock(record->pcompletionLock);
            if (thread_call_failed(rc, "Mutex lock", record)) return;
            if (result != 1 && record->kind == WORKER_KIND_DSP && dspReady) wind_down_dsp(dspReady);
            record->command = WORKER_CMD_NONE;
            record->state = result == 1 ? WORKER_STATE_DONE : WORKER_STATE_FAILED;
            rc = pthread_cond_signal(record->pworkerEvent);
            if (thread_call_failed(rc, "Signal set", record, record->pcompletionLock)) return;
            // dispatchLock is taken before completionLock is let go, so the scheduler (which needs
            // dispatchLock to hand out) cannot signal before this thread is back at its wait.
            rc = pthread_mutex_lock(record->pdispatchLock);
            if (thread_call_failed(rc, "Mutex lock", record, record->pcompletionLock)) return;
            rc = pthread_mutex_unlock(record->pcompletionLock);
            if (thread_call_failed(rc, "Mutex unlock", record, record->pdispatchLock)) return;
        } else {
            if (record->kind == WORKER_KIND_DSP && dspReady) wind_down_dsp(dspReady);
            rc = pthread_mutex_lock(record->pdispatchLock);
            if (thread_call_failed(rc, "Mutex lock", record)) return;
            record->state = WORKER_STATE_WOUND_DOWN;
            pthread_cond_signal(record->pworkerEvent);
        }
    }
}
