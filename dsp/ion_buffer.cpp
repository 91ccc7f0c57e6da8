// Shared-memory buffers from the ION allocator: open the device, allocate, obtain a shareable
// descriptor, map it. Every step that fails gives back what the steps before it took, in reverse
// order, and leaves vaddr null; everything about a successful allocation lives in its IonBuffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/android_log.h"
#include "platform/ion_device.h"
#include "wdn.h"

// The request numbers carry the size of their argument record (bits 16-29).
static_assert(sizeof(IonAllocationData) == ((ION_IOC_ALLOC >> 16) & 0x3fff), "allocation record");
static_assert(sizeof(IonFdData) == ((ION_IOC_SHARE >> 16) & 0x3fff), "descriptor record");
static_assert(sizeof(IonHandleData) == ((ION_IOC_FREE >> 16) & 0x3fff), "handle record");

namespace {

constexpr uint32_t kAlign = 4096;
// The heap whose allocations carry bit 31 in their flags.
constexpr uint32_t kFlaggedHeap = 0x100;
constexpr uint32_t kFlaggedHeapBit = 0x80000000u;

// Each guard gives back one acquired resource when it goes out of scope, unless released to the
// record; declared in the order of acquisition, they unwind in reverse.
struct DeviceGuard {
    int fd;
    ~DeviceGuard() {
        if (fd >= 0) close(fd);
    }
};

struct HandleGuard {
    int device;
    int32_t handle;
    bool held;
    ~HandleGuard() {
        if (held) {
            IonHandleData data = {handle};
            ion_device_ioctl(device, ION_IOC_FREE, &data);
        }
    }
};

struct ShareGuard {
    int fd;
    ~ShareGuard() {
        if (fd >= 0) close(fd);
    }
};

void alloc_ion(IonBuffer* buf, uint32_t heapMask, uint32_t flags) {
    buf->vaddr = nullptr;
    DeviceGuard device = {ion_device_open()};
    if (device.fd < 0) {
        WDN_LOG(WDN_TAG_PARTITION, "\n apr_pmem_alloc_ion : Open ion device failed");
        return;
    }

    IonAllocationData alloc = {buf->len, kAlign, heapMask, flags, 0};
    int rc = ion_device_ioctl(device.fd, ION_IOC_ALLOC, &alloc);
    if (rc < 0) {
        WDN_LOG(WDN_TAG_PARTITION, "\n apr_pmem_alloc_ion : ION alloc length %d %d", rc,
                static_cast<int>(buf->len));
        return;
    }
    buf->handle = alloc.handle;
    HandleGuard handle = {device.fd, alloc.handle, true};

    // The descriptor record is the pair (handle, shareFd) of the IonBuffer; the device fills fd.
    IonFdData share = {buf->handle, buf->shareFd};
    rc = ion_device_ioctl(device.fd, ION_IOC_SHARE, &share);
    buf->shareFd = share.fd;
    if (rc < 0) {
        WDN_LOG(WDN_TAG_PARTITION, "\n apr_pmem_alloc_ion : ION map call failed %d", rc);
        return;
    }
    ShareGuard shared = {buf->shareFd};

    void* addr = mmap(nullptr, buf->len, PROT_READ | PROT_WRITE, MAP_SHARED, buf->shareFd, 0);
    if (addr == MAP_FAILED) {
        WDN_LOG(WDN_TAG_PARTITION, "\n apr_pmem_alloc_ion : mmap call failed %d",
                static_cast<int>(reinterpret_cast<intptr_t>(addr)));
        return;
    }

    // The message carries the address as a 32-bit value, as on the device; on a 64-bit host it
    // shows the low half.
    WDN_LOG(WDN_TAG_PARTITION, "\n Ion allocation success virtaddr : %u fd %u",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(addr)), static_cast<unsigned>(buf->shareFd));
    shared.fd = -1;
    handle.held = false;
    buf->ionFd = device.fd;
    device.fd = -1;
    buf->vaddr = addr;
}

}  // namespace

extern "C" void apr_pmem_alloc_ion_cached(IonBuffer* buf, uint32_t heapMask) {
    alloc_ion(buf, heapMask, heapMask == kFlaggedHeap ? (kFlaggedHeapBit | ION_FLAG_CACHED) : ION_FLAG_CACHED);
}

extern "C" void apr_pmem_alloc_ion_uncached(IonBuffer* buf, uint32_t heapMask) {
    alloc_ion(buf, heapMask, heapMask == kFlaggedHeap ? kFlaggedHeapBit : 0u);
}

extern "C" void apr_pmem_free_ion(IonBuffer buf) {
    if (buf.vaddr == nullptr) return;
    // Whole pages: the mapping covers len rounded up to the page size.
    const size_t mapped = (static_cast<size_t>(buf.len) + (kAlign - 1)) & ~static_cast<size_t>(kAlign - 1);
    munmap(buf.vaddr, mapped);
    close(buf.shareFd);
    IonHandleData data = {buf.handle};
    ion_device_ioctl(buf.ionFd, ION_IOC_FREE, &data);
    close(buf.ionFd);
}
