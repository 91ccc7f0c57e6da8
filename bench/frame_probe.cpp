// The wrappers behind frame_probe.h: each kernel table the pipeline and the chroma threads ask for
// is replaced by a table of timing shims around the real entries; memcpy, the two segment
// functions and the execution are timed around the real calls.
#include "bench/frame_probe.h"

#include <atomic>
#include <chrono>
#include <cstddef>

#include "denoise/denoise_kernels.h"
#include "manager/chroma_kernels.h"
#include "transform/dwt53_kernels.h"
#include "transform/haar_kernels.h"
#include "wdn.h"

extern "C" {
// The linker's --wrap option sends undefined references to a symbol to __wrap_symbol and lets
// __real_symbol reach the original, so each declaration here needs its matching __wrap_ definition
// at the end of the file. C linkage keeps the names exactly as the linker expects them.
const HaarKernels* __real_haar_kernels(void);
const Dwt53Kernels* __real_dwt53_kernels(void);
const DenoiseKernels* __real_denoise_kernels(void);
const ChromaKernels* __real_chroma_kernels(void);
void* __real_memcpy(void* dst, const void* src, size_t n);
int __real_wavelet_denoising_arm_segment(SegmentWorkItem* item);
int __real_wavelet_denoising_nox_segment(SegmentWorkItem* item);
int __real_dynamic_work_partition_execute(WorkPartition* wp);
}

