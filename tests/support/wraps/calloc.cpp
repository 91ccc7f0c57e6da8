// The wrapper of calloc (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(void*, calloc, (size_t n, size_t size), (n, size))
