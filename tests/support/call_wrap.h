// The one link-time shim of the test suites. A suite linked with -Wl,--wrap=NAME gets NAME's
// wrapper from the wdn_test_wraps archive (one object per call, so only the wrapped ones are
// linked); the wrapper hands each call to the hook the suite installed with on_NAME, or to the
// real call. A hook reaches the real call through real_NAME. Hooks are read atomically on every
// call, from any thread; a suite installs them before the calls it watches (at static
// initialisation when it watches the whole run) and puts nullptr back to pass calls through.
#ifndef WDN_TESTS_SUPPORT_CALL_WRAP_H
#define WDN_TESTS_SUPPORT_CALL_WRAP_H

#include <pthread.h>
#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/remote.h"
#include "wdn.h"

#define WDN_TEST_WRAP_DECLARE(ret, name, params) \
    using name##_fn = ret(*) params;             \
    void on_##name(name##_fn hook);              \
    ret real_##name params

namespace wdn_test::wrap {

WDN_TEST_WRAP_DECLARE(void*, malloc, (size_t size));
WDN_TEST_WRAP_DECLARE(void*, calloc, (size_t n, size_t size));
WDN_TEST_WRAP_DECLARE(void*, realloc, (void* p, size_t size));
WDN_TEST_WRAP_DECLARE(void, free, (void* p));
WDN_TEST_WRAP_DECLARE(int, pthread_create, (pthread_t* t, const pthread_attr_t* a, void* (*fn)(void*), void* arg));
WDN_TEST_WRAP_DECLARE(int, pthread_mutex_lock, (pthread_mutex_t* m));
WDN_TEST_WRAP_DECLARE(int, pthread_mutex_unlock, (pthread_mutex_t* m));
WDN_TEST_WRAP_DECLARE(int, pthread_cond_wait, (pthread_cond_t* c, pthread_mutex_t* m));
WDN_TEST_WRAP_DECLARE(int, pthread_cond_timedwait, (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t));
WDN_TEST_WRAP_DECLARE(int, pthread_cond_signal, (pthread_cond_t* c));
WDN_TEST_WRAP_DECLARE(int, pthread_cond_broadcast, (pthread_cond_t* c));
WDN_TEST_WRAP_DECLARE(int, pthread_cond_init, (pthread_cond_t* c, const pthread_condattr_t* a));
WDN_TEST_WRAP_DECLARE(int, ion_device_open, (void));
WDN_TEST_WRAP_DECLARE(int, ion_device_ioctl, (int fd, uint32_t request, void* arg));
WDN_TEST_WRAP_DECLARE(void*, mmap, (void* addr, size_t len, int prot, int flags, int fd, off_t off));
WDN_TEST_WRAP_DECLARE(int, munmap, (void* addr, size_t len));
WDN_TEST_WRAP_DECLARE(int, close, (int fd));
WDN_TEST_WRAP_DECLARE(int, remote_handle_open, (const char* name, remote_handle* handle));
WDN_TEST_WRAP_DECLARE(int, remote_handle_invoke, (remote_handle handle, uint32_t descriptor, RemoteArg* args));
WDN_TEST_WRAP_DECLARE(int, dynamic_work_partition_add, (WorkPartition* wp, SegmentWorkItem* item));
WDN_TEST_WRAP_DECLARE(int, dynamic_work_partition_execute, (WorkPartition* wp));
WDN_TEST_WRAP_DECLARE(int, dynamic_work_partition_deinit, (WorkPartition* wp));
WDN_TEST_WRAP_DECLARE(int, wavelet_denoising_arm_segment, (SegmentWorkItem* item));
WDN_TEST_WRAP_DECLARE(void, edge_weighting, (int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                             int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                             int32_t diagonalThreshold, int32_t edgeGain));
// Built only with the vector kernels; its wrapper is linked only where a suite installs its hook.
WDN_TEST_WRAP_DECLARE(void, edge_weighting_rows_neon,
                      (int16_t* plane, uint32_t width, uint32_t height, uint32_t stride, int32_t flatWeight,
                       uint32_t edgeLimit, int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain,
                       uint32_t firstRow, uint32_t endRow));
WDN_TEST_WRAP_DECLARE(void, edge_weighting_split_rows_neon,
                      (int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t width, uint32_t height,
                       uint32_t stride, int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                       int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow, uint32_t endRow));

}  // namespace wdn_test::wrap

#undef WDN_TEST_WRAP_DECLARE

#endif
