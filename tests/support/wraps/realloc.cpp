// The wrapper of realloc (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(void*, realloc, (void* p, size_t size), (p, size))