namespace wdn_bench::probe {
namespace {

std::atomic<bool> on{false};
// Times are inclusive: a memcpy made inside a CPU segment adds to both kCopiesInSegments and
// kSegmentCpu, so the items must not be added up to a total. Concurrent threads add to the same
// sum, which can therefore exceed the elapsed time.
std::atomic<int64_t> ns[kItemCount];
std::atomic<int64_t> count[kItemCount];
// Per thread, so a copy counts as inside a segment only if its own thread is running one. It is a
// depth and not a flag, so that a nested segment's return would not end the outer one.
thread_local int segmentDepth = 0;

// The real tables, null until the matching getter wrapper has run. The shims dereference them
// unchecked, which holds because a shim is reachable only through a timed table, and that is
// handed out after the store.
std::atomic<const HaarKernels*> haar{nullptr};
std::atomic<const Dwt53Kernels*> dwt53{nullptr};
std::atomic<const DenoiseKernels*> denoise{nullptr};
std::atomic<const ChromaKernels*> chroma{nullptr};

struct Timer {
    Item item;
    // Decided once at construction: a call running while probing is switched off is still recorded
    // in full, and one begun before it was switched on is left out, since its start was never set.
    bool active;
    std::chrono::steady_clock::time_point start;
    explicit Timer(Item i) : item(i), active(on.load(std::memory_order_relaxed)) {
        if (active) start = std::chrono::steady_clock::now();
    }
    // Runs when the shim's scope ends, after the real call, so a Timer must be declared before
    // that call. Time and count are two separate atomic updates, so a reader in between can see
    // the time without its call.
    ~Timer() {
        if (!active) return;
        ns[item] += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        count[item]++;
    }
};

void haar_forward(const uint8_t* s, int16_t* d, uint32_t w, uint32_t h) {
    Timer t(kHaarForward);
    haar.load()->dwt_haar2d(s, d, w, h);
}
void haar_inverse(const int16_t* c, uint8_t* d, uint32_t w, uint32_t r, uint32_t o) {
    Timer t(kHaarInverse);
    haar.load()->idwt_haar2d(c, d, w, r, o);
}
// Shares its item with the whole-plane forward, so call counts depend on the route taken: 8 rows
// fed pair by pair add 4 calls, one dwt_haar2d adds 1.
void haar_pair(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo, uint32_t w) {
    Timer t(kHaarForward);
    haar.load()->fwd_row_pair(r0, r1, up, lo, w);
}
void haar_last(const uint8_t* r, int16_t* up, uint32_t w) {
    Timer t(kHaarForward);
    haar.load()->fwd_last_row(r, up, w);
}
const HaarKernels timedHaar = {haar_forward, haar_inverse, haar_pair, haar_last};

void dwt_forward(int16_t* s, int16_t* p, uint32_t h, uint32_t w, uint32_t st, int16_t* l) {
    Timer t(kDwt53Forward);
    dwt53.load()->forward_2d(s, p, h, w, st, l);
}
void dwt_inverse_2lines(int16_t* s, int16_t* p, uint32_t h, uint32_t w, uint32_t st, int16_t* l) {
    Timer t(kDwt53Inverse);
    dwt53.load()->inverse_2d_2lines(s, p, h, w, st, l);
}
void dwt_inverse(int16_t* s, int16_t* p, uint32_t h, uint32_t w, uint32_t st, int16_t* l) {
    Timer t(kDwt53Inverse);
    dwt53.load()->inverse_2d(s, p, h, w, st, l);
}
// The line kernels are called by the levels themselves, not through the table the pipeline gets.
void line_pass(Dwt53LineFn Dwt53Kernels::*entry, int16_t* d, int16_t* l, uint32_t n, uint32_t s) {
    (dwt53.load()->*entry)(d, l, n, s);
}
// These four carry no Timer; the member pointer only selects which entry of the real table to
// call.
void fwd_line(int16_t* d, int16_t* l, uint32_t n, uint32_t s) { line_pass(&Dwt53Kernels::forward_line, d, l, n, s); }
void fwd_2lines(int16_t* d, int16_t* l, uint32_t n, uint32_t s) { line_pass(&Dwt53Kernels::forward_2lines, d, l, n, s); }
void inv_line(int16_t* d, int16_t* l, uint32_t n, uint32_t s) { line_pass(&Dwt53Kernels::inverse_line, d, l, n, s); }
void inv_2lines(int16_t* d, int16_t* l, uint32_t n, uint32_t s) { line_pass(&Dwt53Kernels::inverse_2lines, d, l, n, s); }
// Each row range is a call of its own: a level split into four ranges adds 4 to the count, and
// their times add up even when they overlap on different threads.
void dwt_forward_rows(int16_t* p, int16_t* lo, uint32_t ls, uint32_t h, uint32_t w, uint32_t st, int16_t* wk,
                      uint32_t first, uint32_t end) {
    Timer t(kDwt53Forward);
    dwt53.load()->forward_rows(p, lo, ls, h, w, st, wk, first, end);
}
void dwt_inverse_rows(int16_t* p, const int16_t* lo, uint32_t ls, uint32_t h, uint32_t w, uint32_t st, int16_t* wk,
                      uint32_t first, uint32_t end) {
    Timer t(kDwt53Inverse);
    dwt53.load()->inverse_rows(p, lo, ls, h, w, st, wk, first, end);
}
// Filled by position, so the order must follow the members of Dwt53Kernels. Several entries have
// the same signature, for example dwt_inverse_2lines and dwt_inverse, and swapping them would
// compile and silently call the wrong kernel.
const Dwt53Kernels timedDwt53 = {dwt_forward, fwd_line, fwd_2lines, dwt_inverse_2lines, dwt_inverse,
                                 inv_line,    inv_2lines, dwt_forward_rows, dwt_inverse_rows};

void edge(int16_t* p, uint32_t w, uint32_t h, uint32_t s, int32_t f, uint32_t e, int32_t t0, int32_t d, int32_t g) {
    Timer t(kEdgeWeighting);
    denoise.load()->edge_weighting(p, w, h, s, f, e, t0, d, g);
}
void epsilon(int16_t* sc, int16_t* p, uint32_t r, uint32_t c, uint32_t s, int32_t e) {
    Timer t(kEpsilon);
    denoise.load()->epsilon_filter_smooth(sc, p, r, c, s, e);
}
void down(const uint8_t* s, int16_t* lc, int16_t* p, uint32_t w, uint32_t h) {
    Timer t(kDownsample);
    denoise.load()->ds_2by2(s, lc, p, w, h);
}
void up(const uint8_t* s, const int16_t* lc, const int16_t* ld, uint8_t* d, uint32_t hw, uint32_t hr) {
    Timer t(kUpsample);
    denoise.load()->ds_denoise(s, lc, ld, d, hw, hr);
}
void down_plane(const uint8_t* s, int16_t* p, uint32_t w, uint32_t h) {
    Timer t(kDownsample);
    denoise.load()->ds_2by2_plane(s, p, w, h);
}
void up_own(const uint8_t* s, const int16_t* ld, uint8_t* d, uint32_t hw, uint32_t hr) {
    Timer t(kUpsample);
    denoise.load()->ds_denoise_own_means(s, ld, d, hw, hr);
}
void edge_rows(int16_t* p, uint32_t w, uint32_t h, uint32_t s, int32_t f, uint32_t e, int32_t t0, int32_t d, int32_t g,
               uint32_t first, uint32_t end) {
    Timer t(kEdgeWeighting);
    denoise.load()->edge_weighting_rows(p, w, h, s, f, e, t0, d, g, first, end);
}
// One of three entries timed as kUpsample, with up and up_own, so that item gives their sum and
// cannot tell them apart.
void fold_back(const uint8_t* s, const int16_t* lc, const int16_t* ld, uint8_t* d, uint32_t hw, uint32_t hr,
               uint32_t stride) {
    Timer t(kUpsample);
    denoise.load()->ds_fold_back(s, lc, ld, d, hw, hr, stride);
}
void edge_split_rows(int16_t* p, int16_t* lo, uint32_t ls, uint32_t w, uint32_t h, uint32_t s, int32_t f, uint32_t e,
                     int32_t t0, int32_t d, int32_t g, uint32_t first, uint32_t end) {
    Timer t(kEdgeWeighting);
    denoise.load()->edge_weighting_split_rows(p, lo, ls, w, h, s, f, e, t0, d, g, first, end);
}
const DenoiseKernels timedDenoise = {edge,   epsilon,   down, up, down_plane, up_own, edge_rows, fold_back,
                                     edge_split_rows};

void split_cbcr(const uint8_t* s, uint32_t n, uint8_t* cb, uint8_t* cr) {
    Timer t(kDeinterleave);
    chroma.load()->deinterleave_cbcr(s, n, cb, cr);
}
void split_crcb(const uint8_t* s, uint32_t n, uint8_t* cb, uint8_t* cr) {
    Timer t(kDeinterleave);
    chroma.load()->deinterleave_crcb(s, n, cb, cr);
}
void join(uint8_t* d, uint32_t n, const uint8_t* a, const uint8_t* b) {
    Timer t(kInterleave);
    chroma.load()->interleave(d, n, a, b);
}
// The two splits have the same signature, so only their position here keeps the Cb and Cr order
// right.
const ChromaKernels timedChroma = {split_cbcr, split_crcb, join};

}  // namespace

const char* name(Item item) {
    // Indexed by Item, so the strings must stay in enum order: kUpsample is 7 and gives
    // "half-resolution correction". A missing string would leave a null pointer at the end;
    // kItemCount itself is not a valid argument.
    static const char* const names[kItemCount] = {
        "Haar forward", "Haar inverse", "5/3 forward levels", "5/3 inverse levels", "edge weighting",
        "epsilon filter", "2x2 downsample", "half-resolution correction", "chroma split", "chroma join",
        "byte copies in segments", "byte copies outside segments", "CPU segments", "DSP segments",
        "execution (scheduler)"};
    return names[item];
}

// Leaves the totals alone, so switching off and on again continues the same sums until reset.
void enable(bool value) { on.store(value); }
// Clears item by item, not as one step. A timed call still running adds its whole duration
// afterwards, so reset between frames, when no work is in flight.
void reset() {
    for (int i = 0; i < kItemCount; i++) {
        ns[i].store(0);
        count[i].store(0);
    }
}
int64_t nanoseconds(Item item) { return ns[item].load(); }
int64_t calls(Item item) { return count[item].load(); }

}  // namespace wdn_bench::probe

