// The wrapper of ion_device_open (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, ion_device_open, (void), ())
