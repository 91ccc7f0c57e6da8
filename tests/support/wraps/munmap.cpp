// The wrapper of munmap (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, munmap, (void* addr, size_t len), (addr, len))
