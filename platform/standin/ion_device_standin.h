// Host stand-in for the ION allocator device: real shared memory behind the three requests, with
// controls that make each step fail and report what is still held, for tests.
//
// The device descriptor is a memfd named "ion-device", every buffer a memfd named "ion-buffer";
// ION_IOC_SHARE hands out a new descriptor of the buffer's memfd, which the caller maps and closes.
// Until ion_device_standin_enable(1) the stand-in is a machine without the device: opening fails.
#ifndef WDN_PLATFORM_STANDIN_ION_DEVICE_STANDIN_H
#define WDN_PLATFORM_STANDIN_ION_DEVICE_STANDIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Steps that can be made to fail.
typedef enum IonStandinStep {
    ION_STANDIN_OPEN = 0,  // ion_device_open returns -1 (errno ENODEV)
    ION_STANDIN_ALLOC = 1, // ION_IOC_ALLOC returns -1 (errno ENOMEM)
    ION_STANDIN_SHARE = 2, // ION_IOC_SHARE returns -1 (errno EINVAL)
    // ION_IOC_SHARE succeeds, but the buffer is sealed against writing, so a writable shared
    // mapping of the descriptor fails (EPERM).
    ION_STANDIN_MAP = 3,
    ION_STANDIN_STEP_COUNT = 4
} IonStandinStep;

typedef struct IonStandinStats {
    int opens;          // successful ion_device_open calls
    int allocs;         // ION_IOC_ALLOC requests that reached the device (failed ones included)
    int shares;         // ION_IOC_SHARE requests, likewise
    int frees;          // ION_IOC_FREE requests, likewise
    int bad_requests;   // requests on a descriptor that is no open device, unknown numbers, or
                        // handles that this device does not hold
    int live_handles;   // allocated and not yet freed
    int live_device_fds; // open descriptors of stand-in devices in this process
    int live_share_fds;  // open descriptors of stand-in buffers in this process (not the
                         // stand-in's own)
    // The last ION_IOC_ALLOC request as received.
    uint32_t last_len;
    uint32_t last_align;
    uint32_t last_heap_mask;
    uint32_t last_flags;
    int32_t last_freed_handle; // handle of the last ION_IOC_FREE request (0 before any)
} IonStandinStats;

// Back to the start state: no device, no failures, every handle released, counters zero.
// Descriptors that a caller still holds stay open.
void ion_device_standin_reset(void);
// 1: the device exists (ion_device_open succeeds unless that step is made to fail); 0: it does not.
void ion_device_standin_enable(int present);
// Makes one step fail (fail = 1) or work again (fail = 0).
void ion_device_standin_fail(IonStandinStep step, int fail);
IonStandinStats ion_device_standin_stats(void);
// Byte `offset` of the buffer behind a live handle, read through the stand-in's own descriptor
// (so a write through the caller's mapping shows here only if that mapping is shared);
// -1 for an unknown handle or an offset beyond the buffer.
int ion_device_standin_peek(int32_t handle, uint32_t offset);

#ifdef __cplusplus
}
#endif

#endif
