// The wrapper of mmap (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(void*, mmap, (void* addr, size_t len, int prot, int flags, int fd, off_t off), (addr, len, prot, flags, fd, off))
