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

#include "common/neon.h"
#include "transform/dwt53_neon_taps.h"

namespace wdn::dwt53 {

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

// Samples j .. j + cnt - 1 (any cnt) into out[0 .. cnt); nothing outside samples 0 .. j + cnt - 1
// of each line is read.
inline void load_samples(const int16_t* src, size_t ss, size_t j, size_t cnt, int16x8_t* out) {
    int16x8_t t[8];
    for (; cnt >= 8; cnt -= 8, j += 8, out += 8) {
        load_tile(src, ss, j, t);
        for (int i = 0; i < 8; i++) out[i] = t[i];
    }
    if (cnt > 0 && j + cnt >= 8) {
        // The 8 samples that end where the wanted ones end: the last cnt of them are wanted.
        load_tile(src, ss, j + cnt - 8, t);
        for (size_t i = 0; i < cnt; i++) out[i] = t[8 - cnt + i];
    } else if (cnt > 0) {
        load_tile_part(src, ss, j, cnt, t);
        for (size_t i = 0; i < cnt; i++) out[i] = t[i];
    }
}

// A vector of 8 samples widened to 32 bits, in two halves of 4 lanes; everything between
// widen() and narrow() works lane by lane, so the order of the lanes in the halves (see
// neon_widen_s16) does not matter.
using Wide = wdn::NeonWideS16;

inline Wide widen(int16x8_t v) { return wdn::neon_widen_s16(v); }

// sat16((v + 2^(N-1)) >> N) for every lane of w.
template <int N>
inline int16x8_t narrow(int32x4_t lo, int32x4_t hi) {
    return wdn::neon_qrshrn_wide<N>({lo, hi});
}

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

// The same filters on 16-bit lanes, exact while every sample of the lines lies within
// +-kNarrowLimit. The 3-tap sum is 11585 d with |d| <= 4 * limit, so d itself is a 16-bit lane and
// the rounding doubling multiply by 11585 gives (11585 d + 16384) >> 15 in one step. The 5-tap
// sum 2896 u + v (u = D(l) + D(r) + 8c, |u| <= 12 * limit; v = l + r + 2c, |v| <= 4 * limit) is
// split where the multiply rounds: q = (2896 u + 8192) >> 14 is the rounding doubling multiply by
// 5792, and the part it drops, (2896 u + 8192) mod 2^14, is the low 14 bits of the wrapping
// product; adding v to that part and shifting gives the carry, -1, 0 or 1. No lane saturates.
constexpr int16_t kNarrowLimit = 2730;

// The smallest and the largest lane value seen, lane by lane.
struct Range {
    int16x8_t lo = vdupq_n_s16(0), hi = vdupq_n_s16(0);
    void note(int16x8_t v) {
        lo = vminq_s16(lo, v);
        hi = vmaxq_s16(hi, v);
    }
    void note(const int16x8_t* v, int count) {
        for (int i = 0; i < count; i++) note(v[i]);
    }
    // Whether every value seen lies within +-kNarrowLimit.
    bool narrow() const {
        const uint16x8_t out = vorrq_u16(vcltq_s16(lo, vdupq_n_s16(-kNarrowLimit)), vcgtq_s16(hi, vdupq_n_s16(kNarrowLimit)));
        const uint64x2_t any = vreinterpretq_u64_u16(out);
        return (vgetq_lane_u64(any, 0) | vgetq_lane_u64(any, 1)) == 0;
    }
};

// 2c - l - r, exact in 16 bits under the limit.
inline int16x8_t second_difference(int16x8_t l, int16x8_t c, int16x8_t r) {
    return vsubq_s16(vaddq_s16(c, c), vaddq_s16(l, r));
}

// The constants of the 16-bit filters. held() makes them once, before a loop, and keeps them in
// registers through it.
struct NarrowTaps {
    int16x8_t k3, k5, k5_low, round, mask;

    static NarrowTaps plain() {
        return {vdupq_n_s16(11585), vdupq_n_s16(5792), vdupq_n_s16(2896), vdupq_n_s16(8192), vdupq_n_s16(0x3fff)};
    }
    static NarrowTaps held() {
        NarrowTaps t = plain();
        neon_hold(t.k3);
        neon_hold(t.k5);
        neon_hold(t.k5_low);
        neon_hold(t.round);
        neon_hold(t.mask);
        return t;
    }
};

inline int16x8_t tap3_from(int16x8_t d, const NarrowTaps& t) { return vqrdmulhq_s16(d, t.k3); }

inline int16x8_t tap5_from(int16x8_t dl, int16x8_t dr, int16x8_t nl, int16x8_t c, int16x8_t nr, const NarrowTaps& t) {
    const int16x8_t u = vaddq_s16(vaddq_s16(dl, dr), vshlq_n_s16(c, 3));
    const int16x8_t v = vaddq_s16(vaddq_s16(nl, nr), vaddq_s16(c, c));
    const int16x8_t q = vqrdmulhq_s16(u, t.k5);
    const int16x8_t low = vandq_s16(vaddq_s16(vmulq_s16(u, t.k5_low), t.round), t.mask);
    return vaddq_s16(q, vshrq_n_s16(vaddq_s16(low, v), 14));
}

inline int16x8_t tap3_from(int16x8_t d) { return tap3_from(d, NarrowTaps::plain()); }

inline int16x8_t tap5_from(int16x8_t dl, int16x8_t dr, int16x8_t nl, int16x8_t c, int16x8_t nr) {
    return tap5_from(dl, dr, nl, c, nr, NarrowTaps::plain());
}

// The filters centred on c in 16 bits, from the samples themselves (exact under the limit).
inline int16x8_t tap3_narrow(int16x8_t l, int16x8_t c, int16x8_t r, const NarrowTaps& t = NarrowTaps::plain()) {
    return tap3_from(second_difference(l, c, r), t);
}

inline int16x8_t tap5_narrow(int16x8_t f1, int16x8_t n1, int16x8_t c, int16x8_t n2, int16x8_t f2,
                             const NarrowTaps& t = NarrowTaps::plain()) {
    return tap5_from(second_difference(f1, n1, c), second_difference(c, n2, f2), n1, c, n2, t);
}

// The two arithmetic choices of the block kernels' main loops, with the same operations: samples
// widened to 32 bits (exact for any 16-bit input), or kept in 16 bits (exact under the limit).
struct Exact32 {
    using V = Wide;
    static V in(int16x8_t x) { return widen(x); }
    static V sd(const V& l, const V& c, const V& r) { return second_difference(l, c, r); }
    static int16x8_t tap3(const V& d) { return tap3_from(d); }
    static int16x8_t tap5(const V& dl, const V& dr, const V& nl, const V& c, const V& nr) {
        return tap5_from(dl, dr, nl, c, nr);
    }
};

struct Narrow16 {
    using V = int16x8_t;
    static V in(int16x8_t x) { return x; }
    static V sd(V l, V c, V r) { return second_difference(l, c, r); }
    static int16x8_t tap3(V d) { return tap3_from(d); }
    static int16x8_t tap5(V dl, V dr, V nl, V c, V nr) { return tap5_from(dl, dr, nl, c, nr); }
};

}  // namespace wdn::dwt53

#endif
