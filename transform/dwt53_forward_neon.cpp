// Vector 5/3 analysis. The 1-D kernels: 16 samples of a line (8 low-pass and 8 high-pass
// outputs) per step, the samples split into even and odd lanes as they are loaded, in 16-bit
// lanes when the line's samples allow it (checked per line), in 32 bits otherwise; the outputs
// that remain (up to 15 samples' worth) come from the per-value filters. The 2-D level: blocks of
// 8 lines turned on their side in tiles and filtered lane-parallel (dwt53_tile_neon.h), the last
// lines of a pass (fewer than 8) staged and run through the 1-D kernels like the reference does.
#include <cstddef>
#include <cstring>

#include "transform/dwt53_line.h"
#include "transform/dwt53_neon_taps.h"
#include "transform/dwt53_rows.h"
#include "transform/dwt53_rows_neon.h"
#include "transform/dwt53_tile_neon.h"
#include "wdn.h"

namespace dwt53 = wdn::dwt53;

namespace {

// The 16-bit or the 32-bit filters: with Narrow on 16-bit lanes, exact while every sample of the
// line lies within +-kNarrowLimit (dwt53_tile_neon.h); otherwise in 32 bits.
template <bool Narrow>
inline void analyse_vectors(const int16x8x2_t& a, const int16x8x2_t& b, int16x8_t c, int16x8_t* lo, int16x8_t* hi,
                            const dwt53::NarrowTaps& taps = dwt53::NarrowTaps::plain()) {
    if (Narrow) {
        *lo = dwt53::tap5_narrow(a.val[0], a.val[1], b.val[0], b.val[1], c, taps);
        *hi = dwt53::tap3_narrow(b.val[0], b.val[1], c, taps);
    } else {
        *lo = dwt53::vtap5(a.val[0], a.val[1], b.val[0], b.val[1], c);
        *hi = dwt53::vtap3(b.val[0], b.val[1], c);
    }
}

// The vector steps of the one-line kernel: coefficients 0 .. k - 1 of each band, k returned.
template <bool Narrow>
uint32_t analyse_line(int16_t* dst, const int16_t* x, uint32_t length, size_t ds) {
    const size_t nl = (length + 1) >> 1;
    dwt53::SplitWalk<Narrow> walk(x);
    uint32_t k = 0;
    // A step needs x[2k + 17], the last guard value at most, and fills 8 coefficients of each band.
    for (; 2 * k + 16 <= length; k += 8) {
        int16x8x2_t a, b;
        int16x8_t c, lo, hi;
        walk.step(x, k, &a, &b, &c);
        analyse_vectors<Narrow>(a, b, c, &lo, &hi);
        dwt53::scatter8(dst + k * ds, ds, lo);
        dwt53::scatter8(dst + (nl + k) * ds, ds, hi);
    }
    return k;
}

template <bool Narrow>
uint32_t analyse_2lines(int16_t* dst, const int16_t* xa, const int16_t* xb, uint32_t length, size_t ds) {
    const size_t nl = (length + 1) >> 1;
    dwt53::SplitWalk<Narrow> walkA(xa), walkB(xb);
    uint32_t k = 0;
    for (; 2 * k + 16 <= length; k += 8) {
        int16x8x2_t a, b;
        int16x8_t c, loA, hiA, loB, hiB;
        walkA.step(xa, k, &a, &b, &c);
        analyse_vectors<Narrow>(a, b, c, &loA, &hiA);
        walkB.step(xb, k, &a, &b, &c);
        analyse_vectors<Narrow>(a, b, c, &loB, &hiB);
        dwt53::scatter8x2(dst + k * ds, ds, loA, loB);
        dwt53::scatter8x2(dst + (nl + k) * ds, ds, hiA, hiB);
    }
    return k;
}

// Whether the samples of a line (the guards copy samples) allow the 16-bit filters.
inline bool line_narrow(const int16_t* x, uint32_t length) {
    return wdn::neon_values_within(x, length, dwt53::kNarrowLimit);
}

}  // namespace

