// Abort control: wdn_abort raises global_abort, wdn_abort_done lowers it. Writers hold wdn_mutex;
// the chroma threads read the flag without it, as one atomic word.
#include "manager/abort_control.h"

#include "platform/android_log.h"

extern "C" {
WDN_API int global_abort = 0;
}

pthread_mutex_t wdn_mutex = PTHREAD_MUTEX_INITIALIZER;

int wdn_abort_requested(void) { return __atomic_load_n(&global_abort, __ATOMIC_RELAXED); }

void wdn_mark_chroma_aborted(DenoiseRequest* request) {
    pthread_mutex_lock(&wdn_mutex);
    __atomic_store_n(&request->chromaAborted, 1, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&wdn_mutex);
}

extern "C" WDN_API void wdn_abort(void) {
    pthread_mutex_lock(&wdn_mutex);
    WDN_LOG(WDN_TAG_DENOISE, "%s: Aborting WDN\n", "wdn_abort");
    __atomic_store_n(&global_abort, 1, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&wdn_mutex);
}

extern "C" WDN_API void wdn_abort_done(void) {
    pthread_mutex_lock(&wdn_mutex);
    __atomic_store_n(&global_abort, 0, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&wdn_mutex);
}
