// Shift, denoise, shift back, average.
#include "tools/passes.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tools/options.h"

namespace wdn_tool {

std::vector<Shift> shifts_for_passes(uint32_t n) {
    static const Shift eight[kMaxPasses] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {2, 2}, {3, 1}, {0, 3}, {1, 0}};
    if (n == 2) return {{0, 0}, {1, 1}};
    if (n < 1) n = 1;
    if (n > kMaxPasses) n = kMaxPasses;
    return std::vector<Shift>(eight, eight + n);
}

namespace {
// Mirror about the edge samples: -1 -> 1, n -> n - 2. Valid for i in (-n, 2n - 1).
inline uint32_t mirror(int64_t i, uint32_t n) {
    if (i < 0) i = -i;
    if (i >= int64_t(n)) i = 2 * (int64_t(n) - 1) - i;
    return uint32_t(i);
}

// Mirrors the border columns of a copy row of dw samples whose w frame samples start at dx.
inline void mirror_borders(uint8_t* out, uint32_t w, uint32_t dw, uint32_t dx) {
    const uint8_t* in = out + dx;
    for (uint32_t x = 0; x < dx; x++) out[x] = in[mirror(int64_t(x) - dx, w)];
    for (uint32_t x = dx + w; x < dw; x++) out[x] = in[mirror(int64_t(x) - dx, w)];
}

// Rows [y0, y1) of a copy of dw samples per row holding a w x h plane at (dx, dy), mirrored about
// the plane's edge samples around it.
void shift_rows(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dx, uint32_t dy,
                uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y < y1; y++) {
        uint8_t* out = dst + size_t(y) * dw;
        std::memcpy(out + dx, src + size_t(mirror(int64_t(y) - dy, h)) * w, w);
        mirror_borders(out, w, dw, dx);
    }
}

// The same from a plane of interleaved chroma pairs (w pairs per row), each component into a copy
// plane of its own: the first byte of each pair into `first`, the second into `second`. Both come
// out of one pass over the source row, which the compiler vectorises (the stride is a constant).
void shift_pair_rows(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* first, uint8_t* second, uint32_t dw,
                     uint32_t dx, uint32_t dy, uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y < y1; y++) {
        const uint8_t* row = src + size_t(mirror(int64_t(y) - dy, h)) * w * 2;
        uint8_t* a = first + size_t(y) * dw;
        uint8_t* b = second + size_t(y) * dw;
        uint8_t* ia = a + dx;
        uint8_t* ib = b + dx;
        for (uint32_t x = 0; x < w; x++) {
            ia[x] = row[2 * size_t(x)];
            ib[x] = row[2 * size_t(x) + 1];
        }
        mirror_borders(a, w, dw, dx);
        mirror_borders(b, w, dw, dx);
    }
}

// The rounded mean of N rows, one output sample at a time with its N inputs summed in registers:
// with N known to the compiler, the loop is vectorised and the division by N becomes a shift or a
// multiplication. The sums stay below 255 N + N / 2, so 16 bits hold them.
template <uint32_t N>
void mean_of(const uint8_t* const* rows, uint8_t* dst, size_t count) {
    const uint8_t* r[N];
    for (uint32_t k = 0; k < N; k++) r[k] = rows[k];
    for (size_t x = 0; x < count; x++) {
        uint16_t sum = N / 2;
        for (uint32_t k = 0; k < N; k++) sum = uint16_t(sum + r[k][x]);
        dst[x] = uint8_t(sum / N);
    }
}

using MeanFn = void (*)(const uint8_t* const*, uint8_t*, size_t);

// The mean of n rows for n in 1..kMaxPasses.
MeanFn mean_for(uint32_t n) {
    static const MeanFn fns[kMaxPasses] = {mean_of<1>, mean_of<2>, mean_of<3>, mean_of<4>,
                                           mean_of<5>, mean_of<6>, mean_of<7>, mean_of<8>};
    return fns[n - 1];
}
} // namespace

void shift_plane(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dx,
                 uint32_t dy) {
    shift_rows(src, w, h, dst, dw, dx, dy, 0, dh);
}

void average_rows(const uint8_t* const* rows, uint32_t n, uint8_t* dst, size_t count) {
    if (n >= 1 && n <= kMaxPasses) mean_for(n)(rows, dst, count);
}

// Threads kept from one frame to the next, blocked (not spinning) between jobs: starting and
// joining a crew of threads for every step of every frame cost a few tenths of a millisecond per
// 12 MP frame. Worker i runs the job posted to it; wait() returns once every posted job is done.
class PassWorkers {
public:
    explicit PassWorkers(unsigned count) : jobs_(count) {
        for (unsigned i = 0; i < count; i++) threads_.emplace_back([this, i] { serve(i); });
    }
    PassWorkers(const PassWorkers&) = delete;
    PassWorkers& operator=(const PassWorkers&) = delete;
    ~PassWorkers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    unsigned size() const { return unsigned(threads_.size()); }
    void post(unsigned i, std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_[i] = std::move(job);
            pending_++;
        }
        wake_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
    }
    // Runs job(t, count) for t in [0, count): job 0 on the caller's thread, the others on workers
    // 0 .. count - 2; returns when all are done.
    void run(unsigned count, const std::function<void(unsigned, unsigned)>& job) {
        for (unsigned t = 1; t < count; t++) post(t - 1, [&job, t, count] { job(t, count); });
        job(0, count);
        wait();
    }

