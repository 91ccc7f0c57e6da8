// Vector Haar transform: 16 pixel columns of a row pair (8 coefficients of each band) per step;
// the column pairs left over and the lone last column of an odd width go to the scalar row code.
#include <cstddef>

#include "common/neon.h"
#include "transform/haar2d_rows.h"
#include "transform/haar_kernels.h"
#include "wdn.h"

namespace {

// 1/sqrt(2) in Q15; a rounding doubling multiply-high by it is (2 * 23170 * s + 32768) >> 16.
constexpr int16_t kInvSqrt2 = 23170;

// Splits 16 bytes into their even (left) and odd (right) pixels, widened to 16 bits.
inline void split_pairs(const uint8_t* p, uint16x8_t* left, uint16x8_t* right) {
    const uint16x8_t x = vreinterpretq_u16_u8(vld1q_u8(p));
    *left = vandq_u16(x, vdupq_n_u16(0x00ff));
    *right = vshrq_n_u16(x, 8);
}

// Inverse of 8 block positions (coefficients l, h, v, d): 16 pixels of the upper row at o0 and
// 16 of the lower row at o1. The sums wrap to 16 bits; the rounded halving after them is exact.
inline void inv_blocks(uint8_t* o0, uint8_t* o1, int16x8_t l, int16x8_t h, int16x8_t v, int16x8_t d) {
    const int16x8_t p = vaddq_s16(l, v);
    const int16x8_t q = vaddq_s16(h, d);
    const int16x8_t m = vsubq_s16(l, v);
    const int16x8_t n = vsubq_s16(h, d);
    // One instruction rounds, halves, clamps and narrows; the store interleaves.
    uint8x8x2_t r0, r1;
    r0.val[0] = wdn::neon_qrshrun1_s16(vaddq_s16(p, q));
    r0.val[1] = wdn::neon_qrshrun1_s16(vsubq_s16(p, q));
    r1.val[0] = wdn::neon_qrshrun1_s16(vaddq_s16(m, n));
    r1.val[1] = wdn::neon_qrshrun1_s16(vsubq_s16(m, n));
    wdn::neon_st2_u8(o0, r0);
    wdn::neon_st2_u8(o1, r1);
}

// Clamps two vectors of pixels to 0..255 and stores them interleaved, left pixel first.
inline void store_pairs(uint8_t* p, int16x8_t left, int16x8_t right) {
    uint8x8x2_t out;
    out.val[0] = vqmovun_s16(left);
    out.val[1] = vqmovun_s16(right);
    vst2_u8(p, out);
}

// Runs step() over column pairs [0, 8n) of a row pair, each step moving the streams' pointers on
// by 8 pairs: four steps per turn with one prefetch per stream 512 bytes ahead (prefetch()
// issues them), as a row pair reads and writes six streams, more than the hardware prefetchers
// keep up with when the plane comes from memory. Returns the first pair left for the scalar code.
template <class Step, class Prefetch>
inline uint32_t prefetched_walk(uint32_t pairs, const Step& step, const Prefetch& prefetch) {
    for (uint32_t i = pairs / 32; i != 0; i--) {
        prefetch();
        step();
        step();
        step();
        step();
    }
    for (uint32_t i = pairs % 32 / 8; i != 0; i--) step();
    return pairs / 8 * 8;
}

// Column pairs [0, 8n) of a row pair; returns the first pair left for the scalar code. One
// pointer per stream.
uint32_t fwd_row_pair(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo, uint32_t width) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    const uint8_t* p0 = r0;
    const uint8_t* p1 = r1;
    int16_t* ql = up;
    int16_t* qh = up + wl;
    int16_t* qv = lo;
    int16_t* qd = lo + wl;
    const auto step = [&]() {
        uint16x8_t a, b, c, d;
        split_pairs(p0, &a, &b);
        split_pairs(p1, &c, &d);
        // For any split of the block sum into x + y, ((x - y) + 1) >> 1 = ((x + y + 1) >> 1) - y:
        // each detail band is the low band less one pair sum (horizontal b + d, vertical c + d,
        // diagonal b + c), so one rounding average and three subtractions give all four bands.
        const uint16x8_t low = vrhaddq_u16(vaddq_u16(a, c), vaddq_u16(b, d));
        const int16x8_t hor = vreinterpretq_s16_u16(vsubq_u16(low, vaddq_u16(b, d)));
        const int16x8_t ver = vreinterpretq_s16_u16(vsubq_u16(low, vaddq_u16(c, d)));
        const int16x8_t dia = vreinterpretq_s16_u16(vsubq_u16(low, vaddq_u16(b, c)));
        vst1q_s16(ql, vreinterpretq_s16_u16(low));
        vst1q_s16(qh, hor);
        vst1q_s16(qv, ver);
        vst1q_s16(qd, dia);
        p0 += 16;
        p1 += 16;
        ql += 8;
        qh += 8;
        qv += 8;
        qd += 8;
        wdn::neon_hold_pointer(p0);
        wdn::neon_hold_pointer(p1);
        wdn::neon_hold_pointer(ql);
        wdn::neon_hold_pointer(qh);
        wdn::neon_hold_pointer(qv);
        wdn::neon_hold_pointer(qd);
    };
    // Two pixel rows read, four coefficient rows written.
    return prefetched_walk(pairs, step, [&]() {
        __builtin_prefetch(p0 + 512);
        __builtin_prefetch(p1 + 512);
        __builtin_prefetch(ql + 256, 1);
        __builtin_prefetch(qh + 256, 1);
        __builtin_prefetch(qv + 256, 1);
        __builtin_prefetch(qd + 256, 1);
    });
}

