// The wrapper of free (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(void, free, (void* p), (p))