private:
    void serve(unsigned i) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || jobs_[i]; });
            if (!jobs_[i]) return;
            std::function<void()> job = std::move(jobs_[i]);
            jobs_[i] = nullptr;
            lock.unlock();
            job();
            lock.lock();
            if (--pending_ == 0) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    unsigned pending_ = 0;
    bool stop_ = false;
};

namespace {
// One plane of the copies and where its samples are in the frame. The copies are always planar:
// the components of interleaved chroma pairs are shifted into planes of their own.
struct CopyPlane {
    uint8_t* frame;            // the frame's plane (its first sample)
    uint32_t w, h;             // samples per row and rows of the component
    uint32_t dw, dh;           // the copy's samples per row and rows
    uint8_t* copy[kMaxPasses]; // the plane in each pass's copy
};

// Below this many copy rows the work is too small to be worth threads.
constexpr uint32_t kRowsPerThread = 128;
constexpr unsigned kMaxThreads = 8;
// Threads shifting the next pass in beside a library call. The shift is a few percent of the
// call's time; more threads only take memory bandwidth from the library's workers sooner.
constexpr unsigned kHelpersBesideCall = 1;
// Samples of interleaved chroma averaged at a time: the means of both components stay in the
// first-level cache until they are interleaved.
constexpr uint32_t kPairChunk = 1024;

// The cores this process may run on (its affinity mask), not all the machine's.
unsigned usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned thread_count(uint32_t rows) {
    return std::max(1u, std::min({usable_cores(), kMaxThreads, rows / kRowsPerThread}));
}

// Rows [lo, hi) of band t of `count` bands of `rows` rows.
inline uint32_t band_edge(uint32_t rows, unsigned t, unsigned count) { return uint32_t(uint64_t(rows) * t / count); }

// A zeroed plane of n bytes. Where the system has transparent huge pages on request, the plane
// asks for them before its pages are first touched: the shifts, the library's reads and the
// averaging stream through every copy, and with 4 KB pages each of them keeps missing the TLB.
void fresh_plane(std::vector<uint8_t>& v, size_t n) {
    std::vector<uint8_t>().swap(v);
    v.reserve(n);
#ifdef MADV_HUGEPAGE
    const uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t lo = (reinterpret_cast<uintptr_t>(v.data()) + huge - 1) & ~(huge - 1);
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(v.data()) + n) & ~(huge - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#endif
    v.assign(n, 0);
}

// A planar frame (plane format 1) of zeros.
Frame make_copy(uint32_t w, uint32_t h, uint32_t sub) {
    Frame f;
    f.width = w;
    f.height = h;
    f.subsampling = sub;
    f.planeFormat = 1;
    fresh_plane(f.y, size_t(w) * h);
    fresh_plane(f.chroma, size_t(f.cw()) * f.ch());
    fresh_plane(f.cb, size_t(f.cw()) * f.ch());
    return f;
}
} // namespace

