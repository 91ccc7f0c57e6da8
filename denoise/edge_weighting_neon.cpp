// Vector edge weighting: eight coefficients of each detail band per step, two steps a loop turn
// where the row allows. The smoothed low band of the next group is formed before the current
// group is stored, so each low-band row is read once per processed row, besides the check below.
// No load or store leaves the level's region: low-band columns past the right end are
// replicated by hand and a short last group goes through a small stack copy.
// Shortcuts that give the same values: a row whose vertical low-band differences all lie within
// +-8191 forms its vertical gradient in 16 bits (under an edge limit of at most 16383), the row
// above checking those differences as it goes; the selection of a full weight is left out when
// flatWeight + edgeLimit * edgeGain stays below 32768; and |-32768| needs no selection of its
// own (see shrink).
//
// Parameter ranges the vector arithmetic relies on (the pipeline's values lie well inside):
// flatWeight, edgeGain, threshold and diagonalThreshold in 0..65535 and
// flatWeight + min(gradient, edgeLimit) * edgeGain <= 32768 (the rounding multiply takes the
// weight as a signed 16-bit lane; 32768 itself is selected by hand); edgeLimit above 65535 acts
// as 65535. The pipeline's controls set edgeGain = (32768 - flatWeight) / edgeLimit, so its
// weights never pass 32768.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/neon.h"
#include "denoise/denoise_kernels.h"
#include "wdn.h"

namespace {

struct Smoothed {
    int16x8_t vs;  // vertical 1-2-1 sum
    int16x8_t vd;  // vertical forward difference
};

// vs and vd of low-band columns x0..x0+7; columns at or past wl take column wl-1.
inline Smoothed smooth(const int16_t* up, const int16_t* mid, const int16_t* down, uint32_t x0,
                       uint32_t wl) {
    int16x8_t u, m, d;
    if (x0 + 8 <= wl) {
        u = vld1q_s16(up + x0);
        m = vld1q_s16(mid + x0);
        d = vld1q_s16(down + x0);
    } else {
        int16_t tu[8], tm[8], td[8];
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t x = x0 + i < wl ? x0 + i : wl - 1;
            tu[i] = up[x];
            tm[i] = mid[x];
            td[i] = down[x];
        }
        u = vld1q_s16(tu);
        m = vld1q_s16(tm);
        d = vld1q_s16(td);
    }
    return {vaddq_s16(vaddq_s16(u, d), vaddq_s16(m, m)), vsubq_s16(m, d)};
}

// |v| of 32-bit lanes saturated to 16 bits: exact under any edge limit up to 65535.
inline uint16x8_t narrow_sat(uint32x4_t lo, uint32x4_t hi) { return vcombine_u16(vqmovn_u32(lo), vqmovn_u32(hi)); }

struct Gradients {
    uint16x8_t h, v, d;
};

// Gradients of one group. prev carries the previous group's state: in a narrow row the pair
// sums vd[x] + vd[x+1], otherwise vd itself.
template <bool NarrowVd>
inline Gradients gradients(const Smoothed& cur, const Smoothed& next, int16x8_t& prev) {
    const int16x8_t vs_right = vextq_s16(cur.vs, next.vs, 1);
    const int16x8_t vd_right = vextq_s16(cur.vd, next.vd, 1);
    if (NarrowVd) {
        // Every vd of the row within +-8191 and the edge limit at most 16383. The pair sums
        // p[x] = vd[x] + vd[x+1] fit 16 bits, and gv = |p[x-1] + p[x]| = |vd[x-1] + 2 vd[x] + vd[x+1]|
        // is at most 32764.
        const int16x8_t pair = vaddq_s16(cur.vd, vd_right);
        const int16x8_t sum = vaddq_s16(pair, vextq_s16(prev, pair, 7));
        prev = pair;
        const uint16x8_t gv = vreinterpretq_u16_s16(vabsq_s16(sum));
        // The absolute difference and the halving add are exact for any 16-bit operands.
        const uint16x8_t gh = vreinterpretq_u16_s16(vabdq_s16(cur.vs, vs_right));
        return {gh, gv, wdn::neon_hadd_u16(gh, gv)};
    }
    // |a - b| of two 16-bit values is at most 65535: exact as an unsigned 16-bit lane.
    const uint16x8_t gh = vreinterpretq_u16_s16(vabdq_s16(cur.vs, vs_right));
    const int16x8_t vd_left = vextq_s16(prev, cur.vd, 7);
    prev = cur.vd;
    const int16x4_t c_lo = vget_low_s16(cur.vd), c_hi = vget_high_s16(cur.vd);
    const int32x4_t sum_lo = vaddq_s32(vaddl_s16(vget_low_s16(vd_left), vget_low_s16(vd_right)), vaddl_s16(c_lo, c_lo));
    const int32x4_t sum_hi = vaddq_s32(vaddl_s16(vget_high_s16(vd_left), vget_high_s16(vd_right)), vaddl_s16(c_hi, c_hi));
    const uint32x4_t gv_lo = vreinterpretq_u32_s32(vabsq_s32(sum_lo));
    const uint32x4_t gv_hi = vreinterpretq_u32_s32(vabsq_s32(sum_hi));
    const uint32x4_t gd_lo = vshrq_n_u32(vaddw_u16(gv_lo, vget_low_u16(gh)), 1);
    const uint32x4_t gd_hi = vshrq_n_u32(vaddw_u16(gv_hi, vget_high_u16(gh)), 1);
    return {gh, narrow_sat(gv_lo, gv_hi), narrow_sat(gd_lo, gd_hi)};
}

