// Shift, denoise, shift back, average.
#include "tools/passes.h"

#include <algorithm>
#include <cstring>
#include <memory>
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
} // namespace

namespace {
// Mirrored copy of rows [y0, y1) of a shifted plane whose samples are `c` bytes wide (2 for
// interleaved chroma pairs, which move together). The row itself is one copy; only the border
// columns are mirrored sample by sample.
void shift_rows(const uint8_t* src, uint32_t w, uint32_t h, uint32_t c, uint8_t* dst, uint32_t dw, uint32_t dx,
                uint32_t dy, uint32_t y0, uint32_t y1) {
    for (uint32_t y = y0; y < y1; y++) {
        const uint8_t* row = src + size_t(mirror(int64_t(y) - dy, h)) * w * c;
        uint8_t* out = dst + size_t(y) * dw * c;
        for (uint32_t x = 0; x < dx; x++) std::memcpy(out + size_t(x) * c, row + size_t(mirror(int64_t(x) - dx, w)) * c, c);
        std::memcpy(out + size_t(dx) * c, row, size_t(w) * c);
        for (uint32_t x = dx + w; x < dw; x++)
            std::memcpy(out + size_t(x) * c, row + size_t(mirror(int64_t(x) - dx, w)) * c, c);
    }
}

// The rounded mean of n sums: counts that are powers of two (the usual 2, 4, 8) round with a
// shift, which the compiler vectorises; other counts look every reachable sum (at most 255 n,
// plus n / 2 of rounding) up in a table instead of dividing by a run-time count per sample.
struct Mean {
    uint32_t n = 1, shift = 0;  // shift > 0: n is 1 << shift
    std::vector<uint8_t> table; // otherwise: the mean of every sum up to 255 n + n - 1
};

Mean make_mean(uint32_t n) {
    Mean m;
    m.n = n;
    for (uint32_t k = 1; k <= 3; k++)
        if (n == (1u << k)) m.shift = k;
    if (!m.shift) {
        m.table.resize(size_t(n) * 255 + n);
        for (uint32_t sum = 0; sum < m.table.size(); sum++)
            m.table[sum] = uint8_t(std::min<uint32_t>((sum + n / 2) / n, 255));
    }
    return m;
}
} // namespace

void shift_plane(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dx,
                 uint32_t dy) {
    shift_rows(src, w, h, 1, dst, dw, dx, dy, 0, dh);
}

void add_unshifted(const uint8_t* src, uint32_t dw, uint32_t dx, uint32_t dy, uint16_t* acc, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; y++) {
        const uint8_t* row = src + size_t(y + dy) * dw + dx;
        uint16_t* a = acc + size_t(y) * w;
        for (uint32_t x = 0; x < w; x++) a[x] += row[x];
    }
}

void average_passes(const uint16_t* acc, uint32_t n, uint8_t* dst, size_t count) {
    const Mean m = make_mean(n);
    if (m.shift) {
        const uint32_t half = n / 2;
        for (size_t i = 0; i < count; i++) dst[i] = uint8_t(std::min<uint32_t>((acc[i] + half) >> m.shift, 255));
        return;
    }
    const size_t top = m.table.size() - 1; // n passes cannot sum above 255 n
    for (size_t i = 0; i < count; i++) dst[i] = m.table[std::min<size_t>(acc[i], top)];
}

