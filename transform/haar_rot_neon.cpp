// Vector rotated Haar row kernels: eight pairs per step (16 bytes of an 8-bit row, 16 values of an
// int16 row); the pairs left over and the lone last sample of an odd count go to the scalar rules.
#include <cstddef>

#include "common/neon.h"
#include "transform/haar_rot_rows.h"
#include "wdn.h"

namespace haar_rot = wdn::haar_rot;

namespace {

// R(v) on eight lanes: the rounding doubling multiply-high by 1/sqrt(2) in Q15 is
// (2 * 23170 * v + 32768) >> 16 = (23170 * v + 16384) >> 15; 23170 keeps it clear of saturation.
inline int16x8_t scale(int16x8_t v) { return vqrdmulhq_s16(v, vdupq_n_s16(23170)); }

// Eight values down a column: lane m at p[m * stride].
inline void store_column(int16_t* p, size_t stride, int16x8_t v) {
    vst1q_lane_s16(p, v, 0);
    vst1q_lane_s16(p + stride, v, 1);
    vst1q_lane_s16(p + 2 * stride, v, 2);
    vst1q_lane_s16(p + 3 * stride, v, 3);
    vst1q_lane_s16(p + 4 * stride, v, 4);
    vst1q_lane_s16(p + 5 * stride, v, 5);
    vst1q_lane_s16(p + 6 * stride, v, 6);
    vst1q_lane_s16(p + 7 * stride, v, 7);
}

// Four rows' eight values each, transposed: position m of the column gets (a[m], b[m], c[m], d[m])
// in one 8-byte store at p + m * stride.
inline void store_columns4(int16_t* p, size_t stride, int16x8_t a, int16x8_t b, int16x8_t c, int16x8_t d) {
    const int16x8x2_t ab = vzipq_s16(a, b);
    const int16x8x2_t cd = vzipq_s16(c, d);
    const int32x4x2_t lo = vzipq_s32(vreinterpretq_s32_s16(ab.val[0]), vreinterpretq_s32_s16(cd.val[0]));
    const int32x4x2_t hi = vzipq_s32(vreinterpretq_s32_s16(ab.val[1]), vreinterpretq_s32_s16(cd.val[1]));
    const int16x8_t q0 = vreinterpretq_s16_s32(lo.val[0]);
    const int16x8_t q1 = vreinterpretq_s16_s32(lo.val[1]);
    const int16x8_t q2 = vreinterpretq_s16_s32(hi.val[0]);
    const int16x8_t q3 = vreinterpretq_s16_s32(hi.val[1]);
    vst1_s16(p, vget_low_s16(q0));
    vst1_s16(p + stride, vget_high_s16(q0));
    vst1_s16(p + 2 * stride, vget_low_s16(q1));
    vst1_s16(p + 3 * stride, vget_high_s16(q1));
    vst1_s16(p + 4 * stride, vget_low_s16(q2));
    vst1_s16(p + 5 * stride, vget_high_s16(q2));
    vst1_s16(p + 6 * stride, vget_low_s16(q3));
    vst1_s16(p + 7 * stride, vget_high_s16(q3));
}

// Lows and highs of eight byte pairs; sums and differences of bytes cannot leave 16 bits.
inline void fwd_u8_pairs(const uint8_t* p, int16x8_t* low, int16x8_t* high) {
    const uint8x8x2_t x = vld2_u8(p);
    *low = scale(vreinterpretq_s16_u16(vaddl_u8(x.val[0], x.val[1])));
    *high = scale(vreinterpretq_s16_u16(vsubl_u8(x.val[0], x.val[1])));
}

// Sixteen int16 values split into the first (val[0]) and second (val[1]) of each pair.
inline int16x8x2_t load_pairs(const int16_t* p) { return wdn::neon_ld2q_s16(p); }

// Even and odd samples of eight interleaved (L, H) pairs, with 16-bit sums.
inline void inv_s16_pairs(const int16_t* p, int16x8_t* even, int16x8_t* odd) {
    const int16x8x2_t x = load_pairs(p);
    *even = scale(vaddq_s16(x.val[0], x.val[1]));
    *odd = scale(vsubq_s16(x.val[0], x.val[1]));
}

}  // namespace

