// Vector edge weighting: eight coefficients of each detail band per step. The smoothed low band
// of the next group is formed before the current group is stored, so each low-band row is read
// once per processed row. No load or store leaves the level's region: low-band columns past the
// right end are replicated by hand and a short last group goes through a small stack copy.
// Two shortcuts give the same values: a row whose vertical low-band differences all lie within
// +-8191 forms its vertical gradient in 16 bits (under an edge limit of at most 16383), and the
// selection of a full weight is left out when flatWeight + edgeLimit * edgeGain stays below 32768.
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

#include "denoise/denoise_dsp.h"
#include "manager/wdn.h"
#include "transform/neon.h"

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

template <bool NarrowVd>
inline Gradients gradients(const Smoothed& cur, const Smoothed& next, int16x8_t vd_prev) {
    const int16x8_t vs_right = vextq_s16(cur.vs, next.vs, 1);
    // |a - b| of two 16-bit values is at most 65535: exact as an unsigned 16-bit lane.
    const uint16x8_t gh = vreinterpretq_u16_s16(vabdq_s16(cur.vs, vs_right));
    const int16x8_t vd_left = vextq_s16(vd_prev, cur.vd, 7);
    const int16x8_t vd_right = vextq_s16(cur.vd, next.vd, 1);
    if (NarrowVd) {
        // Every vd of the row within +-8191: the sum fits 16 bits and its magnitude 15. With the
        // edge limit at most 16383, min(gd, limit) is the same whether gh is first capped at
        // 32767 or not (a capped gh still gives gd >= 16383), and the capped sum fits 16 bits.
        const int16x8_t sum = vaddq_s16(vaddq_s16(vd_left, vd_right), vaddq_s16(cur.vd, cur.vd));
        const uint16x8_t gv = vreinterpretq_u16_s16(vabsq_s16(sum));
        const uint16x8_t gd = vshrq_n_u16(vaddq_u16(vminq_u16(gh, vdupq_n_u16(32767)), gv), 1);
        return {gh, gv, gd};
    }
    const int16x4_t c_lo = vget_low_s16(cur.vd), c_hi = vget_high_s16(cur.vd);
    const int32x4_t sum_lo = vaddq_s32(vaddl_s16(vget_low_s16(vd_left), vget_low_s16(vd_right)), vaddl_s16(c_lo, c_lo));
    const int32x4_t sum_hi = vaddq_s32(vaddl_s16(vget_high_s16(vd_left), vget_high_s16(vd_right)), vaddl_s16(c_hi, c_hi));
    const uint32x4_t gv_lo = vreinterpretq_u32_s32(vabsq_s32(sum_lo));
    const uint32x4_t gv_hi = vreinterpretq_u32_s32(vabsq_s32(sum_hi));
    const uint32x4_t gd_lo = vshrq_n_u32(vaddw_u16(gv_lo, vget_low_u16(gh)), 1);
    const uint32x4_t gd_hi = vshrq_n_u32(vaddw_u16(gv_hi, vget_high_u16(gh)), 1);
    return {gh, narrow_sat(gv_lo, gv_hi), narrow_sat(gd_lo, gd_hi)};
}

struct Controls {
    uint16x8_t edge_limit, flat, gain;
};

// FullWeight: whether a weight can reach 32768 (flatWeight + edgeLimit * edgeGain >= 32768).
template <bool FullWeight>
inline int16x8_t shrink(int16x8_t c, uint16x8_t g, const Controls& k, uint16x8_t t) {
    const uint16x8_t gc = vminq_u16(g, k.edge_limit);
    const uint16x8_t w = vmlaq_u16(k.flat, gc, k.gain);
    // |-32768| is 32768, which an unsigned lane holds.
    const uint16x8_t a = vreinterpretq_u16_s16(vabsq_s16(c));
    // s = (w * a + 16384) >> 15 is the rounding doubling high half of a * w while both are below
    // 32768; a full weight gives s = a, and a = 32768 gives s = w. Those two cases are selected
    // below over whatever the multiply gave for them.
    const int16x8_t prod = vqrdmulhq_s16(vreinterpretq_s16_u16(a), vreinterpretq_s16_u16(w));
    const uint16x8_t full = vdupq_n_u16(32768);
    uint16x8_t s = vbslq_u16(vceqq_u16(a, full), w, vreinterpretq_u16_s16(prod));
    if (FullWeight) s = vbslq_u16(vceqq_u16(w, full), a, s);
    // max(s, a - t) with s >= 0 is max(s, max(a - t, 0)).
    const int16x8_t r = vreinterpretq_s16_u16(vmaxq_u16(s, vqsubq_u16(a, t)));
    // Negate where c <= 0: (r ^ m) - m with m all ones there.
    const int16x8_t m = vreinterpretq_s16_u16(vcleq_s16(c, vdupq_n_s16(0)));
    return vsubq_s16(veorq_s16(r, m), m);
}

