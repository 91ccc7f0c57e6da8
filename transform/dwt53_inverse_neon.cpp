// Vector 5/3 synthesis. The 1-D kernels: 16 samples of an interleaved line (8 even and 8 odd
// outputs) per step, the bands split into their lanes as they are loaded, in 16-bit lanes when
// the line's values allow it (checked per line), in 32 bits otherwise; the outputs that remain
// come from the per-value filters. The 2-D levels: blocks of 8 lines turned on their side in
// tiles, one tile from each band, and filtered lane-parallel (dwt53_tile_neon.h), so the bands
// are never interleaved in memory; the last lines of a pass (fewer than 8) are staged and run
// through the 1-D kernels like the reference does.
#include <cstddef>
#include <cstring>

#include "wdn.h"
#include "transform/dwt53_line.h"
#include "transform/dwt53_neon_taps.h"
#include "transform/dwt53_rows.h"
#include "transform/dwt53_rows_neon.h"
#include "transform/dwt53_tile_neon.h"

namespace dwt53 = wdn::dwt53;

namespace {

// The 16-bit or the 32-bit filters: with Narrow on 16-bit lanes, exact while every value of the
// line lies within +-kNarrowLimit (dwt53_tile_neon.h); otherwise in 32 bits.
template <bool Narrow>
inline void synthesise_vectors(const int16x8x2_t& a, const int16x8x2_t& b, int16x8_t c, int16x8_t* even,
                               int16x8_t* odd, const dwt53::NarrowTaps& taps = dwt53::NarrowTaps::plain()) {
    if (Narrow) {
        *even = dwt53::tap3_narrow(a.val[0], a.val[1], b.val[0], taps);
        *odd = dwt53::tap5_narrow(a.val[0], a.val[1], b.val[0], b.val[1], c, taps);
    } else {
        *even = dwt53::vtap3(a.val[0], a.val[1], b.val[0]);
        *odd = dwt53::vtap5(a.val[0], a.val[1], b.val[0], b.val[1], c);
    }
}

// The vector steps of the one-line kernel: samples 0 .. 2j - 1, j returned.
template <bool Narrow>
uint32_t synthesise_line(int16_t* dst, const int16_t* y, uint32_t length, size_t ps) {
    const size_t odd = (ps + 1) >> 1;
    // The interleaved line y (y[2k] low-pass k, y[2k+1] high-pass k) is walked as x = y + 1, where
    // x[2k] is high-pass k and x[2k+1] low-pass k+1; a step reads y[2j - 1] .. y[2j + 18].
    dwt53::SplitWalk<Narrow> walk(y + 1);
    uint32_t j = 0;
    // A step needs y[2j + 18], the last guard value at most, so nothing past the line is read.
    for (; 2 * j + 17 <= length; j += 8) {
        int16x8x2_t a, b;
        int16x8_t c, e, o;
        walk.step(y + 1, j, &a, &b, &c);
        synthesise_vectors<Narrow>(a, b, c, &e, &o);
        dwt53::scatter8(dst + j * ps, ps, e);
        dwt53::scatter8(dst + odd + j * ps, ps, o);
    }
    return j;
}

template <bool Narrow>
uint32_t synthesise_2lines(int16_t* dst, const int16_t* ya, const int16_t* yb, uint32_t length, size_t ps) {
    const size_t odd = (ps + 1) >> 1;
    dwt53::SplitWalk<Narrow> walkA(ya + 1), walkB(yb + 1);
    uint32_t j = 0;
    for (; 2 * j + 17 <= length; j += 8) {
        int16x8x2_t a, b;
        int16x8_t c, eA, oA, eB, oB;
        walkA.step(ya + 1, j, &a, &b, &c);
        synthesise_vectors<Narrow>(a, b, c, &eA, &oA);
        walkB.step(yb + 1, j, &a, &b, &c);
        synthesise_vectors<Narrow>(a, b, c, &eB, &oB);
        dwt53::scatter8x2(dst + j * ps, ps, eA, eB);
        dwt53::scatter8x2(dst + odd + j * ps, ps, oA, oB);
    }
    return j;
}

// Whether the values of an interleaved line allow the 16-bit filters. The guards the steps read
// copy values of the line (the steps run on lines of 17 values or more).
inline bool line_narrow(const int16_t* y, uint32_t length) {
    return wdn::neon_values_within(y, length, dwt53::kNarrowLimit);
}

// Low band in[0 .. ceil(n/2)) to the even positions of out, high band after it to the odd ones.
void interleave_bands_neon(int16_t* out, const int16_t* in, uint32_t n) {
    const uint32_t nl = (n + 1) >> 1;
    const uint32_t nh = n >> 1;
    uint32_t k = 0;
    for (; k + 8 <= nh; k += 8) {
        int16x8x2_t v;
        v.val[0] = vld1q_s16(in + k);
        v.val[1] = vld1q_s16(in + nl + k);
        vst2q_s16(out + 2 * k, v);
    }
    for (uint32_t i = k; i < nl; i++) out[2 * i] = in[i];
    for (uint32_t i = k; i < nh; i++) out[2 * i + 1] = in[nl + i];
}

}  // namespace