// The state gradients() starts a row with: vd[-1] mirrors vd[1], so p[-1] = vd[1] + vd[0] = p[0]
// in a narrow row; lane 1 already replicates vd[0] in a one-column low band.
template <bool NarrowVd>
inline int16x8_t row_start(const Smoothed& first) {
    const int16_t vd0 = vgetq_lane_s16(first.vd, 0), vd1 = vgetq_lane_s16(first.vd, 1);
    return vdupq_n_s16(NarrowVd ? static_cast<int16_t>(vd0 + vd1) : vd1);
}

// (2 * a * b + 32768) >> 16 of signed lanes, saturated: (-32768, -32768) gives 32767.
inline int16x8_t mul_round_high(int16x8_t a, int16x8_t b) { return vqrdmulhq_s16(a, b); }
// r where c >= 0, -r where c < 0: (r ^ m) - m with m = c >> 15, all ones where c < 0.
inline int16x8_t with_sign_of(int16x8_t r, int16x8_t c) {
    const int16x8_t m = vshrq_n_s16(c, 15);
    return vsubq_s16(veorq_s16(r, m), m);
}

struct Controls {
    uint16x8_t edge_limit, flat, gain;
};

// FullWeight: whether a weight can reach 32768 (flatWeight + edgeLimit * edgeGain >= 32768).
template <bool FullWeight>
inline int16x8_t shrink(int16x8_t c, uint16x8_t g, const Controls& k, uint16x8_t t) {
    const uint16x8_t gc = vminq_u16(g, k.edge_limit);
    const uint16x8_t w = vmlaq_u16(k.flat, gc, k.gain);
    // |c|, with |-32768| left as the lane 0x8000: 32768 read unsigned, -32768 read signed.
    const int16x8_t a_signed = vabsq_s16(c);
    const uint16x8_t a = vreinterpretq_u16_s16(a_signed);
    // s = (w * a + 16384) >> 15 is |(2 * a * w + 32768) >> 16| with both read as signed lanes,
    // the rounding doubling high half: for a, w < 32768 it is s itself, for a = 32768 (-32768)
    // it is -w and for w = 32768 (-32768) it is -a, whose magnitudes are again s. a = w = 32768
    // gives 2^15, which the multiply saturates to 32767, so a full weight is selected by hand below.
    const uint16x8_t s = vreinterpretq_u16_s16(vabsq_s16(mul_round_high(a_signed, vreinterpretq_s16_u16(w))));
    // max(s, a - t) with s >= 0 is max(s, max(a - t, 0)).
    const int16x8_t r = vreinterpretq_s16_u16(vmaxq_u16(s, vqsubq_u16(a, t)));
    // Negated where c < 0; at c = 0, a = 0 and so r = 0, whichever sign is taken.
    const int16x8_t out = with_sign_of(r, c);
    // A full weight gives s = a and r = max(a, a - t) = a: the coefficient passes unchanged.
    if (FullWeight) return vbslq_s16(vceqq_u16(w, vdupq_n_u16(32768)), c, out);
    return out;
}

// |vd| of eight lanes read unsigned: |-32768| is 32768, so <= 8191 means within +-8191.
inline uint16x8_t vd_magnitude(int16x8_t mid, int16x8_t down) {
    return vreinterpretq_u16_s16(vabsq_s16(vsubq_s16(mid, down)));
}

