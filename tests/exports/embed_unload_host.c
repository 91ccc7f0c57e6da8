/* A host that loads the library with dlopen, denoises a frame (which starts the library's worker
 * threads), closes the library and then wakes the parked workers with a signal: the library must
 * stay mapped while its threads exist, or they resume in unmapped code.
 * Usage: embed_unload_host LIBRARY_PATH */
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "tests/exports/embed_frame.h"

static int woken = 0;
static void on_signal(int sig) {
    (void)sig;
    const int saved = errno;
    __atomic_add_fetch(&woken, 1, __ATOMIC_RELAXED);
    errno = saved;
}

enum { kMaxThreads = 64 };

/* The process's thread ids, at most kMaxThreads; returns how many. */
static int thread_ids(pid_t* ids) {
    int n = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == NULL) return 0;
    struct dirent* e;
    while ((e = readdir(dir)) != NULL && n < kMaxThreads)
        if (e->d_name[0] != '.') ids[n++] = (pid_t)atoi(e->d_name);
    closedir(dir);
    return n;
}

/* Sends SIGUSR1 to every thread that did not exist before (the library's workers); returns how
 * many were sent one. Threads of the runtime (a sanitizer's, an emulator's) are left alone. */
static int signal_new_threads(const pid_t* before, int nBefore) {
    pid_t now[kMaxThreads];
    const int n = thread_ids(now);
    int sent = 0;
    for (int i = 0; i < n; i++) {
        int old = 0;
        for (int j = 0; j < nBefore; j++) old |= now[i] == before[j];
        if (!old && syscall(SYS_tgkill, getpid(), now[i], SIGUSR1) == 0) sent++;
    }
    return sent;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        printf("dlopen: %s\n", dlerror());
        return 1;
    }
    int (*denoise)(DenoiseRequest*) = (int (*)(DenoiseRequest*))dlsym(lib, "camera_denoising_manager");
    static EmbedFrame f;
    embed_frame_fill(&f);
    pid_t before[kMaxThreads];
    const int nBefore = thread_ids(before);
    if (denoise == NULL || denoise(&f.req) != 1) {
        printf("the frame was not denoised\n");
        return 1;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGUSR1, &sa, NULL);
    dlclose(lib);
    const int stillLoaded = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) != NULL;
    const int sent = signal_new_threads(before, nBefore);
    const struct timespec pause = {0, 200 * 1000 * 1000};
    nanosleep(&pause, NULL);
    const int handled = __atomic_load_n(&woken, __ATOMIC_RELAXED);
    if (!stillLoaded) printf("the library was unmapped while its workers exist\n");
    if (sent < 3) printf("%d threads to wake, 3 workers expected\n", sent);
    /* A sanitizer's own thread may block the signal: the three workers must take it. */
    if (handled < 3) printf("%d of %d signals handled\n", handled, sent);
    const int ok = stillLoaded && sent >= 3 && handled >= 3;
    if (ok) printf("%d threads woken after dlclose\n", sent);
    return ok ? 0 : 1;
}
