// The wrapper of pthread_cond_init (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, pthread_cond_init, (pthread_cond_t* c, const pthread_condattr_t* a), (c, a))