inline bool all_within_narrow(uint16x8_t largest) {
    const uint64x2_t any = vreinterpretq_u64_u16(vcgtq_u16(largest, vdupq_n_u16(8191)));
    return (vgetq_lane_u64(any, 0) | vgetq_lane_u64(any, 1)) == 0;
}

// Whether every vd = mid - down (16-bit, wrapping) of low-band columns from .. to - 1 lies
// within +-8191.
inline bool narrow_vd(const int16_t* mid, const int16_t* down, uint32_t from, uint32_t to) {
    uint16x8_t largest = vdupq_n_u16(0);
    uint32_t x = from;
    for (; x + 8 <= to; x += 8) largest = vmaxq_u16(largest, vd_magnitude(vld1q_s16(mid + x), vld1q_s16(down + x)));
    for (; x < to; x++) {
        const int16_t vd = static_cast<int16_t>(static_cast<uint16_t>(mid[x] - down[x]));
        if (vd < -8191 || vd > 8191) return false;
    }
    return all_within_narrow(largest);
}

struct Bands {
    int16_t* h;
    int16_t* v;
    int16_t* d;
};

// What the next processed row reads first: the low-band row that it checks for the row after it
// and its three band rows. Each row is a separate stretch of memory that the hardware does not
// run ahead on by itself until well into it.
struct Ahead {
    const int16_t* low;
    const int16_t* h;
    const int16_t* v;
    const int16_t* d;
};

// The three bands' groups at x0 shrunk with the gradients g: n (1..8) coefficients each.
template <bool FullWeight>
inline void shrink_group(const Bands& b, uint32_t x0, uint32_t n, const Gradients& g, const Controls& k,
                         uint16x8_t t_band, uint16x8_t t_diag) {
    if (n == 8) {
        vst1q_s16(b.h + x0, shrink<FullWeight>(vld1q_s16(b.h + x0), g.h, k, t_band));
        vst1q_s16(b.v + x0, shrink<FullWeight>(vld1q_s16(b.v + x0), g.v, k, t_band));
        vst1q_s16(b.d + x0, shrink<FullWeight>(vld1q_s16(b.d + x0), g.d, k, t_diag));
        return;
    }
    int16_t th[8] = {0}, tv[8] = {0}, td[8] = {0};
    std::memcpy(th, b.h + x0, n * sizeof(int16_t));
    std::memcpy(tv, b.v + x0, n * sizeof(int16_t));
    std::memcpy(td, b.d + x0, n * sizeof(int16_t));
    vst1q_s16(th, shrink<FullWeight>(vld1q_s16(th), g.h, k, t_band));
    vst1q_s16(tv, shrink<FullWeight>(vld1q_s16(tv), g.v, k, t_band));
    vst1q_s16(td, shrink<FullWeight>(vld1q_s16(td), g.d, k, t_diag));
    std::memcpy(b.h + x0, th, n * sizeof(int16_t));
    std::memcpy(b.v + x0, tv, n * sizeof(int16_t));
    std::memcpy(b.d + x0, td, n * sizeof(int16_t));
}

