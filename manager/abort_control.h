// The abort flag and the mutex that guards it and every request's chromaAborted word.
#ifndef WDN_MANAGER_ABORT_CONTROL_H
#define WDN_MANAGER_ABORT_CONTROL_H

#include <pthread.h>

#include "wdn.h"

// Guards every write of global_abort and of a request's chromaAborted. Statically initialised,
// never destroyed.
extern pthread_mutex_t wdn_mutex;

// One unlocked read of global_abort as a single aligned word (the chroma threads' view).
int wdn_abort_requested(void);

// Sets request->chromaAborted to 1 under wdn_mutex.
void wdn_mark_chroma_aborted(DenoiseRequest* request);

#endif