extern "C" void dwt_53tab_int16_randomwrite(int16_t* dst, int16_t* line, uint32_t length,
                                            uint32_t dstStride) {
    dwt53::extend_forward(line, length);
    const int16_t* x = line + dwt53::kGuard;
    const size_t ds = dstStride;
    const uint32_t k = line_narrow(x, length) ? analyse_line<true>(dst, x, length, ds)
                                              : analyse_line<false>(dst, x, length, ds);
    dwt53::forward_outputs(dst, x, length, ds, k);
}

extern "C" void dwt_53tab_int16_randomwrite_2lines(int16_t* dst, int16_t* line, uint32_t length,
                                                   uint32_t dstStride) {
    int16_t* lineB = line + length + 4;
    dwt53::extend_forward(line, length);
    dwt53::extend_forward(lineB, length);
    const int16_t* xa = line + dwt53::kGuard;
    const int16_t* xb = lineB + dwt53::kGuard;
    const size_t ds = dstStride;
    const uint32_t k = line_narrow(xa, length) && line_narrow(xb, length)
                           ? analyse_2lines<true>(dst, xa, xb, length, ds)
                           : analyse_2lines<false>(dst, xa, xb, length, ds);
    dwt53::forward_outputs(dst, xa, length, ds, k);
    dwt53::forward_outputs(dst + 1, xb, length, ds, k);
}

