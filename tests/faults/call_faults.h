// Every platform call the library makes during a frame passes through a link-time wrapper
// (-Wl,--wrap) in this test binary: each is counted, and the n-th call of one kind can be made to
// fail. Only atomics inside: a lock in a wrapper would itself be wrapped.
#ifndef WDN_TESTS_FAULTS_CALL_FAULTS_H
#define WDN_TESTS_FAULTS_CALL_FAULTS_H

#include <cstdint>

namespace wdn_test::faults {

enum Kind : int {
    kMalloc, kCalloc, kRealloc, kThreadCreate, kMutexLock, kMutexUnlock, kCondWait, kCondTimedWait,
    kCondSignal, kCondBroadcast, kIonOpen, kIonIoctl, kMmap, kMunmap, kRemoteOpen, kRemoteInvoke,
    kKindCount
};

const char* name(Kind kind);

// Calls of each kind since the last reset, and the library's heap blocks handed out and freed.
struct Counts {
    int64_t calls[kKindCount];
    int64_t blocksAllocated;
    int64_t blocksFreed;
    int64_t mappings;  // successful mmap calls
    int64_t unmaps;
};

void reset_counts();
Counts counts();

// The nth call (1-based) of `kind` from now fails; 0 disarms. Failing calls act as the platform's
// own failures do: allocations return null, thread creation starts nothing (EAGAIN), a lock fails
// without locking, a wait returns at once with the mutex held, a signal wakes nobody, the ION and
// remote calls return their error without doing anything. Releases are the exception: a failing
// unlock still unlocks, and a failing munmap or ION free request still releases (as the kernel
// does when the descriptor closes), so that what is checked is that the library asked.
void fail_nth(Kind kind, int64_t nth);
// True once the armed failure has been delivered.
bool delivered();

}  // namespace wdn_test::faults

#endif
