// What the process holds, for tests that check a call leaves no thread or memory behind.
#ifndef WDN_TESTS_SUPPORT_PROCESS_PROBES_H
#define WDN_TESTS_SUPPORT_PROCESS_PROBES_H

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace wdn_test {

// Threads of this process, counted from /proc/self/task.
inline int threads_now() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Threads of this process once there are at most at_most, or after two seconds: detached
// threads that have ended leave the task list a moment later.
inline int threads_settled(int at_most) {
    int n = threads_now();
    for (int i = 0; i < 200 && n > at_most; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = threads_now();
    }
    return n;
}

// The least count of this process's threads seen over two seconds: the threads that stay, without
// the detached ones of a call just made that are still leaving the task list (under qemu that can
// take a while).
inline int threads_floor() {
    int least = threads_now();
    for (int i = 0; i < 200; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        least = std::min(least, threads_now());
    }
    return least;
}

}  // namespace wdn_test

#endif
