// Pieces of the vector 2-D levels, which filter 8 lines at once: a line of the level is a row of
// its source, and 8 of them are turned on their side in 8 x 8 tiles, so that one vector holds the
// same sample of all 8 lines. The filters then run lane-parallel along the lines, and each result
// vector is one output of all 8 lines: 8 adjacent values of the transposed destination, stored in
// one go. Neither the loads nor the stores stride, and no lane is ever split into even and odd.
#ifndef WDN_TRANSFORM_DWT53_TILE_NEON_H
#define WDN_TRANSFORM_DWT53_TILE_NEON_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transform/dwt53_neon_taps.h"
#include "transform/neon.h"

namespace dwt53 {

// Lines filtered together by one block of a 2-D level.
constexpr uint32_t kBlock = 8;

// Transposes r in place: afterwards r[j] holds lane j of every input vector, input i in lane i.
// Three rounds of zips, each of which interleaves vectors four apart.
inline void transpose8(int16x8_t r[8]) {
    const int16x8x2_t a0 = vzipq_s16(r[0], r[4]), a1 = vzipq_s16(r[1], r[5]);
    const int16x8x2_t a2 = vzipq_s16(r[2], r[6]), a3 = vzipq_s16(r[3], r[7]);
    const int16x8x2_t b0 = vzipq_s16(a0.val[0], a2.val[0]), b1 = vzipq_s16(a1.val[0], a3.val[0]);
    const int16x8x2_t b2 = vzipq_s16(a0.val[1], a2.val[1]), b3 = vzipq_s16(a1.val[1], a3.val[1]);
    const int16x8x2_t c0 = vzipq_s16(b0.val[0], b1.val[0]), c1 = vzipq_s16(b0.val[1], b1.val[1]);
    const int16x8x2_t c2 = vzipq_s16(b2.val[0], b3.val[0]), c3 = vzipq_s16(b2.val[1], b3.val[1]);
    r[0] = c0.val[0];
    r[1] = c0.val[1];
    r[2] = c1.val[0];
    r[3] = c1.val[1];
    r[4] = c2.val[0];
    r[5] = c2.val[1];
    r[6] = c3.val[0];
    r[7] = c3.val[1];
}

// Samples j .. j + 7 of the 8 lines src + i * ss, one vector per sample (line i in lane i).
inline void load_tile(const int16_t* src, size_t ss, size_t j, int16x8_t t[8]) {
    for (int i = 0; i < 8; i++) t[i] = vld1q_s16(src + i * ss + j);
    transpose8(t);
}

// The same for the last cnt (< 8) samples of the lines, read without touching anything past them;
// the vectors beyond cnt are zero.
inline void load_tile_part(const int16_t* src, size_t ss, size_t j, size_t cnt, int16x8_t t[8]) {
    int16_t tmp[8][8] = {};
    for (int i = 0; i < 8; i++) std::memcpy(tmp[i], src + i * ss + j, cnt * sizeof(int16_t));
    for (int i = 0; i < 8; i++) t[i] = vld1q_s16(tmp[i]);
    transpose8(t);
}

// Samples j .. j + cnt - 1 (any cnt) into out[0 .. cnt).
inline void load_samples(const int16_t* src, size_t ss, size_t j, size_t cnt, int16x8_t* out) {
    int16x8_t t[8];
    for (; cnt >= 8; cnt -= 8, j += 8, out += 8) {
        load_tile(src, ss, j, t);
        for (int i = 0; i < 8; i++) out[i] = t[i];
    }
    if (cnt > 0) {
        load_tile_part(src, ss, j, cnt, t);
        for (size_t i = 0; i < cnt; i++) out[i] = t[i];
    }
}

// A vector of 8 samples widened to 32 bits, in two halves of 4 lanes. Which lanes go into which
// half is up to widen() and narrow(), which undo each other; everything in between works lane by
// lane. On ARM the halves are the low and the high lanes (one widening move each, one rounding
// narrowing shift back). Elsewhere they are the even and the odd lanes: shifts widen them and a
// mask, a shift and an or put them back, where the emulated widening moves and narrowing shifts
// take several operations each.
struct Wide {
    int32x4_t lo, hi;
};

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
inline Wide widen(int16x8_t v) { return {vmovl_s16(vget_low_s16(v)), vmovl_s16(vget_high_s16(v))}; }

// sat16((v + 2^(N-1)) >> N) for every lane of w.
template <int N>
inline int16x8_t narrow(int32x4_t lo, int32x4_t hi) {
    return vcombine_s16(vqrshrn_n_s32(lo, N), vqrshrn_n_s32(hi, N));
}
#else
inline Wide widen(int16x8_t v) {
    const uint32x4_t u = vreinterpretq_u32_s16(v);
    return {vshrq_n_s32(vreinterpretq_s32_u32(vshlq_n_u32(u, 16)), 16), vshrq_n_s32(vreinterpretq_s32_u32(u), 16)};
}

template <int N>
inline int16x8_t narrow(int32x4_t lo, int32x4_t hi) {
    const int32x4_t half = vdupq_n_s32(1 << (N - 1));
    const int32x4_t top = vdupq_n_s32(32767);
    const int32x4_t bottom = vdupq_n_s32(-32768);
    lo = vmaxq_s32(vminq_s32(vshrq_n_s32(vaddq_s32(lo, half), N), top), bottom);
    hi = vmaxq_s32(vminq_s32(vshrq_n_s32(vaddq_s32(hi, half), N), top), bottom);
    const uint32x4_t even = vandq_u32(vreinterpretq_u32_s32(lo), vdupq_n_u32(0xffff));
    return vreinterpretq_s16_u32(vorrq_u32(even, vshlq_n_u32(vreinterpretq_u32_s32(hi), 16)));
}
#endif

// The 3-tap sum's second difference 2c - l - r, the quantity both filters are built from:
// 11585 (2c - l - r) is the 3-tap sum itself, and the 5-tap sum centred on c is
// 2896 (D(l) + D(r) + 8c) + 2c + l + r with D(l), D(r) the second differences centred on its
// near neighbours: the taps -2896, 5793, 17378, 5793, -2896 are 2896 (-1, 2, 6, 2, -1) +
// (0, 1, 2, 1, 0). Both sums stay below 2^31 in magnitude for any 16-bit samples, so the
// identities are exact.
inline Wide second_difference(const Wide& l, const Wide& c, const Wide& r) {
    return {vaddq_s32(vsubq_s32(c.lo, l.lo), vsubq_s32(c.lo, r.lo)),
            vaddq_s32(vsubq_s32(c.hi, l.hi), vsubq_s32(c.hi, r.hi))};
}

// sat16((11585 d + 16384) >> 15): the 3-tap filter from the second difference d of its centre.
inline int16x8_t tap3_from(const Wide& d) {
    return narrow<15>(vmulq_n_s32(d.lo, 11585), vmulq_n_s32(d.hi, 11585));
}

// sat16((s + 8192) >> 14) with s the 5-tap sum centred on c, from the second differences dl, dr
// centred on its near neighbours nl, nr.
inline int16x8_t tap5_from(const Wide& dl, const Wide& dr, const Wide& nl, const Wide& c, const Wide& nr) {
    const int32x4_t ulo = vaddq_s32(vaddq_s32(dl.lo, dr.lo), vshlq_n_s32(c.lo, 3));
    const int32x4_t uhi = vaddq_s32(vaddq_s32(dl.hi, dr.hi), vshlq_n_s32(c.hi, 3));
    const int32x4_t vlo = vaddq_s32(vaddq_s32(nl.lo, nr.lo), vshlq_n_s32(c.lo, 1));
    const int32x4_t vhi = vaddq_s32(vaddq_s32(nl.hi, nr.hi), vshlq_n_s32(c.hi, 1));
    return narrow<14>(vmlaq_n_s32(vlo, ulo, 2896), vmlaq_n_s32(vhi, uhi, 2896));
}

}  // namespace dwt53

#endif