using namespace wdn_bench::probe;

// The timed table is returned whether or not probing is on, so enable also takes effect for
// callers that fetched their table earlier. The real table is stored first because the shims need
// it from their first call.
extern "C" const HaarKernels* __wrap_haar_kernels(void) {
    haar.store(__real_haar_kernels());
    return &timedHaar;
}
extern "C" const Dwt53Kernels* __wrap_dwt53_kernels(void) {
    dwt53.store(__real_dwt53_kernels());
    return &timedDwt53;
}
extern "C" const DenoiseKernels* __wrap_denoise_kernels(void) {
    denoise.store(__real_denoise_kernels());
    return &timedDenoise;
}
extern "C" const ChromaKernels* __wrap_chroma_kernels(void) {
    chroma.store(__real_chroma_kernels());
    return &timedChroma;
}
// The item is chosen from this thread's depth before copying. Copies the compiler expands inline
// never become a call to memcpy and are not counted.
extern "C" void* __wrap_memcpy(void* dst, const void* src, size_t n) {
    Timer t(segmentDepth > 0 ? kCopiesInSegments : kCopiesOutside);
    return __real_memcpy(dst, src, n);
}
// The result is held in r so that the depth drops only after the real call has returned.
extern "C" int __wrap_wavelet_denoising_arm_segment(SegmentWorkItem* item) {
    Timer t(kSegmentCpu);
    segmentDepth++;
    const int r = __real_wavelet_denoising_arm_segment(item);
    segmentDepth--;
    return r;
}
// Raises the same depth as the CPU wrapper, so copies from both kinds of segment share
// kCopiesInSegments.
extern "C" int __wrap_wavelet_denoising_nox_segment(SegmentWorkItem* item) {
    Timer t(kSegmentDsp);
    segmentDepth++;
    const int r = __real_wavelet_denoising_nox_segment(item);
    segmentDepth--;
    return r;
}
// Covers the whole call, including any segments run on this thread before it returns. The depth is
// not raised here, so copies made outside a segment still count as outside.
extern "C" int __wrap_dynamic_work_partition_execute(WorkPartition* wp) {
    Timer t(kExecute);
    return __real_dynamic_work_partition_execute(wp);
}
