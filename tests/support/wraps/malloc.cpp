// The wrapper of malloc (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(void*, malloc, (size_t size), (size))
