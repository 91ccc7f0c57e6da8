// The wrapper of pthread_cond_wait (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m), (c, m))