uint32_t fwd_last_row(const uint8_t* r, int16_t* up, uint32_t width) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    const int16x8_t scale = vdupq_n_s16(kInvSqrt2);
    uint32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        uint16x8_t a, b;
        split_pairs(r + 2 * k, &a, &b);
        const int16x8_t sum = vreinterpretq_s16_u16(vaddq_u16(a, b));
        const int16x8_t dif = vreinterpretq_s16_u16(vsubq_u16(a, b));
        vst1q_s16(up + k, vqrdmulhq_s16(sum, scale));
        vst1q_s16(up + wl + k, vqrdmulhq_s16(dif, scale));
    }
    return k;
}

uint32_t inv_row_pair(const int16_t* up, const int16_t* lo, uint8_t* o0, uint8_t* o1, uint32_t width) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    const int16_t* ql = up;
    const int16_t* qh = up + wl;
    const int16_t* qv = lo;
    const int16_t* qd = lo + wl;
    uint8_t* p0 = o0;
    uint8_t* p1 = o1;
    const auto step = [&]() {
        inv_blocks(p0, p1, vld1q_s16(ql), vld1q_s16(qh), vld1q_s16(qv), vld1q_s16(qd));
        ql += 8;
        qh += 8;
        qv += 8;
        qd += 8;
        p0 += 16;
        p1 += 16;
        wdn::neon_hold_pointer(ql);
        wdn::neon_hold_pointer(qh);
        wdn::neon_hold_pointer(qv);
        wdn::neon_hold_pointer(qd);
        wdn::neon_hold_pointer(p0);
        wdn::neon_hold_pointer(p1);
    };
    // Four band streams read, two pixel rows written.
    return prefetched_walk(pairs, step, [&]() {
        __builtin_prefetch(ql + 256);
        __builtin_prefetch(qh + 256);
        __builtin_prefetch(qv + 256);
        __builtin_prefetch(qd + 256);
    });
}

uint32_t inv_last_row(const int16_t* up, uint8_t* o, uint32_t width) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    const int16x8_t scale = vdupq_n_s16(kInvSqrt2);
    uint32_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        const int16x8_t l = vld1q_s16(up + k);
        const int16x8_t h = vld1q_s16(up + wl + k);
        store_pairs(o + 2 * k, vqrdmulhq_s16(vaddq_s16(l, h), scale), vqrdmulhq_s16(vsubq_s16(l, h), scale));
    }
    return k;
}

}  // namespace

extern "C" void haar_fwd_pair_neon(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo, uint32_t width) {
    haar_fwd_row_pair_c(r0, r1, up, lo, width, fwd_row_pair(r0, r1, up, lo, width));
}

extern "C" void haar_fwd_last_neon(const uint8_t* r, int16_t* up, uint32_t width) {
    haar_fwd_last_row_c(r, up, width, fwd_last_row(r, up, width));
}

extern "C" WDN_API void dwt_haar2d_norot_asm(const uint8_t* src, int16_t* dst, uint32_t width,
                                             uint32_t height) {
    const size_t w = width;
    const size_t hl = (height + 1) >> 1;
    for (size_t r = 0; r < (height >> 1); r++)
        haar_fwd_pair_neon(src + 2 * r * w, src + (2 * r + 1) * w, dst + r * w, dst + (hl + r) * w, width);
    if (height & 1) haar_fwd_last_neon(src + (height - 1) * w, dst + (hl - 1) * w, width);
}

// As the reference, only rows >> 1 lower coefficient rows are read.
extern "C" WDN_API void idwt_haar2d_norot_asm(const int16_t* coef, uint8_t* dst, uint32_t width,
                                              uint32_t rows, uint32_t lowerOffset) {
    const size_t w = width;
    for (size_t i = 0; i < (rows >> 1); i++) {
        const int16_t* up = coef + i * w;
        const int16_t* lo = coef + (lowerOffset + i) * w;
        uint8_t* o0 = dst + 2 * i * w;
        uint8_t* o1 = o0 + w;
        haar_inv_row_pair_c(up, lo, o0, o1, width, inv_row_pair(up, lo, o0, o1, width));
    }
    if (rows & 1) {
        const int16_t* up = coef + (rows >> 1) * w;
        uint8_t* o = dst + (rows - 1) * w;
        haar_inv_last_row_c(up, o, width, inv_last_row(up, o, width));
    }
}
