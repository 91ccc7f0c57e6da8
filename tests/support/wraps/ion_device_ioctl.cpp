// The wrapper of ion_device_ioctl (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, ion_device_ioctl, (int fd, uint32_t request, void* arg), (fd, request, arg))