namespace {
// One plane of the frame and its place in the padded copies.
struct PlanePair {
    uint8_t* frame;      // the frame's plane: read for every shift-in, written once at the end
    uint32_t w, h, c;    // samples per row, rows, bytes per sample
    uint32_t dw, dh;     // the copy's samples per row and rows
    uint8_t* copy[2];    // the plane in each of the two copies
    uint16_t* acc;       // w * c sums, row stride w * c
};

// How a pass's result goes into the sums: the first pass stores, the middle ones add, the last
// one adds and writes the rounded mean into the frame (so the sums are read once and never
// cleared). A single shifted pass is copied back as it is; two passes are averaged straight from
// their two copies (Pair).
enum class Fold { Store, Add, Finish, Only, Pair };

// For Pair, the first of the two passes is read from `first` at shift `d0`.
void fold_rows(const PlanePair& p, const uint8_t* copy, const Shift& d, Fold fold, const Mean& m, uint32_t y0,
               uint32_t y1, const uint8_t* first = nullptr, Shift d0 = {0, 0}) {
    const size_t n = size_t(p.w) * p.c;
    for (uint32_t y = y0; y < y1; y++) {
        const uint8_t* v = copy + (size_t(y + d.dy) * p.dw + d.dx) * p.c;
        if (fold == Fold::Pair) {
            const uint8_t* u = first + (size_t(y + d0.dy) * p.dw + d0.dx) * p.c;
            uint8_t* out = p.frame + size_t(y) * n;
            for (size_t x = 0; x < n; x++) out[x] = uint8_t((unsigned(u[x]) + v[x] + 1) >> 1);
            continue;
        }
        // No sums exist for one or two passes, so their row is found only where they are used.
        uint16_t* a = fold == Fold::Only ? nullptr : p.acc + size_t(y) * n;
        uint8_t* out = p.frame + size_t(y) * n;
        switch (fold) {
        case Fold::Only: std::memcpy(out, v, n); break;
        case Fold::Store:
            for (size_t x = 0; x < n; x++) a[x] = v[x];
            break;
        case Fold::Add:
            for (size_t x = 0; x < n; x++) a[x] = uint16_t(a[x] + v[x]);
            break;
        case Fold::Pair: break;
        case Fold::Finish:
            // Sums of n passes stay below 255 n + n / 2, so 16 bits hold them and the mean fits a byte.
            if (m.shift) {
                const uint16_t half = uint16_t(m.n / 2);
                const unsigned s = m.shift;
                for (size_t x = 0; x < n; x++) out[x] = uint8_t(uint16_t(a[x] + v[x] + half) >> s);
            } else {
                for (size_t x = 0; x < n; x++) out[x] = m.table[a[x] + v[x]];
            }
            break;
        }
    }
}

// Below this many copy rows the per-pass work is too small to be worth threads.
constexpr uint32_t kRowsPerThread = 128;
constexpr unsigned kMaxThreads = 8;

// Helpers beside a library call. Their share of a pass (a fold and a shift, a few milliseconds of
// streaming) is far shorter than the call, so more of them only cost: every thread started and
// joined per pass lies on the frame's critical path, and a burst of many streaming threads takes
// cores, cache and memory bandwidth from the library's own workers at the start of every call.
constexpr unsigned kHelpersBesideCall = 2;

unsigned thread_count(uint32_t rows) {
    unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return std::max(1u, std::min({hw, kMaxThreads, rows / kRowsPerThread}));
}

// Runs job(t, threads) on `threads` threads, job 0 on the caller's; joins them all on the way
// out, also when the caller's share throws.
class Crew {
public:
    Crew() = default;
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() { join(); }
    void start(unsigned threads, const std::function<void(unsigned)>& job) {
        for (unsigned t = 0; t < threads; t++) workers_.emplace_back(job, t);
    }
    void join() {
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

private:
    std::vector<std::thread> workers_;
};

// Rows [lo, hi) of band t of `count` bands of `rows` rows.
inline uint32_t band_edge(uint32_t rows, unsigned t, unsigned count) { return uint32_t(uint64_t(rows) * t / count); }
} // namespace

bool denoise_shifted(Frame& frame, const FrameSettings& settings, uint32_t requestedSegmentHeight,
                     const std::vector<Shift>& shifts, const FrameDenoiser& denoise, PassBuffers* reuse) {
    if (shifts.empty()) return true;
    if (shifts.size() == 1 && shifts[0].dx == 0 && shifts[0].dy == 0) return denoise(frame, settings);
    if (!settings.denoiseLuma && !settings.denoiseCb && !settings.denoiseCr) return true;

    const uint32_t W = frame.width, H = frame.height, sub = frame.subsampling;
    const uint32_t cw = frame.cw(), ch = frame.ch();
    const uint32_t PW = W + kShiftPad, PH = H + kShiftPad;
    const uint32_t pcw = chroma_width(PW, sub), pch = chroma_height(PH, sub);
    FrameSettings s = settings;
    s.segmentHeight = segment_height_for(PH, requestedSegmentHeight);

    // Two copies: while the library denoises one, helper threads fold the previous pass's result
    // into the sums and shift the next pass into the other. Interleaved chroma is shifted and
    // summed as pairs, so it is never split into planes. Two passes need no sums: the last fold
    // reads the first pass straight from its copy.
    const size_t passes = shifts.size();
    PassBuffers local;
    PassBuffers& b = reuse ? *reuse : local;
    for (size_t i = 0; i < std::min<size_t>(passes, 2); i++) {
        Frame& c = b.copies[i];
        if (c.width != PW || c.height != PH || c.subsampling != sub || c.planeFormat != frame.planeFormat)
            c = make_frame(PW, PH, sub, frame.planeFormat);
    }
    Frame* copies = b.copies;
    std::vector<PlanePair> planes;
    planes.push_back({frame.y.data(), W, H, 1, PW, PH, {copies[0].y.data(), copies[1].y.data()}, nullptr});
    if (frame.planeFormat == 1) {
        planes.push_back({frame.chroma.data(), cw, ch, 1, pcw, pch, {copies[0].chroma.data(), copies[1].chroma.data()},
                          nullptr});
        planes.push_back({frame.cb.data(), cw, ch, 1, pcw, pch, {copies[0].cb.data(), copies[1].cb.data()}, nullptr});
    } else {
        planes.push_back({frame.chroma.data(), cw, ch, 2, pcw, pch, {copies[0].chroma.data(), copies[1].chroma.data()},
                          nullptr});
    }
    // The first pass writes the sums before anything reads them, so stale contents do no harm.
    if (passes > 2)
        for (size_t i = 0; i < planes.size(); i++) {
            std::vector<uint16_t>& sum = b.sums[i];
            sum.resize(size_t(planes[i].w) * planes[i].h * planes[i].c);
            planes[i].acc = sum.data();
        }
    const Mean mean = make_mean(uint32_t(passes));

    // The first shift and the last fold hold up the frame, so they take every thread; beside a
    // library call only a few helpers run.
    const unsigned threads = thread_count(PH);
    const unsigned helpers = std::min(threads, kHelpersBesideCall);
    // Band t of the copy's rows in every plane: fold pass `done` (if any) out of those rows, then
    // shift pass `next` (if any) into them. A thread reads and writes only its own rows of the
    // copy, so the shift-in never overwrites rows another thread has still to fold.
    auto work = [&](unsigned t, unsigned count, long done, long next) {
        for (const PlanePair& p : planes) {
            const uint32_t lo = band_edge(p.dh, t, count), hi = band_edge(p.dh, t + 1, count);
            if (passes == 2 && done == 0) {
                // Two passes are folded together from both copies once the second is done.
            } else if (done >= 0) {
                const Shift& d = shifts[size_t(done)];
                Fold f = passes == 1   ? Fold::Only
                         : passes == 2 ? Fold::Pair
                         : done == 0   ? Fold::Store
                         : size_t(done) + 1 == passes ? Fold::Finish
                                                      : Fold::Add;
                // Frame row y sits in copy row y + dy. The pair fold reads rows of both copies, but
                // runs after the last call with nothing shifted in, so its bands may cross.
                auto frame_row = [&](uint32_t copyRow) { return std::min(p.h, copyRow > d.dy ? copyRow - d.dy : 0); };
                fold_rows(p, p.copy[done & 1], d, f, mean, frame_row(lo), frame_row(hi), p.copy[0], shifts[0]);
            }
            if (next >= 0)
                shift_rows(p.frame, p.w, p.h, p.c, p.copy[next & 1], p.dw, shifts[size_t(next)].dx,
                           shifts[size_t(next)].dy, lo, hi);
        }
    };
    auto all_threads = [&](long done, long next) {
        Crew crew;
        crew.start(threads - 1, [&](unsigned t) { work(t + 1, threads, done, next); });
        work(0, threads, done, next);
    };

    all_threads(-1, 0);
    for (size_t k = 0; k < passes; k++) {
        // The helpers touch only the other copy and the sums, never the copy being denoised, and
        // the frame's planes are only read until the last pass has been denoised.
        Crew crew;
        const long done = long(k) - 1, next = k + 1 < passes ? long(k) + 1 : -1;
        if (done >= 0 || next >= 0) crew.start(helpers, [&](unsigned t) { work(t, helpers, done, next); });
        const bool ok = denoise(copies[k & 1], s);
        crew.join();
        if (!ok) return false;
    }
    all_threads(long(passes) - 1, -1);
    return true;
}

} // namespace wdn_tool
