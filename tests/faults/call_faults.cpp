// The hooks behind call_faults.h, on the wrapped calls for the whole run.
#include "tests/faults/call_faults.h"

#include <errno.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include "platform/ion_device.h"
#include "platform/remote.h"
#include "tests/support/call_wrap.h"



namespace wdn_test::faults {
namespace {

// Static storage makes these counters zero before any constructor runs, so hooks may count calls
// during static initialisation.
std::atomic<int64_t> calls[kKindCount];
std::atomic<int64_t> blocksAllocated{0}, blocksFreed{0}, mappings{0}, unmaps{0};
// A value of -1 means that no failure is armed; it matches no Kind.
std::atomic<int> armedKind{-1};
std::atomic<int64_t> armedAt{0};
std::atomic<bool> wasDelivered{false};

// Counts the call; true when it is the one to fail.
bool fails(Kind kind) {
    // The call is counted before any test, so a failed call counts too, and n is its 1-based
    // number within its kind.
    const int64_t n = calls[kind].fetch_add(1) + 1;
    if (armedKind.load() != kind || n != armedAt.load()) return false;
    int expected = kind;
    // Swapping the kind for -1 disarms the fault in one atomic step, so one arming delivers at
    // most one failure even when several threads make calls.
    if (!armedKind.compare_exchange_strong(expected, -1)) return false;
    wasDelivered.store(true);
    return true;
}

}  // namespace

const char* name(Kind kind) {
    // The order must follow enum Kind, because the value is the index; a name left out would shift
    // those after it and leave a null pointer at the end.
    static const char* const names[kKindCount] = {
        "malloc", "calloc", "realloc", "pthread_create", "pthread_mutex_lock", "pthread_mutex_unlock",
        "pthread_cond_wait", "pthread_cond_timedwait", "pthread_cond_signal", "pthread_cond_broadcast",
        "ion_device_open", "ion_device_ioctl", "mmap", "munmap", "remote_handle_open", "remote_handle_invoke"};
    return names[kind];
}

void reset_counts() {
    for (auto& c : calls) c.store(0);
    blocksAllocated.store(0);
    blocksFreed.store(0);
    mappings.store(0);
    unmaps.store(0);
}

// The counters are loaded one after another, not as one snapshot, so totals agree with each other
// only while no other thread is making hooked calls.
Counts counts() {
    Counts out;
    for (int k = 0; k < kKindCount; k++) out.calls[k] = calls[k].load();
    out.blocksAllocated = blocksAllocated.load();
    out.blocksFreed = blocksFreed.load();
    out.mappings = mappings.load();
    out.unmaps = unmaps.load();
    return out;
}

void fail_nth(Kind kind, int64_t nth) {
    // Disarming passes through here too, so delivered() has to be read before a call with nth 0
    // clears it.
    wasDelivered.store(false);
    // The target is an absolute call number: with 5 calls counted and nth 2 it becomes 7. It is
    // stored before armedKind, so a hook that sees the newly armed kind also sees its target.
    armedAt.store(calls[kind].load() + nth);
    armedKind.store(nth > 0 ? kind : -1);
}

bool delivered() { return wasDelivered.load(); }

}  // namespace wdn_test::faults

namespace {

namespace faults = wdn_test::faults;
using faults::fails;
namespace wrap = wdn_test::wrap;


void* hook_malloc(size_t size) {
    if (fails(faults::kMalloc)) return nullptr;
    void* p = wrap::real_malloc(size);
    if (p) faults::blocksAllocated++;
    return p;
}

void* hook_calloc(size_t n, size_t size) {
    if (fails(faults::kCalloc)) return nullptr;
    void* p = wrap::real_calloc(n, size);
    if (p) faults::blocksAllocated++;
    return p;
}

void* hook_realloc(void* old, size_t size) {
    // As with a real failure, the old block stays valid and still belongs to the caller.
    if (fails(faults::kRealloc)) return nullptr;
    void* p = wrap::real_realloc(old, size);
    // Resizing an existing block leaves the number of live blocks unchanged, so only a call with a
    // null old pointer counts as an allocation.
    if (p && !old) faults::blocksAllocated++;
    return p;
}

void hook_free(void* p) {
    // Freeing null is legal and releases nothing; counting it would upset the balance with
    // blocksAllocated.
    if (p) faults::blocksFreed++;
    wrap::real_free(p);
}

int hook_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*fn)(void*), void* arg) {
    // Thread functions return their error code instead of setting errno, and so do the hooks for
    // mutexes and condition variables.
    if (fails(faults::kThreadCreate)) return EAGAIN;
    return wrap::real_pthread_create(t, a, fn, arg);
}