// One processed row of the three detail bands. The main loops take the groups whose right-hand
// neighbour group lies wholly inside the low band (then the group itself is whole, as
// cols <= wl), two a step while they last; the last one or two groups of the row, which need
// replicated columns or a short store, follow.
// The next processed row's middle low-band row is this row's ld. Its vertical differences
// ld - next_down are checked here, in the main loops for the columns they load and afterwards
// for the rest; the result tells whether the next row may take the 16-bit gradient.
template <bool NarrowVd, bool FullWeight>
__attribute__((noinline)) bool weight_row(const int16_t* lu, const int16_t* lm, const int16_t* ld,
                                          const int16_t* next_down, const Bands b, const Ahead ahead, uint32_t wl,
                                          uint32_t cols, const Controls k, uint16x8_t t_band, uint16x8_t t_diag) {
    Smoothed cur = smooth(lu, lm, ld, 0, wl);
    int16x8_t prev = row_start<NarrowVd>(cur);
    uint16x8_t largest = vdupq_n_u16(0);
    // The main loops walk one cursor per stream: the four low-band rows run a group ahead of the
    // three band rows (they load the right-hand neighbour group), and each band group is loaded
    // and stored through the same cursor, which moves on with the store. The rows read ahead
    // lie a fixed distance from the cursors.
    const int16_t* pu = lu + 8;
    const int16_t* pm = lm + 8;
    const int16_t* pd = ld + 8;
    const int16_t* pn = next_down + 8;
    int16_t* ph = b.h;
    int16_t* pv = b.v;
    int16_t* pg = b.d;
    const ptrdiff_t ahead_low = ahead.low - pm, ahead_h = ahead.h - ph, ahead_v = ahead.v - pv;
    // The smoothed values of the next eight columns, all inside the low band, and the next row's
    // differences there.
    const auto load = [&]() {
        const int16x8_t up = vld1q_s16(pu), mid = vld1q_s16(pm), down = vld1q_s16(pd);
        largest = vmaxq_u16(largest, vd_magnitude(down, vld1q_s16(pn)));
        pu += 8;
        pm += 8;
        pd += 8;
        pn += 8;
        wdn::neon_hold_pointer(pu);
        wdn::neon_hold_pointer(pm);
        wdn::neon_hold_pointer(pd);
        wdn::neon_hold_pointer(pn);
        return Smoothed{vaddq_s16(vaddq_s16(up, down), vaddq_s16(mid, mid)), vsubq_s16(mid, down)};
    };
    // A band group is stored where it was loaded, the cursor moving on with the store.
    const auto band = [&](int16_t*& p, uint16x8_t g, uint16x8_t t) {
        const int16x8_t c = vld1q_s16(p);
        wdn::neon_hold_pointer(p);
        vst1q_s16(p, shrink<FullWeight>(c, g, k, t));
        p += 8;
    };
    const auto step = [&](const Gradients& g) {
        band(ph, g.h, t_band);
        band(pv, g.v, t_band);
        band(pg, g.d, t_diag);
    };
    // Two groups a turn while x0 + 24 <= wl.
    const uint32_t pairs = wl >= 8 ? (wl - 8) / 16 : 0;
    for (uint32_t i = pairs; i != 0; i--) {
        __builtin_prefetch(pm + ahead_low);
        __builtin_prefetch(ph + ahead_h);
        __builtin_prefetch(pv + ahead_v);
        __builtin_prefetch(pg + ahead_v);
        const Smoothed next = load();
        step(gradients<NarrowVd>(cur, next, prev));
        cur = load();
        step(gradients<NarrowVd>(next, cur, prev));
    }
    uint32_t x0 = 16 * pairs;
    if (x0 + 16 <= wl) {
        const Smoothed next = load();
        step(gradients<NarrowVd>(cur, next, prev));
        cur = next;
        x0 += 8;
    }
    // Columns 8 .. x0 + 7 are checked.
    const uint32_t checked_end = x0 + 8 < wl ? x0 + 8 : wl;
    for (; x0 < cols; x0 += 8) {
        const Smoothed next = smooth(lu, lm, ld, x0 + 8, wl);
        shrink_group<FullWeight>(b, x0, cols - x0 < 8 ? cols - x0 : 8, gradients<NarrowVd>(cur, next, prev), k, t_band,
                                 t_diag);
        cur = next;
    }
    return all_within_narrow(largest) && narrow_vd(ld, next_down, 0, wl < 8 ? wl : 8) &&
           narrow_vd(ld, next_down, checked_end > 8 ? checked_end : 8 < wl ? 8 : wl, wl);
}

// The lower bands of a level laid out in the plane: from row ceil(height / 2) on.
inline int16_t* lower_bands(int16_t* plane, uint32_t height, uint32_t stride) {
    return plane + static_cast<size_t>((height + 1) >> 1) * stride;
}

