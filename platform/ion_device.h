// The ION allocator device as the library uses it: its request records and numbers, and the
// open and request calls (the device itself on Android, a stand-in elsewhere).
#ifndef WDN_PLATFORM_ION_DEVICE_H
#define WDN_PLATFORM_ION_DEVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
typedef struct IonAllocationData {
    uint32_t len;
    uint32_t align;
    uint32_t heapIdMask;
    uint32_t flags;
    int32_t handle; // returned by the device
} IonAllocationData;

typedef struct IonFdData {
    int32_t handle;
    int32_t fd; // returned by the device
} IonFdData;

typedef struct IonHandleData {
    int32_t handle;
} IonHandleData;

#define ION_IOC_ALLOC 0xC0144900u
#define ION_IOC_SHARE 0xC0084904u
#define ION_IOC_FREE 0xC0044901u
#define ION_FLAG_CACHED 1u

#if defined(__ANDROID__)
#include <fcntl.h>
#include <sys/ioctl.h>
static inline int ion_device_open(void) { return open("/dev/ion", O_RDONLY); }
static inline int ion_device_ioctl(int fd, uint32_t request, void* arg) { return ioctl(fd, request, arg); }
#else
// Opens the ION device read-only: a descriptor, or a negative value.
int ion_device_open(void);
// Issues one ION request on a descriptor from ion_device_open: >= 0 on success.
int ion_device_ioctl(int fd, uint32_t request, void* arg);
#endif
#ifdef __cplusplus
}
#endif

#endif
