// The wrapper of pthread_create (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, pthread_create, (pthread_t* t, const pthread_attr_t* a, void* (*fn)(void*), void* arg), (t, a, fn, arg))