namespace {

// The main steps of analyse_block in the arithmetic A (dwt53_tile_neon.h), for lines of 24
// samples or more: coefficients 0 .. j0 / 2 - 1 of each band, j0 returned; before[] receives
// samples j0 - 2 and j0 - 1, and range every sample the steps read.
template <class A>
size_t analyse_steps(const int16_t* src, size_t ss, uint32_t n, int16_t* dst, size_t ds, int16x8_t before[2],
                     dwt53::Range* range) {
    using V = typename A::V;
    const size_t nl = (n + 1) >> 1;
    // One tile of 8 samples at a time, so that with the filters' state the step's vectors fit the
    // 16 Q registers.
    int16x8_t x[8];
    dwt53::load_tile(src, ss, 0, x);
    if (range) range->note(x, 8);
    // The second difference and the odd sample left of coefficient 0: by the mirror x[-1] = x[1]
    // and x[-2] = x[2], the difference centred on x[-1] equals the one centred on x[1].
    V e = A::in(x[0]);
    V op = A::in(x[1]);
    V dp = A::sd(e, op, A::in(x[2]));
    size_t j0 = 0;
    // A step needs samples j0 .. j0 + 16 and gives coefficients j0 / 2 .. j0 / 2 + 7 of each band.
    for (; j0 + 24 <= n; j0 += 16) {
        const size_t k0 = j0 >> 1;
        for (size_t q = 0; q < 16; q += 8) {
            dwt53::load_tile(src, ss, j0 + q + 1, x);  // samples j0 + q + 1 .. j0 + q + 8
            if (range) range->note(x, 8);
            for (int i = 0; i < 4; i++) {
                const V o = A::in(x[2 * i]);
                const V e1 = A::in(x[2 * i + 1]);
                const V d = A::sd(e, o, e1);
                vst1q_s16(dst + (k0 + q / 2 + i) * ds, A::tap5(dp, d, op, e, o));
                vst1q_s16(dst + (nl + k0 + q / 2 + i) * ds, A::tap3(d));
                dp = d;
                op = o;
                e = e1;
            }
        }
        before[0] = x[5];  // sample j0 + 14
        before[1] = x[6];  // sample j0 + 15
    }
    return j0;
}

// The analysis of 8 lines at once: line i is src + i * ss (n samples); coefficient k of line i
// goes to dst[k * ds + i], the low-pass ones first. The lines need no staging: the tiles are read
// from the lines themselves, and the mirrored samples are vector copies. While *narrow (the
// outcome of the pass's previous block) holds, the steps run in 16-bit arithmetic first and, should
// any sample they read lie outside its limit, run again in 32 bits over the same outputs (the lines
// are not written, so they are read unchanged); otherwise they run in 32 bits and note whether the
// next block may try 16 bits again.
void analyse_block(const int16_t* src, size_t ss, uint32_t n, int16_t* dst, size_t ds, bool* narrow) {
    const size_t nl = (n + 1) >> 1, nh = n >> 1;
    size_t j0 = 0;  // the steps have produced coefficients 0 .. j0 / 2 - 1
    int16x8_t before[2] = {vdupq_n_s16(0), vdupq_n_s16(0)};  // samples j0 - 2, j0 - 1 after a step
    if (n >= 24) {
        dwt53::Range range;
        if (*narrow) {
            j0 = analyse_steps<dwt53::Narrow16>(src, ss, n, dst, ds, before, &range);
            *narrow = range.narrow();
            if (!*narrow) analyse_steps<dwt53::Exact32>(src, ss, n, dst, ds, before, nullptr);
        } else {
            j0 = analyse_steps<dwt53::Exact32>(src, ss, n, dst, ds, before, &range);
            *narrow = range.narrow();
        }
    }
    // The rest (all of a line under 24 samples): the samples from j0 - 2 to the end's guards.
    const size_t m = n - j0;
    int16x8_t ext[32];
    int16x8_t* e = ext + 2;  // e[i] = sample j0 + i
    dwt53::load_samples(src, ss, j0, m, e);
    if (j0 == 0) {
        dwt53::mirror_guards(e, n);
    } else {  // m >= 8 here
        e[-2] = before[0];
        e[-1] = before[1];
        e[m] = e[m - 2];
        e[m + 1] = e[m - 3];
    }
    // The same choice of arithmetic as the steps, over the samples the rest reads.
    dwt53::Range range;
    range.note(e - 2, static_cast<int>(m + 4));
    const bool rest_narrow = range.narrow();
    for (size_t k = j0 >> 1; k < nl; k++) {
        const int16x8_t* c = e + (2 * k - j0);
        vst1q_s16(dst + k * ds, rest_narrow ? dwt53::tap5_narrow(c[-2], c[-1], c[0], c[1], c[2])
                                       : dwt53::vtap5(c[-2], c[-1], c[0], c[1], c[2]));
    }
    for (size_t k = j0 >> 1; k < nh; k++) {
        const int16x8_t* c = e + (2 * k + 1 - j0);
        vst1q_s16(dst + (nl + k) * ds, rest_narrow ? dwt53::tap3_narrow(c[-1], c[0], c[1]) : dwt53::vtap3(c[-1], c[0], c[1]));
    }
}

// The last `count` (< 8) lines of a pass the way the reference runs them: staged in the line
// buffer, in pairs through the two-line kernel, a lone last line through the one-line kernel.
void analyse_staged(const int16_t* src, size_t ss, uint32_t count, uint32_t n, int16_t* dst, uint32_t ds,
                    int16_t* lineBuffer) {
    int16_t* a = lineBuffer + dwt53::kGuard;
    int16_t* b = lineBuffer + n + 4 + dwt53::kGuard;
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        std::memcpy(a, src + i * ss, n * sizeof(int16_t));
        std::memcpy(b, src + (i + 1) * ss, n * sizeof(int16_t));
        dwt_53tab_int16_randomwrite_2lines(dst + i, lineBuffer, n, ds);
    }
    if (i < count) {
        std::memcpy(a, src + i * ss, n * sizeof(int16_t));
        dwt_53tab_int16_randomwrite(dst + i, lineBuffer, n, ds);
    }
}

}  // namespace

// The rows of the region into the transposed scratch plane, then the scratch rows (the region's
// columns) back into the plane upright, 8 lines at a time. Every output is computed from its own
// line only, so a line taken twice gets the same values both times.
extern "C" void dwt_53tab(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                          uint32_t stride, int16_t* lineBuffer) {
    if (width == 0 || height == 0) return;
    const size_t st = stride;
    const size_t h = height;
    bool narrow = true;
    uint32_t y = 0;
    for (; y + dwt53::kBlock <= height; y += dwt53::kBlock)
        analyse_block(plane + y * st, st, width, scratch + y, h, &narrow);
    // The last lines of a pass: a block over the last 8 lines, which writes some outputs again
    // with the values they already have (each line's outputs depend on that line alone), or,
    // with fewer than 8 lines in all, the staged lines.
    if (y < height && height >= dwt53::kBlock) {
        y = height - dwt53::kBlock;
        analyse_block(plane + y * st, st, width, scratch + y, h, &narrow);
    } else {
        analyse_staged(plane + y * st, st, height - y, width, scratch + y, height, lineBuffer);
    }
    narrow = true;
    uint32_t x = 0;
    for (; x + dwt53::kBlock <= width; x += dwt53::kBlock)
        analyse_block(scratch + x * h, h, height, plane + x, st, &narrow);
    if (x < width && width >= dwt53::kBlock) {
        x = width - dwt53::kBlock;
        analyse_block(scratch + x * h, h, height, plane + x, st, &narrow);
    } else {
        analyse_staged(scratch + x * h, h, width - x, height, plane + x, stride, lineBuffer);
    }
}

