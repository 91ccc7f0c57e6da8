// The body of one wrapper of call_wrap.h: the hook, its setter, the way to the real call, and
// __wrap_NAME itself. Exported: the shared libraries a suite loads (and a sanitizer runtime in the
// link) resolve the wrapped names too.
#ifndef WDN_TESTS_SUPPORT_WRAPS_DEFINE_WRAP_H
#define WDN_TESTS_SUPPORT_WRAPS_DEFINE_WRAP_H

#include <atomic>

#include "tests/support/call_wrap.h"

#define WDN_TEST_WRAP_DEFINE(ret, name, params, args)                                             \
    extern "C" ret __real_##name params;                                                          \
    namespace {                                                                                   \
    std::atomic<wdn_test::wrap::name##_fn> name##_hook{nullptr};                                  \
    }                                                                                             \
    void wdn_test::wrap::on_##name(name##_fn hook) { name##_hook.store(hook); }                   \
    ret wdn_test::wrap::real_##name params { return __real_##name args; }                         \
    extern "C" __attribute__((visibility("default"))) ret __wrap_##name params {                  \
        const wdn_test::wrap::name##_fn hook = name##_hook.load();                                \
        return hook != nullptr ? hook args : __real_##name args;                                  \
    }

#endif
