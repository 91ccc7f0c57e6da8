// Vector forms of the two 5/3 filters and the strided stores, shared by the analysis and the
// synthesis kernels. Both filters are rewritten with one 32-bit multiply per four lanes; the
// rewriting is exact, so every lane equals the per-value filter.
#ifndef WDN_TRANSFORM_DWT53_NEON_TAPS_H
#define WDN_TRANSFORM_DWT53_NEON_TAPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/neon.h"

namespace wdn::dwt53 {

// sat16((v + 2^(N-1)) >> N) for the 8 lanes of lo, hi.
template <int N>
inline int16x8_t round_narrow(int32x4_t lo, int32x4_t hi) {
    return wdn::neon_qrshrn_n_s32_x2<N>(lo, hi);
}

// -11585 l + 23170 c - 11585 r = 11585 (2c - l - r), then (+ 16384) >> 15 with saturation.
// 2c - l - r stays within 18 bits and the product within 31.
inline int16x8_t vtap3(int16x8_t l, int16x8_t c, int16x8_t r) {
    int32x4_t lo = vaddq_s32(vsubl_s16(vget_low_s16(c), vget_low_s16(l)), vsubl_s16(vget_low_s16(c), vget_low_s16(r)));
    int32x4_t hi = vaddq_s32(vsubl_s16(vget_high_s16(c), vget_high_s16(l)), vsubl_s16(vget_high_s16(c), vget_high_s16(r)));
    lo = vmulq_n_s32(lo, 11585);
    hi = vmulq_n_s32(hi, 11585);
    return round_narrow<15>(lo, hi);
}

// Four lanes of the 5-tap filter: with p = n1 + n2 (the taps 5793) and q = f1 + f2 (the taps
// -2896), 17378 c + 5793 p - 2896 q = 2896 (2 (r + c) - q) + r where r = 2c + p.
inline int32x4_t vtap5_half(int16x4_t f1, int16x4_t n1, int16x4_t c, int16x4_t n2, int16x4_t f2) {
    const int32x4_t cw = vmovl_s16(c);
    const int32x4_t r = vaddq_s32(vshlq_n_s32(cw, 1), vaddl_s16(n1, n2));
    const int32x4_t s = vsubq_s32(vshlq_n_s32(vaddq_s32(r, cw), 1), vaddl_s16(f1, f2));
    return vmlaq_n_s32(r, s, 2896);
}

// The 5-tap filter centred on c with near neighbours n1, n2 and far neighbours f1, f2, then
// (+ 8192) >> 14 with saturation. The sum stays within 31 bits for any 16-bit inputs.
inline int16x8_t vtap5(int16x8_t f1, int16x8_t n1, int16x8_t c, int16x8_t n2, int16x8_t f2) {
    const int32x4_t lo = vtap5_half(vget_low_s16(f1), vget_low_s16(n1), vget_low_s16(c), vget_low_s16(n2), vget_low_s16(f2));
    const int32x4_t hi = vtap5_half(vget_high_s16(f1), vget_high_s16(n1), vget_high_s16(c), vget_high_s16(n2), vget_high_s16(f2));
    return round_narrow<14>(lo, hi);
}

// The 16 values from p split into even and odd positions: p[0], p[2], .. and p[1], p[3], ..
inline int16x8x2_t load_split(const int16_t* p) { return vld2q_s16(p); }

// Stores the 8 lanes of v down a column: lane i to d[i * ds].
inline void scatter8(int16_t* d, size_t ds, int16x8_t v) {
    vst1q_lane_s16(d, v, 0);
    vst1q_lane_s16(d + ds, v, 1);
    vst1q_lane_s16(d + 2 * ds, v, 2);
    vst1q_lane_s16(d + 3 * ds, v, 3);
    vst1q_lane_s16(d + 4 * ds, v, 4);
    vst1q_lane_s16(d + 5 * ds, v, 5);
    vst1q_lane_s16(d + 6 * ds, v, 6);
    vst1q_lane_s16(d + 7 * ds, v, 7);
}

// Two adjacent 16-bit values, a first, in one store (the address need not be 4-byte aligned).
inline void store_pair(int16_t* d, uint32_t ab) { std::memcpy(d, &ab, sizeof(ab)); }

// Stores the lanes of a and b down a column in pairs: a[i] to d[i * ds], b[i] to d[i * ds + 1].
inline void scatter8x2(int16_t* d, size_t ds, int16x8_t a, int16x8_t b) {
    const int16x8x2_t z = vzipq_s16(a, b);
    const uint32x4_t z0 = vreinterpretq_u32_s16(z.val[0]);
    const uint32x4_t z1 = vreinterpretq_u32_s16(z.val[1]);
    store_pair(d, vgetq_lane_u32(z0, 0));
    store_pair(d + ds, vgetq_lane_u32(z0, 1));
    store_pair(d + 2 * ds, vgetq_lane_u32(z0, 2));
    store_pair(d + 3 * ds, vgetq_lane_u32(z0, 3));
    store_pair(d + 4 * ds, vgetq_lane_u32(z1, 0));
    store_pair(d + 5 * ds, vgetq_lane_u32(z1, 1));
    store_pair(d + 6 * ds, vgetq_lane_u32(z1, 2));
    store_pair(d + 7 * ds, vgetq_lane_u32(z1, 3));
}

// Walks an extended line x (samples from x[0]) 16 samples a step; the synthesis walks its
// interleaved line y as x = y + 1. For the 16-bit filters each step's samples are split into
// even and odd lanes by one load, and the neighbours the filters
// need are lane shifts of the previous step's split and of this one's (x[2k - 2], x[2k - 1] from
// the previous step, x[2k + 16] loaded alone; before the first step the "previous" split holds
// x[-2], x[-1]). For the 32-bit filters the neighbours are split loads of their own: off ARM the
// compiler then widens the split halves straight into 32-bit lanes, which the lane shifts of
// 16-bit vectors would prevent.
template <bool Narrow>
struct SplitWalk {
    int16x8x2_t prev;
    explicit SplitWalk(const int16_t* x) { prev = {{vld1q_dup_s16(x - 2), vld1q_dup_s16(x - 1)}}; }
    // For coefficients k .. k + 7: a = x[2k-2+2i], x[2k-1+2i]; b = x[2k+2i], x[2k+1+2i];
    // c = x[2k+2+2i]. Reads x[2k] .. x[2k + 16], for the 32-bit filters x[2k - 2] .. x[2k + 17].
    void step(const int16_t* x, uint32_t k, int16x8x2_t* a, int16x8x2_t* b, int16x8_t* c) {
        const int16_t* p = x + 2 * static_cast<size_t>(k);
        *b = load_split(p);
        if (!Narrow) {
            *a = load_split(p - 2);
            *c = load_split(p + 2).val[0];
            return;
        }
        a->val[0] = vextq_s16(prev.val[0], b->val[0], 7);
        a->val[1] = vextq_s16(prev.val[1], b->val[1], 7);
        *c = vextq_s16(b->val[0], vld1q_dup_s16(p + 16), 1);
        prev = *b;
    }
};

}  // namespace wdn::dwt53

#endif