extern "C" void wavelet_transform_inverse_1d_int16(int16_t* dst, int16_t* line, uint32_t length,
                                                   uint32_t pairStride) {
    dwt53::extend_inverse(line, length);
    const int16_t* y = line + dwt53::kGuard;
    const size_t ps = pairStride;
    const uint32_t j = line_narrow(y, length) ? synthesise_line<true>(dst, y, length, ps)
                                              : synthesise_line<false>(dst, y, length, ps);
    dwt53::inverse_outputs(dst, y, length, pairStride, j);
}

extern "C" void wavelet_transform_inverse_1d_int16_2lines(int16_t* dst, int16_t* line, uint32_t length,
                                                          uint32_t pairStride) {
    int16_t* lineB = line + length + 4;
    dwt53::extend_inverse(line, length);
    dwt53::extend_inverse(lineB, length);
    const int16_t* ya = line + dwt53::kGuard;
    const int16_t* yb = lineB + dwt53::kGuard;
    const size_t ps = pairStride;
    const uint32_t j = line_narrow(ya, length) && line_narrow(yb, length)
                           ? synthesise_2lines<true>(dst, ya, yb, length, ps)
                           : synthesise_2lines<false>(dst, ya, yb, length, ps);
    dwt53::inverse_outputs(dst, ya, length, pairStride, j);
    dwt53::inverse_outputs(dst + 1, yb, length, pairStride, j);
}

