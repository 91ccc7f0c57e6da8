// Client side of the platform's performance-lock service.
#ifndef WDN_PLATFORM_PERF_LOCK_H
#define WDN_PLATFORM_PERF_LOCK_H

#ifdef __cplusplus
extern "C" {
#endif
// Requests the listed resources for duration_ms; handle 0 asks for a new lock. Returns its handle.
int perf_lock_acq(int handle, int duration_ms, int list[], int numArgs);
// Releases a lock returned by perf_lock_acq.
int perf_lock_rel(int handle);
#ifdef __cplusplus
}
#endif

#endif