extern "C" void dwt_haar_uint8_randomwrite(int16_t* dst, const uint8_t* row, uint32_t n, uint32_t stride) {
    const uint32_t pairs = n / 2;
    int16_t* hi = dst + static_cast<size_t>(n - pairs) * stride;
    uint32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        int16x8_t l, h;
        fwd_u8_pairs(row + 2 * k, &l, &h);
        store_column(dst + static_cast<size_t>(k) * stride, stride, l);
        store_column(hi + static_cast<size_t>(k) * stride, stride, h);
    }
    haar_rot::fwd_u8_from(dst, row, n, stride, k);
}

extern "C" void dwt_haar_uint8_randomwrite_4lines(int16_t* dst, const uint8_t* rows, uint32_t n, uint32_t stride) {
    const uint32_t pairs = n / 2;
    const size_t hi = static_cast<size_t>(n - pairs) * stride;
    const uint8_t* r0 = rows;
    const uint8_t* r1 = rows + n;
    const uint8_t* r2 = rows + 2 * static_cast<size_t>(n);
    const uint8_t* r3 = rows + 3 * static_cast<size_t>(n);
    uint32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        int16x8_t l0, h0, l1, h1, l2, h2, l3, h3;
        fwd_u8_pairs(r0 + 2 * k, &l0, &h0);
        fwd_u8_pairs(r1 + 2 * k, &l1, &h1);
        fwd_u8_pairs(r2 + 2 * k, &l2, &h2);
        fwd_u8_pairs(r3 + 2 * k, &l3, &h3);
        int16_t* p = dst + static_cast<size_t>(k) * stride;
        store_columns4(p, stride, l0, l1, l2, l3);
        store_columns4(p + hi, stride, h0, h1, h2, h3);
    }
    haar_rot::fwd_u8_from(dst, r0, n, stride, k);
    haar_rot::fwd_u8_from(dst + 1, r1, n, stride, k);
    haar_rot::fwd_u8_from(dst + 2, r2, n, stride, k);
    haar_rot::fwd_u8_from(dst + 3, r3, n, stride, k);
}

extern "C" void dwt_haar_int16_seqwrite(int16_t* dst, const int16_t* row, uint32_t n, uint32_t /*unused*/) {
    const uint32_t pairs = n / 2;
    int16_t* hi = dst + (n - pairs);
    uint32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        const int16x8x2_t x = load_pairs(row + 2 * k);
        vst1q_s16(dst + k, scale(vaddq_s16(x.val[0], x.val[1])));
        vst1q_s16(hi + k, scale(vsubq_s16(x.val[0], x.val[1])));
    }
    haar_rot::fwd_s16_from(dst, row, n, k);
}

extern "C" void wavelet_transform_inverse_1d_int16_haar_4lines(int16_t* dst, const int16_t* rows, uint32_t n,
                                                               uint32_t stride) {
    const uint32_t pairs = n / 2;
    const size_t odd = haar_rot::odd_offset(stride);
    const int16_t* r0 = rows;
    const int16_t* r1 = rows + n;
    const int16_t* r2 = rows + 2 * static_cast<size_t>(n);
    const int16_t* r3 = rows + 3 * static_cast<size_t>(n);
    uint32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        int16x8_t e0, o0, e1, o1, e2, o2, e3, o3;
        inv_s16_pairs(r0 + 2 * k, &e0, &o0);
        inv_s16_pairs(r1 + 2 * k, &e1, &o1);
        inv_s16_pairs(r2 + 2 * k, &e2, &o2);
        inv_s16_pairs(r3 + 2 * k, &e3, &o3);
        int16_t* p = dst + static_cast<size_t>(k) * stride;
        store_columns4(p, stride, e0, e1, e2, e3);
        store_columns4(p + odd, stride, o0, o1, o2, o3);
    }
    haar_rot::inv_s16_from(dst, r0, n, stride, k);
    haar_rot::inv_s16_from(dst + 1, r1, n, stride, k);
    haar_rot::inv_s16_from(dst + 2, r2, n, stride, k);
    haar_rot::inv_s16_from(dst + 3, r3, n, stride, k);
}

extern "C" void wavelet_transform_inverse_1d_uint8_haar(uint8_t* dst, const int16_t* row, uint32_t n) {
    const uint32_t pairs = n / 2;
    uint32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        int16x8_t e, o;
        inv_s16_pairs(row + 2 * k, &e, &o);
        uint8x8x2_t out;
        out.val[0] = vqmovun_s16(e);
        out.val[1] = vqmovun_s16(o);
        wdn::neon_st2_u8(dst + 2 * k, out);
    }
    haar_rot::inv_u8_from(dst, row, n, k);
}