namespace {

// The main steps of synthesise_block in the arithmetic A (dwt53_tile_neon.h), for lines with 16
// high-pass values or more: samples 0 .. 2 j0 - 1, j0 returned; h_before receives H[j0 - 1], and
// range every value the steps read.
template <class A>
size_t synthesise_steps(const int16_t* src, const int16_t* high, size_t ss, size_t no, int16_t* dst, size_t ds,
                        int16x8_t* h_before, dwt53::Range* range) {
    using V = typename A::V;
    // One tile of each band at a time, L[j0 + 1 .. j0 + 8] and H[j0 + 1 .. j0 + 8]: no vector
    // is carried from one step to the next but the filters' state.
    int16x8_t l[8], h[8];
    dwt53::load_tile(src, ss, 0, l);
    dwt53::load_tile(high, ss, 0, h);
    if (range) {
        range->note(l, 8);
        range->note(h, 8);
    }
    V lw = A::in(l[0]);
    V hw = A::in(h[0]);
    // The second difference centred on L[j0]; for j0 = 0 its left neighbour H[-1] mirrors to H[0].
    V d = A::sd(hw, lw, hw);
    size_t j0 = 0;
    // A step needs L[j0 .. j0 + 8], H[j0 .. j0 + 8] and gives samples 2 j0 .. 2 j0 + 15.
    for (; j0 + 16 <= no; j0 += 8) {
        dwt53::load_tile(src, ss, j0 + 1, l);
        dwt53::load_tile(high, ss, j0 + 1, h);
        if (range) {
            range->note(l, 8);
            range->note(h, 8);
        }
        for (int i = 0; i < 8; i++) {
            const V l1 = A::in(l[i]);
            const V h1 = A::in(h[i]);
            const V d1 = A::sd(hw, l1, h1);
            vst1q_s16(dst + (2 * (j0 + i)) * ds, A::tap3(d));
            vst1q_s16(dst + (2 * (j0 + i) + 1) * ds, A::tap5(d, d1, lw, hw, l1));
            lw = l1;
            hw = h1;
            d = d1;
        }
        *h_before = h[6];  // H[j0 + 7]
    }
    return j0;
}

// The synthesis of 8 lines at once: line i is src + i * ss, its ceil(n/2) low-pass values followed
// by its floor(n/2) high-pass values; sample m of line i goes to dst[m * ds + i]. In band terms
// (L low-pass, H high-pass) sample 2j is the 3-tap filter on H[j-1], L[j], H[j] and sample 2j + 1
// the 5-tap filter centred on H[j]. The choice of arithmetic follows *narrow as in analyse_block
// (dwt53_forward_neon.cpp).
void synthesise_block(const int16_t* src, size_t ss, uint32_t n, int16_t* dst, size_t ds, bool* narrow) {
    const size_t ne = (n + 1) >> 1, no = n >> 1;
    const int16_t* high = src + ne;
    size_t j0 = 0;  // the steps have produced samples 0 .. 2 j0 - 1
    int16x8_t h_before = vdupq_n_s16(0);  // H[j0 - 1] after a step
    if (no >= 16) {
        dwt53::Range range;
        if (*narrow) {
            j0 = synthesise_steps<dwt53::Narrow16>(src, high, ss, no, dst, ds, &h_before, &range);
            *narrow = range.narrow();
            if (!*narrow) synthesise_steps<dwt53::Exact32>(src, high, ss, no, dst, ds, &h_before, nullptr);
        } else {
            j0 = synthesise_steps<dwt53::Exact32>(src, high, ss, no, dst, ds, &h_before, &range);
            *narrow = range.narrow();
        }
    }
    // The rest (all of a line under 32 values): the interleaved line from value 2 j0 - 2 to the
    // end's guards, y[2k] = L[k], y[2k + 1] = H[k].
    const size_t p0 = 2 * j0;
    const size_t m = n - p0;
    int16x8_t band[2][24];
    dwt53::load_samples(src, ss, j0, ne - j0, band[0]);
    dwt53::load_samples(high, ss, j0, no - j0, band[1]);
    int16x8_t ext[44];
    int16x8_t* y = ext + 2;  // y[i] = interleaved value p0 + i
    for (size_t i = 0; i < m; i++) y[i] = band[i & 1][i >> 1];
    if (j0 == 0) {
        dwt53::mirror_guards_interleaved(y, n, vdupq_n_s16(0));
    } else {  // m >= 32 here
        y[-2] = vdupq_n_s16(0);  // read by no output
        y[-1] = h_before;
        y[m] = y[m - 2];
        y[m + 1] = y[m - 3];
    }
    // The same choice of arithmetic as the steps, over the values the rest reads.
    dwt53::Range range;
    range.note(y - 2, static_cast<int>(m + 4));
    const bool rest_narrow = range.narrow();
    for (size_t j = j0; j < ne; j++) {
        const int16x8_t* c = y + (2 * j - p0);
        vst1q_s16(dst + (2 * j) * ds, rest_narrow ? dwt53::tap3_narrow(c[-1], c[0], c[1]) : dwt53::vtap3(c[-1], c[0], c[1]));
    }
    for (size_t j = j0; j < no; j++) {
        const int16x8_t* c = y + (2 * j + 1 - p0);
        vst1q_s16(dst + (2 * j + 1) * ds, rest_narrow ? dwt53::tap5_narrow(c[-2], c[-1], c[0], c[1], c[2])
                                                 : dwt53::vtap5(c[-2], c[-1], c[0], c[1], c[2]));
    }
}

// The last `count` (< 8) lines of a pass the way the reference runs them: interleaved into the
// line buffer, with Pairs in pairs while at least one more line follows the pair, the rest alone.
template <bool Pairs>
void synthesise_staged(const int16_t* src, size_t ss, uint32_t count, uint32_t n, int16_t* dst, uint32_t ds,
                       int16_t* lineBuffer) {
    int16_t* a = lineBuffer + dwt53::kGuard;
    int16_t* b = lineBuffer + n + 4 + dwt53::kGuard;
    uint32_t i = 0;
    if (Pairs) {
        for (; i + 2 < count; i += 2) {
            interleave_bands_neon(a, src + i * ss, n);
            interleave_bands_neon(b, src + (i + 1) * ss, n);
            wavelet_transform_inverse_1d_int16_2lines(dst + i, lineBuffer, n, 2 * ds);
        }
    }
    for (; i < count; i++) {
        interleave_bands_neon(a, src + i * ss, n);
        wavelet_transform_inverse_1d_int16(dst + i, lineBuffer, n, 2 * ds);
    }
}

// The rows of the region into the transposed scratch plane, then the scratch rows back into the
// plane upright, 8 lines at a time. The pairing of the last lines changes no value.
template <bool Pairs>
void inverse_level(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width, uint32_t stride,
                   int16_t* lineBuffer) {
    if (width == 0 || height == 0) return;
    const size_t st = stride;
    const size_t h = height;
    bool narrow = true;
    uint32_t y = 0;
    for (; y + dwt53::kBlock <= height; y += dwt53::kBlock)
        synthesise_block(plane + y * st, st, width, scratch + y, h, &narrow);
    // The last lines of a pass: a block over the last 8 lines, which writes some outputs again
    // with the values they already have, or, with fewer than 8 lines in all, the staged lines.
    if (y < height && height >= dwt53::kBlock) {
        y = height - dwt53::kBlock;
        synthesise_block(plane + y * st, st, width, scratch + y, h, &narrow);
    } else {
        synthesise_staged<Pairs>(plane + y * st, st, height - y, width, scratch + y, height, lineBuffer);
    }
    narrow = true;
    uint32_t x = 0;
    for (; x + dwt53::kBlock <= width; x += dwt53::kBlock)
        synthesise_block(scratch + x * h, h, height, plane + x, st, &narrow);
    if (x < width && width >= dwt53::kBlock) {
        x = width - dwt53::kBlock;
        synthesise_block(scratch + x * h, h, height, plane + x, st, &narrow);
    } else {
        synthesise_staged<Pairs>(scratch + x * h, h, width - x, height, plane + x, stride, lineBuffer);
    }
}

}  // namespace

