// Failures of threading calls on demand, for the scheduler tests. The test binary is linked with
// -Wl,--wrap for each call below, so every call the library makes passes through here first.
#ifndef WDN_TESTS_PARTITION_FAULT_INJECTION_H
#define WDN_TESTS_PARTITION_FAULT_INJECTION_H

#include <pthread.h>
#include <time.h>

#include <vector>

namespace wdn_test::fault {

enum class Call { MutexLock, MutexUnlock, CondWait, CondTimedWait, CondSignal, CondInit, Create };

// Which threads a rule applies to: the thread that set it (the scheduler's caller in the tests)
// or every other thread (the workers).
enum class From { Caller, Workers };

// The n-th matching call from now (1 = the next) fails with `error`. `object` is the mutex or
// condition variable the call must be made on (null: any). A failing unlock still unlocks: the
// mutex is then not held, as after a real unlock error. A failing wait returns at once with the
// mutex held; a failing signal wakes nobody; a failing create starts no thread.
void fail(Call call, const void* object, From from, int nth, int error);

// Replaces the next timed wait the caller makes on (cond, mutex) by `hook`, which must return
// with the mutex held.
using WaitHook = int (*)(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* deadline);
void replace_next_wait(const void* cond, const void* mutex, WaitHook hook);

// Forgets every rule and hook, and the counts below.
void clear();

// Starts counting the calls of `call` made on `object` (any thread), until the next clear.
void watch(Call call, const void* object);
// The calls counted since watch().
int count(Call call, const void* object);
// The argument of every pthread_create since the last clear, in order.
std::vector<const void*> created_args();

// The wrapped functions themselves, unwrapped, for hooks.
int real_mutex_lock(pthread_mutex_t* mutex);
int real_mutex_unlock(pthread_mutex_t* mutex);

}  // namespace wdn_test::fault

#endif
