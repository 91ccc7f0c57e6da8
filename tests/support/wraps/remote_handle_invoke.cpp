// The wrapper of remote_handle_invoke (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, remote_handle_invoke, (remote_handle handle, uint32_t descriptor, RemoteArg* args), (handle, descriptor, args))