// Whether every vd = mid - down (16-bit, wrapping) of low-band columns 0 .. wl - 1 lies within
// +-8191.
inline bool narrow_vd(const int16_t* mid, const int16_t* down, uint32_t wl) {
    int16x8_t lo = vdupq_n_s16(0), hi = vdupq_n_s16(0);
    uint32_t x = 0;
    for (; x + 8 <= wl; x += 8) {
        const int16x8_t vd = vsubq_s16(vld1q_s16(mid + x), vld1q_s16(down + x));
        lo = vminq_s16(lo, vd);
        hi = vmaxq_s16(hi, vd);
    }
    bool ok = true;
    for (; x < wl; x++) {
        const int16_t vd = static_cast<int16_t>(static_cast<uint16_t>(mid[x] - down[x]));
        ok = ok && vd >= -8191 && vd <= 8191;
    }
    const uint16x8_t out = vorrq_u16(vcltq_s16(lo, vdupq_n_s16(-8191)), vcgtq_s16(hi, vdupq_n_s16(8191)));
    const uint64x2_t any = vreinterpretq_u64_u16(out);
    return ok && (vgetq_lane_u64(any, 0) | vgetq_lane_u64(any, 1)) == 0;
}

// One processed row of the three detail bands.
template <bool NarrowVd, bool FullWeight>
void weight_row(const int16_t* lu, const int16_t* lm, const int16_t* ld, int16_t* hband, int16_t* vband,
                int16_t* dband, uint32_t wl, uint32_t cols, const Controls& k, uint16x8_t t_band, uint16x8_t t_diag) {
    Smoothed cur = smooth(lu, lm, ld, 0, wl);
    // vd[-1] mirrors vd[1]; lane 1 already replicates vd[0] in a one-column low band.
    int16x8_t vd_prev = vdupq_n_s16(vgetq_lane_s16(cur.vd, 1));
    for (uint32_t x0 = 0; x0 < cols; x0 += 8) {
        const Smoothed next = smooth(lu, lm, ld, x0 + 8, wl);
        const Gradients g = gradients<NarrowVd>(cur, next, vd_prev);
        const uint32_t n = cols - x0 < 8 ? cols - x0 : 8;
        if (n == 8) {
            vst1q_s16(hband + x0, shrink<FullWeight>(vld1q_s16(hband + x0), g.h, k, t_band));
            vst1q_s16(vband + x0, shrink<FullWeight>(vld1q_s16(vband + x0), g.v, k, t_band));
            vst1q_s16(dband + x0, shrink<FullWeight>(vld1q_s16(dband + x0), g.d, k, t_diag));
        } else {
            int16_t th[8] = {0}, tv[8] = {0}, td[8] = {0};
            std::memcpy(th, hband + x0, n * sizeof(int16_t));
            std::memcpy(tv, vband + x0, n * sizeof(int16_t));
            std::memcpy(td, dband + x0, n * sizeof(int16_t));
            vst1q_s16(th, shrink<FullWeight>(vld1q_s16(th), g.h, k, t_band));
            vst1q_s16(tv, shrink<FullWeight>(vld1q_s16(tv), g.v, k, t_band));
            vst1q_s16(td, shrink<FullWeight>(vld1q_s16(td), g.d, k, t_diag));
            std::memcpy(hband + x0, th, n * sizeof(int16_t));
            std::memcpy(vband + x0, tv, n * sizeof(int16_t));
            std::memcpy(dband + x0, td, n * sizeof(int16_t));
        }
        vd_prev = cur.vd;
        cur = next;
    }
}

}  // namespace

extern "C" void edge_weighting(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                               int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                               int32_t diagonalThreshold, int32_t edgeGain) {
    if (edgeLimit == 0) return;
    const uint32_t wl = (width + 1) >> 1, hl = (height + 1) >> 1;
    const uint32_t cols = width >> 1, rows = height >> 1;
    if (cols == 0 || rows == 0) return;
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

    for (uint32_t y = 0; y < rows; y++) {
        const uint32_t up = y == 0 ? (hl > 1 ? 1 : 0) : y - 1;
        const uint32_t down = y + 1 < hl ? y + 1 : hl - 1;
        const int16_t* lu = plane + static_cast<size_t>(up) * stride;
        const int16_t* lm = plane + static_cast<size_t>(y) * stride;
        const int16_t* ld = plane + static_cast<size_t>(down) * stride;
        int16_t* hband = plane + static_cast<size_t>(y) * stride + wl;
        int16_t* vband = plane + static_cast<size_t>(hl + y) * stride;
        int16_t* dband = vband + wl;
        const bool narrow = small_limit && narrow_vd(lm, ld, wl);
        if (narrow && full_weight)
            weight_row<true, true>(lu, lm, ld, hband, vband, dband, wl, cols, k, t_band, t_diag);
        else if (narrow)
            weight_row<true, false>(lu, lm, ld, hband, vband, dband, wl, cols, k, t_band, t_diag);
        else if (full_weight)
            weight_row<false, true>(lu, lm, ld, hband, vband, dband, wl, cols, k, t_band, t_diag);
        else
            weight_row<false, false>(lu, lm, ld, hband, vband, dband, wl, cols, k, t_band, t_diag);
    }
}
