// Host stand-in for the ION allocator device (ion_device_open, ion_device_ioctl) with real shared
// memory: each allocation is a memfd that the stand-in keeps, and a share request returns a fresh
// descriptor of it for the caller to map. Requests are checked the way the device checks them:
// they must come on an open device descriptor and name a handle of that same device.
#include "platform/standin/ion_device_standin.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/ion_device.h"

// Backs allocation requests with memfds and keeps the books on them. Opening records the new
// device's inode; each ioctl turns its descriptor back into an inode, must find it in that record,
// and is then dispatched to do_alloc, do_share or do_free. Those helpers work on the one global
// state and rely on the exported caller holding state_mutex. A handle leads to its memfd until it
// is freed or the state is reset. Open descriptors are not tracked but counted on demand from
// /proc.
#define WDN_STANDIN_EXPORT __attribute__((visibility("default")))

namespace {

// Both names surface in the /proc/self/fd links, which is how count_fds tells devices from
// buffers.
const char kDeviceName[] = "ion-device";
const char kBufferName[] = "ion-buffer";

struct Buffer {
    int memfd;          // the stand-in's own descriptor of the memory
    ino_t device;       // inode of the device descriptor that allocated it
    uint32_t len;
};

struct State {
    bool present = false;
    bool fail[ION_STANDIN_STEP_COUNT] = {};
    std::set<ino_t> devices; // inodes of every device opened since the last reset
    std::map<int32_t, Buffer> buffers;
    int32_t next_handle = 1;
    IonStandinStats stats = {};
};

std::mutex state_mutex;
State state;

// The inode identifies a device even through a duplicated descriptor; 0 stands for a failed fstat,
// which ion_device_ioctl refuses.
ino_t inode_of(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

int fail_with(int err) {
    errno = err;
    return -1;
}

// Descriptors of this process that refer to a stand-in memfd named `name`, other than `exclude`.
int count_fds(const char* name, const std::set<int>& exclude) {
    // The character after this prefix is checked as well, so a memfd named "ion-buffer2" would not
    // count as "ion-buffer".
    const std::string wanted = std::string("/memfd:") + name;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    const int own = dirfd(dir);
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd == own || exclude.count(fd)) continue;
        char target[256];
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminator, so one byte of the array is held back for it.
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        // The link reads "/memfd:<name> (deleted)".
        if (std::strncmp(target, wanted.c_str(), wanted.size()) == 0 &&
            (target[wanted.size()] == ' ' || target[wanted.size()] == '\0'))
            count++;
    }
    closedir(dir);
    return count;
}

int do_alloc(ino_t device, IonAllocationData* data) {
    // Recorded before any check, so a request that fails still shows in the statistics as it was
    // received.
    state.stats.allocs++;
    state.stats.last_len = data->len;
    state.stats.last_align = data->align;
    state.stats.last_heap_mask = data->heapIdMask;
    state.stats.last_flags = data->flags;
    // An armed failure wins over the length check: a zero length then gives ENOMEM, not EINVAL.
    if (state.fail[ION_STANDIN_ALLOC]) return fail_with(ENOMEM);
    if (data->len == 0) return fail_with(EINVAL);
    // Without MFD_ALLOW_SEALING the memfd would refuse the write seal that do_share adds for
    // ION_STANDIN_MAP.
    const int memfd = memfd_create(kBufferName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memfd < 0) return -1;
    if (ftruncate(memfd, static_cast<off_t>(data->len)) != 0) {
        // close may overwrite errno, so the ftruncate error is saved first.
        const int err = errno;
        close(memfd);
        return fail_with(err);
    }
    const int32_t handle = state.next_handle++;
    state.buffers[handle] = Buffer{memfd, device, data->len};
    data->handle = handle;
    return 0;
}