bool denoise_shifted(Frame& frame, const FrameSettings& settings, uint32_t requestedSegmentHeight,
                     const std::vector<Shift>& shifts, const FrameDenoiser& denoise, PassBuffers* reuse) {
    if (shifts.empty()) return true;
    if (shifts.size() > kMaxPasses) return false;
    if (shifts.size() == 1 && shifts[0].dx == 0 && shifts[0].dy == 0) return denoise(frame, settings);
    if (!settings.denoiseLuma && !settings.denoiseCb && !settings.denoiseCr) return true;

    const uint32_t W = frame.width, H = frame.height, sub = frame.subsampling;
    const uint32_t cw = frame.cw(), ch = frame.ch();
    const uint32_t PW = W + kShiftPad, PH = H + kShiftPad;
    const uint32_t pcw = chroma_width(PW, sub), pch = chroma_height(PH, sub);
    FrameSettings s = settings;
    s.segmentHeight = segment_height_for(PH, requestedSegmentHeight);

    // One copy per pass, so that the only work beside a library call is shifting the next pass in,
    // and the passes are averaged once, straight from their copies, when every call is done. The
    // copies are planar: the library then neither splits interleaved chroma into planes nor joins
    // it back in any call (the split is folded into the shift, the join into the averaging).
    const size_t passes = shifts.size();
    PassBuffers local;
    PassBuffers& b = reuse ? *reuse : local;
    if (b.copies.size() < passes) b.copies.resize(passes);
    for (size_t i = 0; i < passes; i++) {
        Frame& c = b.copies[i];
        if (c.width != PW || c.height != PH || c.subsampling != sub || c.planeFormat != 1)
            c = make_copy(PW, PH, sub);
    }
    const bool pairs = frame.planeFormat == 0;
    CopyPlane planes[3]; // Y, Cr, Cb, whichever the frame's storage
    auto plane = [&](CopyPlane& p, uint8_t* f, uint32_t w, uint32_t h, uint32_t dw, uint32_t dh,
                     std::vector<uint8_t> Frame::*member) {
        p = CopyPlane{f, w, h, dw, dh, {}};
        for (size_t i = 0; i < passes; i++) p.copy[i] = (b.copies[i].*member).data();
    };
    plane(planes[0], frame.y.data(), W, H, PW, PH, &Frame::y);
    plane(planes[1], frame.chroma.data(), cw, ch, pcw, pch, &Frame::chroma);
    plane(planes[2], pairs ? nullptr : frame.cb.data(), cw, ch, pcw, pch, &Frame::cb);

    const unsigned threads = thread_count(PH);
    const unsigned workers = std::max(threads - 1, kHelpersBesideCall);
    if (!b.workers || b.workers->size() < workers) b.workers = std::make_shared<PassWorkers>(workers);
    PassWorkers& pool = *b.workers;

    // Band t of `count` bands of the copy's rows in every plane, shifted in for pass k. Shifting
    // only reads the frame and writes pass k's copy.
    auto shift_in = [&](size_t k, unsigned t, unsigned count) {
        const Shift d = shifts[k];
        const CopyPlane& y = planes[0];
        shift_rows(y.frame, y.w, y.h, y.copy[k], y.dw, d.dx, d.dy, band_edge(y.dh, t, count), band_edge(y.dh, t + 1, count));
        const uint32_t lo = band_edge(pch, t, count), hi = band_edge(pch, t + 1, count);
        if (pairs) {
            shift_pair_rows(frame.chroma.data(), cw, ch, planes[1].copy[k], planes[2].copy[k], pcw, d.dx, d.dy, lo, hi);
        } else {
            for (int i = 1; i < 3; i++)
                shift_rows(planes[i].frame, cw, ch, planes[i].copy[k], pcw, d.dx, d.dy, lo, hi);
        }
    };

    // The first shift holds up the first call, so it takes every thread; then, while the library
    // denoises pass k, a helper shifts pass k + 1 into its own copy.
    pool.run(threads, [&](unsigned t, unsigned count) { shift_in(0, t, count); });
    for (size_t k = 0; k < passes; k++) {
        if (k + 1 < passes)
            for (unsigned t = 0; t < kHelpersBesideCall; t++)
                pool.post(t, [&shift_in, k, t] { shift_in(k + 1, t, kHelpersBesideCall); });
        bool ok = false;
        try {
            ok = denoise(b.copies[k], s);
        } catch (...) {
            pool.wait();
            throw;
        }
        pool.wait();
        if (!ok) return false;
    }

    // The mean of the passes, row by row on every thread: each frame row is read from every copy
    // at its shift and written once.
    const MeanFn mean = mean_for(uint32_t(passes));
    pool.run(threads, [&](unsigned t, unsigned count) {
        const uint8_t* rows[kMaxPasses];
        auto rows_at = [&](const CopyPlane& p, uint32_t y, uint32_t x) {
            for (size_t k = 0; k < passes; k++)
                rows[k] = p.copy[k] + size_t(y + shifts[k].dy) * p.dw + shifts[k].dx + x;
        };
        const CopyPlane& luma = planes[0];
        for (uint32_t y = band_edge(H, t, count), end = band_edge(H, t + 1, count); y < end; y++) {
            rows_at(luma, y, 0);
            mean(rows, luma.frame + size_t(y) * W, W);
        }
        const uint32_t y0 = band_edge(ch, t, count), y1 = band_edge(ch, t + 1, count);
        if (!pairs) {
            for (int i = 1; i < 3; i++)
                for (uint32_t y = y0; y < y1; y++) {
                    rows_at(planes[i], y, 0);
                    mean(rows, planes[i].frame + size_t(y) * cw, cw);
                }
            return;
        }
        // Interleaved chroma: the means of both components, a chunk at a time, then their pairs.
        uint8_t cr[kPairChunk], cb[kPairChunk];
        for (uint32_t y = y0; y < y1; y++) {
            uint8_t* out = frame.chroma.data() + size_t(y) * cw * 2;
            for (uint32_t x0 = 0; x0 < cw; x0 += kPairChunk) {
                const uint32_t len = std::min(kPairChunk, cw - x0);
                rows_at(planes[1], y, x0);
                mean(rows, cr, len);
                rows_at(planes[2], y, x0);
                mean(rows, cb, len);
                uint8_t* o = out + size_t(x0) * 2;
                for (uint32_t x = 0; x < len; x++) {
                    o[2 * x] = cr[x];
                    o[2 * x + 1] = cb[x];
                }
            }
        }
    });
    return true;
}

} // namespace wdn_tool
