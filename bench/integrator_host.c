/* The integrator's process: a plain C program that includes only wdn.h, loads the shared
 * library with dlopen and streams one real noisy frame through camera_denoising_manager from a
 * pool of frame buffers of its own (mmap'd, so the host's heap holds nothing large), with glibc's
 * allocator as the process gets it. For each call it measures the wall time, the page faults of
 * the whole process, and the heap blocks and bytes allocated (counted at malloc, calloc and
 * realloc, which this program defines and forwards to glibc's own, so the allocator's behaviour
 * is glibc's), and the library's heap in use at its peak and after the last call. Before each call it copies the source
 * frame into the next pool buffer and times that copy: the ratio to a copy of the frame measured in the same run.
 *
 *   integrator_host LIBRARY FRAME.nv21 WIDTH HEIGHT FORMAT COMPLEXITY [FRAMES [OUT]]
 *
 * integrator_host_any is the same program without the counting, so that another allocator can be
 * loaded with LD_PRELOAD (the heap figures then print as zero).
 *
 * FORMAT 0 hands the NV21 chroma over interleaved, 1 as separate Cr and Cb planes (split once
 * here). OUT receives the last frame as handed back (so two builds of the library can be compared
 * byte for byte). Segment height 512, overlap 16, the thresholds the wdn tool chooses for the 12 MP
 * benchmark frame at noise level 10 (wdn -v), halved at half resolution. Prints one line. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#include "wdn.h"

/* ---- allocation counting: glibc's allocator, counted ---- */
#if defined(INTEGRATOR_HOST_ANY_ALLOCATOR)
/* Built without the counting (integrator_host_any): malloc is whatever the process has, for
 * example an allocator loaded with LD_PRELOAD; the counts print as zero. */
static volatile int counting = 0;
static long long countedBlocks = 0, countedBytes = 0, liveBytes = 0, peakBytes = 0;
#else
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void __libc_free(void*);

static volatile int counting = 0;
static long long countedBlocks = 0, countedBytes = 0;
/* Heap bytes in use (usable sizes) at every moment, and the most of it since the last reset. */
static long long liveBytes = 0, peakBytes = 0;

static void count(size_t bytes) {
    if (!counting) return;
    __atomic_add_fetch(&countedBlocks, 1, __ATOMIC_RELAXED);
    __atomic_add_fetch(&countedBytes, (long long)bytes, __ATOMIC_RELAXED);
}