int do_share(ino_t device, IonFdData* data) {
    state.stats.shares++;
    auto it = state.buffers.find(data->handle);
    // A handle allocated through another device is refused just like an unknown one.
    if (it == state.buffers.end() || it->second.device != device) {
        state.stats.bad_requests++;
        return fail_with(EINVAL);
    }
    if (state.fail[ION_STANDIN_SHARE]) return fail_with(EINVAL);
    // The seal belongs to the memory, not to the descriptor: it stays after the step is switched
    // off, so later shares of this buffer cannot be mapped writable either. Adding it fails while
    // a writable shared mapping exists.
    if (state.fail[ION_STANDIN_MAP] && fcntl(it->second.memfd, F_ADD_SEALS, F_SEAL_WRITE) != 0) return -1;
    const int fd = fcntl(it->second.memfd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return -1;
    data->fd = fd;
    return 0;
}

int do_free(ino_t device, IonHandleData* data) {
    state.stats.frees++;
    state.stats.last_freed_handle = data->handle;
    auto it = state.buffers.find(data->handle);
    if (it == state.buffers.end() || it->second.device != device) {
        state.stats.bad_requests++;
        return fail_with(EINVAL);
    }
    close(it->second.memfd);
    state.buffers.erase(it);
    return 0;
}

}  // namespace

extern "C" WDN_STANDIN_EXPORT int ion_device_open(void) {
    std::lock_guard<std::mutex> lock(state_mutex);
    if (!state.present || state.fail[ION_STANDIN_OPEN]) return fail_with(ENODEV);
    const int fd = memfd_create(kDeviceName, MFD_CLOEXEC);
    if (fd < 0) return -1;
    state.devices.insert(inode_of(fd));
    state.stats.opens++;
    return fd;
}

extern "C" WDN_STANDIN_EXPORT int ion_device_ioctl(int fd, uint32_t request, void* arg) {
    std::lock_guard<std::mutex> lock(state_mutex);
    const ino_t device = inode_of(fd);
    if (device == 0 || !state.devices.count(device)) {
        state.stats.bad_requests++;
        return fail_with(fd < 0 ? EBADF : ENOTTY);
    }
    switch (request) {
    case ION_IOC_ALLOC:
        return do_alloc(device, static_cast<IonAllocationData*>(arg));
    case ION_IOC_SHARE:
        return do_share(device, static_cast<IonFdData*>(arg));
    case ION_IOC_FREE:
        return do_free(device, static_cast<IonHandleData*>(arg));
    default:
        state.stats.bad_requests++;
        return fail_with(ENOTTY);
    }
}

extern "C" WDN_STANDIN_EXPORT void ion_device_standin_reset(void) {
    std::lock_guard<std::mutex> lock(state_mutex);
    // The map is the only record of these descriptors, so they are closed before the state is
    // overwritten. Handles then start again at 1.
    for (auto& entry : state.buffers) close(entry.second.memfd);
    state = State{};
}

extern "C" WDN_STANDIN_EXPORT void ion_device_standin_enable(int present) {
    std::lock_guard<std::mutex> lock(state_mutex);
    state.present = present != 0;
}

extern "C" WDN_STANDIN_EXPORT void ion_device_standin_fail(IonStandinStep step, int fail) {
    std::lock_guard<std::mutex> lock(state_mutex);
    if (step >= 0 && step < ION_STANDIN_STEP_COUNT) state.fail[step] = fail != 0;
}

extern "C" WDN_STANDIN_EXPORT IonStandinStats ion_device_standin_stats(void) {
    std::lock_guard<std::mutex> lock(state_mutex);
    IonStandinStats stats = state.stats;
    std::set<int> own;
    for (const auto& entry : state.buffers) own.insert(entry.second.memfd);
    stats.live_handles = static_cast<int>(state.buffers.size());
    stats.live_device_fds = count_fds(kDeviceName, own);
    stats.live_share_fds = count_fds(kBufferName, own);
    return stats;
}

extern "C" WDN_STANDIN_EXPORT int ion_device_standin_peek(int32_t handle, uint32_t offset) {
    std::lock_guard<std::mutex> lock(state_mutex);
    auto it = state.buffers.find(handle);
    if (it == state.buffers.end() || offset >= it->second.len) return -1;
    unsigned char byte = 0;
    // pread leaves the file position alone, which the duplicates handed out by do_share have in
    // common. The byte is unsigned, so 0xFF returns 255 and stays distinct from -1.
    if (pread(it->second.memfd, &byte, 1, static_cast<off_t>(offset)) != 1) return -1;
    return byte;
}
