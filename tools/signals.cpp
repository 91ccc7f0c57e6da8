// The table of temporary files and the signal handlers that unlink them. Only async-signal-safe
// calls happen in the handler (unlink, _exit), and the slots' states are lock-free atomics.
#include "tools/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace wdn_tool {

namespace {
constexpr int kSlots = 8;
constexpr size_t kPathBytes = 4096;

// 0: free, 1: being filled in by its owner, 2: holds a path the handler unlinks.
struct Slot {
    std::atomic<int> state{0};
    char path[kPathBytes];
};
Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slot states");

extern "C" void on_stop_signal(int signo) {
    for (Slot& s : slots)
        if (s.state.load(std::memory_order_acquire) == 2) unlink(s.path);
    _exit(128 + signo);
}
} // namespace

void install_cleanup_handlers() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop_signal;
    sigfillset(&sa.sa_mask); // one handler at a time
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int register_temporary(const char* path) {
    size_t n = std::strlen(path);
    if (n >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; i++) {
        int expected = 0;
        if (!slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) continue;
        std::memcpy(slots[i].path, path, n + 1);
        slots[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void release_temporary(int slot) {
    if (slot >= 0 && slot < kSlots) slots[slot].state.store(0, std::memory_order_release);
}

} // namespace wdn_tool