namespace {

// The vector steps of a row filtered in place into contiguous outputs (low-pass coefficients,
// then high-pass ones): the samples are split into even and odd lanes as they are loaded, and
// the neighbours are lane shifts of the previous step's split (before the first step, the mirror
// images x[2], x[1] of x[-2], x[-1]) and of this one's; a step at k reads x[2k - 2] .. x[2k + 16],
// so the steps stop one sample short of the row's end. Coefficients 0 .. k - 1 of each band,
// k returned.
template <bool Narrow>
uint32_t analyse_row_steps(int16_t* out, const int16_t* x, uint32_t length) {
    const size_t nl = (length + 1) >> 1;
    const dwt53::NarrowTaps taps = dwt53::NarrowTaps::held();
    const auto step = [&](uint32_t k, const int16x8x2_t& a, const int16x8x2_t& b) {
        const int16x8_t c = vextq_s16(b.val[0], vld1q_dup_s16(x + 2 * static_cast<size_t>(k) + 16), 1);
        int16x8_t lo, hi;
        analyse_vectors<Narrow>(a, b, c, &lo, &hi, taps);
        vst1q_s16(out + k, lo);
        vst1q_s16(out + nl + k, hi);
    };
    int16x8x2_t prev = {{vld1q_dup_s16(x + 2), vld1q_dup_s16(x + 1)}};
    uint32_t k = 0;
    // The steps with 2k + 17 <= length.
    for (uint32_t i = length >= 17 ? (length - 17) / 16 + 1 : 0; i != 0; i--) {
        const int16x8x2_t b = vld2q_s16(x + 2 * static_cast<size_t>(k));
        int16x8x2_t a;
        a.val[0] = vextq_s16(prev.val[0], b.val[0], 7);
        a.val[1] = vextq_s16(prev.val[1], b.val[1], 7);
        step(k, a, b);
        prev = b;
        k += 8;
    }
    // One more step, over the last coefficients it can reach, leaves at most two to the per-value
    // filters; it writes some outputs again with the values they already have.
    const uint32_t last = length >= 19 ? (length - 17) >> 1 : 0;
    if (last > 0 && last < k && last + 8 > k) {
        const int16_t* p = x + 2 * static_cast<size_t>(last);
        step(last, vld2q_s16(p - 2), vld2q_s16(p));
        k = last + 8;
    }
    return k;
}

bool analyse_row_neon(int16_t* out, const int16_t* row, uint32_t width, int16_t* line) {
    const dwt53::RowBound bound = dwt53::row_bound(row, width);
    if (width < 17) {
        std::memcpy(line + dwt53::kGuard, row, static_cast<size_t>(width) * sizeof(int16_t));
        dwt53::extend_forward(line, width);
        dwt53::forward_outputs(out, line + dwt53::kGuard, width, 1, 0);
        return bound.tight;
    }
    const uint32_t k = bound.narrow ? analyse_row_steps<true>(out, row, width) : analyse_row_steps<false>(out, row, width);
    dwt53::forward_outputs_in_row(out, row, width, k);
    return bound.tight;
}

}  // namespace

extern "C" void dwt53_forward_rows_neon(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t height,
                                        uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep,
                                        uint32_t endStep) {
    dwt53::forward_rows<analyse_row_neon, dwt53::vertical_forward_neon>(
        plane, lower, lowerStride, height, width, stride, work, dwt53::work_line(work, width),
        dwt53::work_flags(work, width), firstStep, endStep);
}
