// Host stand-in for the performance-lock client: counts and records calls for tests.
#ifndef WDN_PLATFORM_STANDIN_PERF_LOCK_STANDIN_H
#define WDN_PLATFORM_STANDIN_PERF_LOCK_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif
typedef struct PerfLockStandinStats {
    int acquired;      // perf_lock_acq calls
    int released;      // perf_lock_rel calls with a handle that was held
    int bad_releases;  // perf_lock_rel calls with a handle that was not held
    int held;          // locks acquired and not yet released
    int last_duration_ms;
    int last_count;
    int last_list[8];
} PerfLockStandinStats;

void perf_lock_standin_reset(void);
PerfLockStandinStats perf_lock_standin_stats(void);
#ifdef __cplusplus
}
#endif

#endif