extern "C" void wavelet_transform_inverse_2d_2lines(int16_t* scratch, int16_t* plane, uint32_t height,
                                                    uint32_t width, uint32_t stride, int16_t* lineBuffer) {
    inverse_level<true>(scratch, plane, height, width, stride, lineBuffer);
}

extern "C" void wavelet_transform_inverse_2d(int16_t* scratch, int16_t* plane, uint32_t height,
                                             uint32_t width, uint32_t stride, int16_t* lineBuffer) {
    inverse_level<false>(scratch, plane, height, width, stride, lineBuffer);
}

namespace {

// The vector steps of a row synthesised in place (low band L = row[0 ..], high band H after it)
// into contiguous samples: the filters' neighbours H[j - 1 + i], L[j + i], H[j + i], L[j + 1 + i],
// H[j + 1 + i] are plain loads from the two bands (H[-1] mirrors to H[0]), and the even and odd
// samples are stored interleaved. A step reads up to H[j + 8], so the steps stop while at least
// one high-pass value is left after them. Samples 0 .. 2j - 1, j returned.
template <bool Narrow>
uint32_t synthesise_row_steps(int16_t* out, const int16_t* low, const int16_t* high, uint32_t nh) {
    const dwt53::NarrowTaps taps = dwt53::NarrowTaps::held();
    const auto step = [&](uint32_t j, int16x8_t h_left) {
        int16x8x2_t a, b, s;
        a.val[0] = h_left;
        a.val[1] = vld1q_s16(low + j);
        b.val[0] = vld1q_s16(high + j);
        b.val[1] = vld1q_s16(low + j + 1);
        const int16x8_t c = vld1q_s16(high + j + 1);
        synthesise_vectors<Narrow>(a, b, c, &s.val[0], &s.val[1], taps);
        vst2q_s16(out + 2 * static_cast<size_t>(j), s);
    };
    uint32_t j = 0;
    step(0, vextq_s16(vld1q_dup_s16(high), vld1q_s16(high), 7));
    // The steps from j = 8 with j + 8 < nh.
    j = 8;
    for (uint32_t i = nh > 9 ? (nh - 9) / 8 : 0; i != 0; i--) {
        step(j, vld1q_s16(high + j - 1));
        j += 8;
    }
    // One more step, over the last samples it can reach, leaves at most three to the per-value
    // filters; it writes some samples again with the values they already have.
    const uint32_t last = nh - 9;
    if (last > 0 && last < j && last + 8 > j) {
        step(last, vld1q_s16(high + last - 1));
        j = last + 8;
    }
    return j;
}

bool synthesise_row_neon(int16_t* out, const int16_t* row, uint32_t width, int16_t* line) {
    const dwt53::RowBound bound = dwt53::row_bound(row, width);
    if (width < 18) {
        interleave_bands_neon(line + dwt53::kGuard, row, width);
        dwt53::extend_inverse(line, width);
        dwt53::inverse_outputs(out, line + dwt53::kGuard, width, 2, 0);
        return bound.tight;
    }
    const uint32_t nl = (width + 1) >> 1, nh = width >> 1;
    const uint32_t j = bound.narrow ? synthesise_row_steps<true>(out, row, row + nl, nh)
                                    : synthesise_row_steps<false>(out, row, row + nl, nh);
    dwt53::inverse_outputs_in_row(out, row, width, j);
    return bound.tight;
}

}  // namespace

extern "C" void dwt53_inverse_rows_neon(int16_t* plane, const int16_t* lower, uint32_t lowerStride, uint32_t height,
                                     uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep,
                                     uint32_t endStep) {
    int16_t* zero = dwt53::work_zero(work, width);
    if (height == 1) std::memset(zero, 0, static_cast<size_t>(width) * sizeof(int16_t));
    dwt53::inverse_rows<synthesise_row_neon, dwt53::vertical_inverse_neon>(plane, lower, lowerStride, height, width, stride, work,
                                dwt53::work_line(work, width), zero, dwt53::work_flags(work, width),
                                firstStep, endStep);
}