int hook_pthread_mutex_lock(pthread_mutex_t* m) {
    if (fails(faults::kMutexLock)) return EINVAL;
    return wrap::real_pthread_mutex_lock(m);
}

int hook_pthread_mutex_unlock(pthread_mutex_t* m) {
    // The fault is decided first but the mutex is released either way; otherwise the next thread
    // to lock it would block forever.
    const bool failing = fails(faults::kMutexUnlock);
    const int rc = wrap::real_pthread_mutex_unlock(m);
    return failing ? EPERM : rc;
}

int hook_pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    // Returning without the real wait means the mutex was never released, so the caller still owns
    // it and must unlock it.
    if (fails(faults::kCondWait)) return EINVAL;
    return wrap::real_pthread_cond_wait(c, m);
}

int hook_pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    if (fails(faults::kCondTimedWait)) return EINVAL;
    return wrap::real_pthread_cond_timedwait(c, m, t);
}

int hook_pthread_cond_signal(pthread_cond_t* c) {
    if (fails(faults::kCondSignal)) return EINVAL;
    return wrap::real_pthread_cond_signal(c);
}

int hook_pthread_cond_broadcast(pthread_cond_t* c) {
    if (fails(faults::kCondBroadcast)) return EINVAL;
    return wrap::real_pthread_cond_broadcast(c);
}

int hook_ion_device_open(void) {
    if (fails(faults::kIonOpen)) {
        errno = ENODEV;
        return -1;
    }
    return wrap::real_ion_device_open();
}

int hook_ion_device_ioctl(int fd, uint32_t request, void* arg) {
    if (fails(faults::kIonIoctl)) {
        // A free request is carried out even when it is to fail, so the handle does not stay live.
        // errno is set afterwards because the real call may change it.
        if (request == ION_IOC_FREE) wrap::real_ion_device_ioctl(fd, request, arg);
        errno = ENOMEM;
        return -1;
    }
    return wrap::real_ion_device_ioctl(fd, request, arg);
}

void* hook_mmap(void* addr, size_t len, int prot, int flags, int fd, off_t off) {
    if (fails(faults::kMmap)) {
        errno = ENOMEM;
        // mmap reports failure with MAP_FAILED, which is not null.
        return MAP_FAILED;
    }
    void* p = wrap::real_mmap(addr, len, prot, flags, fd, off);
    if (p != MAP_FAILED) faults::mappings++;
    return p;
}

int hook_munmap(void* addr, size_t len) {
    const bool failing = fails(faults::kMunmap);
    const int rc = wrap::real_munmap(addr, len);
    // Counts what was really unmapped, whatever the caller is told, so a faulted munmap still
    // balances its mapping.
    if (rc == 0) faults::unmaps++;
    if (failing) {
        errno = EINVAL;
        return -1;
    }
    return rc;
}

int hook_remote_handle_open(const char* name, remote_handle* handle) {
    // Any error is in the return value; the handle is not written.
    if (fails(faults::kRemoteOpen)) return 0x200;
    return wrap::real_remote_handle_open(name, handle);
}

int hook_remote_handle_invoke(remote_handle handle, uint32_t descriptor, RemoteArg* args) {
    if (fails(faults::kRemoteInvoke)) return 0x201;
    return wrap::real_remote_handle_invoke(handle, descriptor, args);
}

// Installed before any other static initialisation, so that every call is counted.
struct Install {
    Install() {
        wrap::on_malloc(&hook_malloc);
        wrap::on_calloc(&hook_calloc);
        wrap::on_realloc(&hook_realloc);
        wrap::on_free(&hook_free);
        wrap::on_pthread_create(&hook_pthread_create);
        wrap::on_pthread_mutex_lock(&hook_pthread_mutex_lock);
        wrap::on_pthread_mutex_unlock(&hook_pthread_mutex_unlock);
        wrap::on_pthread_cond_wait(&hook_pthread_cond_wait);
        wrap::on_pthread_cond_timedwait(&hook_pthread_cond_timedwait);
        wrap::on_pthread_cond_signal(&hook_pthread_cond_signal);
        wrap::on_pthread_cond_broadcast(&hook_pthread_cond_broadcast);
        wrap::on_ion_device_open(&hook_ion_device_open);
        wrap::on_ion_device_ioctl(&hook_ion_device_ioctl);
        wrap::on_mmap(&hook_mmap);
        wrap::on_munmap(&hook_munmap);
        wrap::on_remote_handle_open(&hook_remote_handle_open);
        wrap::on_remote_handle_invoke(&hook_remote_handle_invoke);
    }
};
// 101 is the earliest priority open to programs, as lower ones are reserved for the
// implementation. At the default priority, constructors in other source files could make calls
// before the hooks are in place.
__attribute__((init_priority(101))) const Install install;

}  // namespace