static void live_change(void* p, int sign) {
    if (p == NULL) return;
    const long long now = __atomic_add_fetch(&liveBytes, sign * (long long)malloc_usable_size(p), __ATOMIC_RELAXED);
    long long peak = __atomic_load_n(&peakBytes, __ATOMIC_RELAXED);
    while (now > peak && !__atomic_compare_exchange_n(&peakBytes, &peak, now, 1, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

/* Visible to the library (the build hides symbols by default). */
#define HOST_EXPORT __attribute__((visibility("default")))

HOST_EXPORT void* malloc(size_t n) {
    count(n);
    void* p = __libc_malloc(n);
    live_change(p, 1);
    return p;
}
HOST_EXPORT void* calloc(size_t n, size_t size) {
    count(n * size);
    void* p = __libc_calloc(n, size);
    live_change(p, 1);
    return p;
}
HOST_EXPORT void* realloc(void* p, size_t n) {
    count(n);
    live_change(p, -1);
    void* q = __libc_realloc(p, n);
    live_change(q != NULL ? q : (n != 0 ? p : NULL), 1);
    return q;
}
HOST_EXPORT void free(void* p) {
    live_change(p, -1);
    __libc_free(p);
}

#endif

/* ---- the frame ---- */
static uint32_t q20(double v) {
    double q = floor(v * 1048576.0 + 0.5);
    if (!(q > 0)) return 0;
    return q >= (double)WDN_MAX_THRESHOLD_Q20 ? WDN_MAX_THRESHOLD_Q20 : (uint32_t)q;
}

static void set_thresholds(DenoiseThresholdSet* s, const double band[4], const double diag[4], double scale) {
    for (int k = 0; k < 4; k++) {
        s->bandThresholdQ20[k] = q20(band[k] * scale);
        s->diagonalThresholdQ20[k] = q20(diag[k] * scale);
    }
}

static void* map_bytes(size_t n) {
    void* p = mmap(NULL, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? NULL : p;
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long faults_now(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* v, int n) {
    qsort(v, (size_t)n, sizeof *v, by_value);
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

enum { kPool = 3, kMaxFrames = 1000 };

int main(int argc, char** argv) {
    if (argc < 7) {
        fprintf(stderr, "usage: integrator_host LIBRARY FRAME.nv21 WIDTH HEIGHT FORMAT COMPLEXITY [FRAMES [OUT]]\n");
        return 2;
    }
    const uint32_t w = (uint32_t)atoi(argv[3]), h = (uint32_t)atoi(argv[4]);
    const uint32_t format = (uint32_t)atoi(argv[5]), complexity = (uint32_t)atoi(argv[6]);
    int frames = argc > 7 ? atoi(argv[7]) : 60;
    if (frames < 2) frames = 2;
    if (frames > kMaxFrames) frames = kMaxFrames;
    const size_t lumaBytes = (size_t)w * h, chromaBytes = lumaBytes / 2, bytes = lumaBytes + chromaBytes;

    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    int (*denoise)(DenoiseRequest*) = (int (*)(DenoiseRequest*))dlsym(lib, "camera_denoising_manager");
    if (denoise == NULL) return 1;

    /* The source frame, once, in the layout handed over: NV21, or Y then Cr then Cb planes. */
    uint8_t* source = map_bytes(bytes);
    FILE* f = fopen(argv[2], "rb");
    if (source == NULL || f == NULL || fread(source, 1, bytes, f) != bytes) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    fclose(f);
    if (format == 1) {
        uint8_t* split = map_bytes(chromaBytes);
        const size_t pairs = chromaBytes / 2;
        for (size_t k = 0; k < pairs; k++) {
            split[k] = source[lumaBytes + 2 * k];             /* Cr */
            split[pairs + k] = source[lumaBytes + 2 * k + 1]; /* Cb */
        }
        memcpy(source + lumaBytes, split, chromaBytes);
        munmap(split, chromaBytes);
    }
    uint8_t* pool[kPool];
    for (int i = 0; i < kPool; i++) {
        pool[i] = map_bytes(bytes);
        if (pool[i] == NULL) return 1;
        memset(pool[i], 0, bytes); /* the host's buffers exist before the stream starts */
    }

    static const double yb[4] = {120.006, 124.598, 89.644, 23.043}, yd[4] = {119.964, 90.008, 144.919, 20.897};
    static const double bb[4] = {94.766, 113.501, 95.458, 42.214}, bd[4] = {53.245, 45.488, 76.484, 75.460};
    static const double rb[4] = {90.254, 101.074, 79.932, 38.129}, rd[4] = {47.843, 33.009, 65.213, 59.290};
    const double scale = complexity == 1 ? 1.0 : 0.5;
    DenoiseParams lp, cp;
    memset(&lp, 0, sizeof lp);
    memset(&cp, 0, sizeof cp);
    set_thresholds(&lp.luma, yb, yd, scale);
    set_thresholds(&cp.cb, bb, bd, scale);
    set_thresholds(&cp.cr, rb, rd, scale);

    static double callMs[kMaxFrames], copyMs[kMaxFrames], faults[kMaxFrames], allocBytes[kMaxFrames],
        allocBlocks[kMaxFrames], peakMB[kMaxFrames];
    const long long liveAtStart = __atomic_load_n(&liveBytes, __ATOMIC_RELAXED);
    for (int r = 0; r < frames; r++) {
        uint8_t* frame = pool[r % kPool];
        const double c0 = now_ms();
        memcpy(frame, source, bytes);
        copyMs[r] = now_ms() - c0;
        DenoiseRequest req;
        memset(&req, 0, sizeof req);
        req.width = w;
        req.height = h;
        req.subsampling = 0;
        req.overlapRows = 16;
        req.lumaParams = &lp;
        req.chromaParams = &cp;
        req.lumaPlane = frame;
        req.chromaPlane = frame + lumaBytes;
        req.cbPlane = format == 1 ? frame + lumaBytes + chromaBytes / 2 : NULL;
        req.planeFormat = format;
        req.segmentHeight = 512;
        req.lumaComplexity = complexity;
        req.chromaComplexity = complexity;
        countedBlocks = countedBytes = 0;
        __atomic_store_n(&peakBytes, __atomic_load_n(&liveBytes, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
        const long f0 = faults_now();
        counting = 1;
        const double t0 = now_ms();
        const int rc = denoise(&req);
        callMs[r] = now_ms() - t0;
        counting = 0;
        faults[r] = (double)(faults_now() - f0);
        allocBlocks[r] = (double)countedBlocks;
        allocBytes[r] = (double)countedBytes;
        peakMB[r] = (double)(__atomic_load_n(&peakBytes, __ATOMIC_RELAXED) - liveAtStart) / 1e6;
        if (rc != 1) {
            fprintf(stderr, "frame %d: result %d\n", r, rc);
            return 1;
        }
    }
    if (argc > 8) {
        FILE* out = fopen(argv[8], "wb");
        if (out == NULL || fwrite(pool[(frames - 1) % kPool], 1, bytes, out) != bytes) {
            fprintf(stderr, "cannot write %s\n", argv[8]);
            return 1;
        }
        fclose(out);
    }
    const double first = callMs[0], firstFaults = faults[0], firstBytes = allocBytes[0], firstBlocks = allocBlocks[0];
    const int n = frames - 1;
    const double ms = median(callMs + 1, n), copy = median(copyMs, frames);
    const double steadyFaults = median(faults + 1, n), steadyBytes = median(allocBytes + 1, n),
                 steadyBlocks = median(allocBlocks + 1, n);
    const double heldMB = (double)(__atomic_load_n(&liveBytes, __ATOMIC_RELAXED) - liveAtStart) / 1e6;
    double peak = 0;
    for (int r = 0; r < frames; r++) peak = peakMB[r] > peak ? peakMB[r] : peak;
    printf(
        "format %u complexity %u: first %.1f ms, median %.1f ms of %d (copy %.2f ms, %.1fx copy); "
        "faults first %.0f, per steady frame %.0f; allocated first %.1f MB in %.0f blocks, per steady "
        "call %.1f MB in %.0f blocks; heap peak %.1f MB, held after the last call %.1f MB\n",
        format, complexity, first, ms, n, copy, ms / copy, firstFaults, steadyFaults, firstBytes / 1e6, firstBlocks,
        steadyBytes / 1e6, steadyBlocks, peak, heldMB);
    return 0;
}
