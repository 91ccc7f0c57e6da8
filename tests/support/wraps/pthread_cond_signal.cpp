// The wrapper of pthread_cond_signal (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, pthread_cond_signal, (pthread_cond_t* c), (c))
