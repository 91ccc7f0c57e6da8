// Host stand-in for the performance-lock client. Locks do nothing but are tracked by handle.
#include "platform/perf_lock.h"
#include "platform/standin/perf_lock_standin.h"

#include <pthread.h>
#include <string.h>

// Hands out increasing handle numbers and keeps the unreleased ones in a fixed table, with
// counters beside it. Acquiring puts the new handle into a zero slot; releasing finds it, clears
// the slot and adjusts the counters. One mutex covers the table, the counters and the next number.
#define WDN_STANDIN_EXPORT __attribute__((visibility("default")))
#define MAX_HELD 64

static pthread_mutex_t lock_mutex = PTHREAD_MUTEX_INITIALIZER;
static PerfLockStandinStats stats;
static int next_handle = 1;
static int held_handles[MAX_HELD];

WDN_STANDIN_EXPORT int perf_lock_acq(int handle, int duration_ms, int list[], int numArgs) {
    (void)handle;
    pthread_mutex_lock(&lock_mutex);
    int h = next_handle++;
    stats.acquired++;
    stats.last_duration_ms = duration_ms;
    stats.last_count = numArgs;
    // Eight values at most are kept, and a null list reads as zeros. With numArgs 3, entries 3 to
    // 7 keep what an earlier call left.
    for (int i = 0; i < numArgs && i < 8; i++) stats.last_list[i] = list ? list[i] : 0;
    for (int i = 0; i < MAX_HELD; i++) {
        if (held_handles[i] == 0) {
            held_handles[i] = h;
            stats.held++;
            break;
        }
    }
    pthread_mutex_unlock(&lock_mutex);
    return h;
}

WDN_STANDIN_EXPORT int perf_lock_rel(int handle) {
    int result = -1;
    pthread_mutex_lock(&lock_mutex);
    for (int i = 0; i < MAX_HELD; i++) {
        // Zero marks a free slot, so handle 0 must not match one.
        if (handle != 0 && held_handles[i] == handle) {
            held_handles[i] = 0;
            stats.held--;
            stats.released++;
            result = 0;
            break;
        }
    }
    if (result != 0) stats.bad_releases++;
    pthread_mutex_unlock(&lock_mutex);
    return result;
}

WDN_STANDIN_EXPORT void perf_lock_standin_reset(void) {
    pthread_mutex_lock(&lock_mutex);
    // next_handle runs on, so a handle from before the reset cannot match a later one.
    memset(&stats, 0, sizeof stats);
    memset(held_handles, 0, sizeof held_handles);
    pthread_mutex_unlock(&lock_mutex);
}

WDN_STANDIN_EXPORT PerfLockStandinStats perf_lock_standin_stats(void) {
    pthread_mutex_lock(&lock_mutex);
    PerfLockStandinStats copy = stats;
    pthread_mutex_unlock(&lock_mutex);
    return copy;
}
