// The wrapper of pthread_mutex_lock (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, pthread_mutex_lock, (pthread_mutex_t* m), (m))
