// The wrapper of pthread_mutex_unlock (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, pthread_mutex_unlock, (pthread_mutex_t* m), (m))
