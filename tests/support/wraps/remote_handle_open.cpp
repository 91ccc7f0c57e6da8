// The wrapper of remote_handle_open (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, remote_handle_open, (const char* name, remote_handle* handle), (name, handle))