// The processed rows [firstRow, endRow) of a level, the vertical detail and diagonal bands' rows
// from lower; the entry points below share it.
void weight_rows(int16_t* plane, int16_t* lower, size_t lowerStride, uint32_t width, uint32_t height, uint32_t stride,
                 int32_t flatWeight, uint32_t edgeLimit, int32_t threshold, int32_t diagonalThreshold,
                 int32_t edgeGain, uint32_t firstRow, uint32_t endRow) {
    if (edgeLimit == 0) return;
    const uint32_t wl = (width + 1) >> 1, hl = (height + 1) >> 1;
    const uint32_t cols = width >> 1, rows = height >> 1;
    const uint32_t end = endRow < rows ? endRow : rows;
    if (cols == 0 || firstRow >= end) return;
    const Controls k{vdupq_n_u16(static_cast<uint16_t>(edgeLimit > 65535u ? 65535u : edgeLimit)),
                     vdupq_n_u16(static_cast<uint16_t>(flatWeight)), vdupq_n_u16(static_cast<uint16_t>(edgeGain))};
    const uint16x8_t t_band = vdupq_n_u16(static_cast<uint16_t>(threshold));
    const uint16x8_t t_diag = vdupq_n_u16(static_cast<uint16_t>(diagonalThreshold));

    // The weight reaches 32768 only if flatWeight + edgeLimit * edgeGain does (the gradient is
    // capped at the edge limit, and the lanes hold the limit capped at 65535).
    const uint64_t limit = edgeLimit > 65535u ? 65535u : edgeLimit;
    const bool full_weight = static_cast<uint64_t>(static_cast<uint16_t>(flatWeight)) +
                                 limit * static_cast<uint16_t>(edgeGain) >= 32768u;
    const bool small_limit = edgeLimit <= 16383u;

    // The first row's differences are checked here, every later row's by the row before it.
    const uint32_t first_down = firstRow + 1 < hl ? firstRow + 1 : hl - 1;
    bool narrow = small_limit && narrow_vd(plane + static_cast<size_t>(firstRow) * stride,
                                           plane + static_cast<size_t>(first_down) * stride, 0, wl);
    for (uint32_t y = firstRow; y < end; y++) {
        const uint32_t up = y == 0 ? (hl > 1 ? 1 : 0) : y - 1;
        const uint32_t down = y + 1 < hl ? y + 1 : hl - 1;
        const int16_t* lu = plane + static_cast<size_t>(up) * stride;
        const int16_t* lm = plane + static_cast<size_t>(y) * stride;
        const int16_t* ld = plane + static_cast<size_t>(down) * stride;
        int16_t* vband = lower + static_cast<size_t>(y) * lowerStride;
        const Bands b{plane + static_cast<size_t>(y) * stride + wl, vband, vband + wl};
        // The next row (the last row of the range takes itself, and its check is not used): no
        // row past the range is read, as a caller may not have written it yet.
        const uint32_t y_next = y + 1 < end ? y + 1 : y;
        const uint32_t down_next = y_next + 1 < hl ? y_next + 1 : hl - 1;
        const int16_t* next_down = plane + static_cast<size_t>(down_next) * stride;
        const int16_t* v_next = lower + static_cast<size_t>(y_next) * lowerStride;
        const uint32_t low_ahead = y + 3 < hl ? y + 3 : hl - 1;
        const Ahead ahead{plane + static_cast<size_t>(low_ahead) * stride,
                          plane + static_cast<size_t>(y_next) * stride + wl, v_next, v_next + wl};
        bool next_narrow;
        if (narrow && full_weight)
            next_narrow = weight_row<true, true>(lu, lm, ld, next_down, b, ahead, wl, cols, k, t_band, t_diag);
        else if (narrow)
            next_narrow = weight_row<true, false>(lu, lm, ld, next_down, b, ahead, wl, cols, k, t_band, t_diag);
        else if (full_weight)
            next_narrow = weight_row<false, true>(lu, lm, ld, next_down, b, ahead, wl, cols, k, t_band, t_diag);
        else
            next_narrow = weight_row<false, false>(lu, lm, ld, next_down, b, ahead, wl, cols, k, t_band, t_diag);
        narrow = small_limit && next_narrow;
    }
}

}  // namespace

extern "C" void edge_weighting_rows_neon(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                         int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                         int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow,
                                         uint32_t endRow) {
    weight_rows(plane, lower_bands(plane, height, stride), stride, width, height, stride, flatWeight, edgeLimit,
                threshold, diagonalThreshold, edgeGain, firstRow, endRow);
}

extern "C" void edge_weighting_split_rows_neon(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t width,
                                               uint32_t height, uint32_t stride, int32_t flatWeight,
                                               uint32_t edgeLimit, int32_t threshold, int32_t diagonalThreshold,
                                               int32_t edgeGain, uint32_t firstRow, uint32_t endRow) {
    weight_rows(plane, lower, lowerStride, width, height, stride, flatWeight, edgeLimit, threshold, diagonalThreshold,
                edgeGain, firstRow, endRow);
}

extern "C" void edge_weighting(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                               int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                               int32_t diagonalThreshold, int32_t edgeGain) {
    weight_rows(plane, lower_bands(plane, height, stride), stride, width, height, stride, flatWeight, edgeLimit,
                threshold, diagonalThreshold, edgeGain, 0, height >> 1);
}
