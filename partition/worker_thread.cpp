// The worker threads: each serves one record, runs the item it is handed and reports back.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "manager/wdn.h"
#include "partition/worker.h"
#include "platform/android_log.h"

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
    deadline.tv_sec += kWorkerPollMs / 1000;
    deadline.tv_nsec += (kWorkerPollMs % 1000) * 1000000L;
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
    int rc = pthread_mutex_lock(record->pdispatchLock);
    if (rc != 0) {
        WDN_LOG(WDN_TAG_PARTITION, "Mutex lock failed %d\n", rc);
        end_thread(record);
        return;
    }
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
            if (rc != 0) {
                WDN_LOG(WDN_TAG_PARTITION, "Mutex cond wait failed %d\n", rc);
                pthread_mutex_unlock(record->pdispatchLock);
                end_thread(record);
                return;
            }
        }
        const int32_t command = record->command;
        // A wind-down is consumed as it is taken, so that answering it can never erase a command
        // given after it. A RUN stays until the report.
        if (command == WORKER_CMD_WIND_DOWN) record->command = WORKER_CMD_NONE;
        rc = pthread_mutex_unlock(record->pdispatchLock);
        if (rc != 0) {
            WDN_LOG(WDN_TAG_PARTITION, "Mutex unlock failed %d\n", rc);
            end_thread(record);
            return;
        }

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
            if (rc != 0) {
                WDN_LOG(WDN_TAG_PARTITION, "Mutex lock failed %d\n", rc);
                end_thread(record);
                return;
            }
            if (result != 1 && record->kind == WORKER_KIND_DSP && dspReady) wind_down_dsp(dspReady);
            record->command = WORKER_CMD_NONE;
            record->state = result == 1 ? WORKER_STATE_DONE : WORKER_STATE_FAILED;
            rc = pthread_cond_signal(record->pworkerEvent);
            if (rc != 0) {
                WDN_LOG(WDN_TAG_PARTITION, "Signal set failed %d\n", rc);
                pthread_mutex_unlock(record->pcompletionLock);
                end_thread(record);
                return;
            }
            // dispatchLock is taken before completionLock is let go, so the scheduler (which needs
            // dispatchLock to hand out) cannot signal before this thread is back at its wait.
            rc = pthread_mutex_lock(record->pdispatchLock);
            if (rc != 0) {
                WDN_LOG(WDN_TAG_PARTITION, "Mutex lock failed %d\n", rc);
                pthread_mutex_unlock(record->pcompletionLock);
                end_thread(record);
                return;
            }
            rc = pthread_mutex_unlock(record->pcompletionLock);
            if (rc != 0) {
                WDN_LOG(WDN_TAG_PARTITION, "Mutex unlock failed %d\n", rc);
                pthread_mutex_unlock(record->pdispatchLock);
                end_thread(record);
                return;
            }
        } else {
            if (record->kind == WORKER_KIND_DSP && dspReady) wind_down_dsp(dspReady);
            rc = pthread_mutex_lock(record->pdispatchLock);
            if (rc != 0) {
                WDN_LOG(WDN_TAG_PARTITION, "Mutex lock failed %d\n", rc);
                end_thread(record);
                return;
            }
            record->state = WORKER_STATE_WOUND_DOWN;
            pthread_cond_signal(record->pworkerEvent);
        }
    }
}
