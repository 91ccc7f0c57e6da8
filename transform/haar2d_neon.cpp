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

// Runs step(k) over column pairs [0, 8n) of a row pair, four steps per turn with one prefetch
// per stream 512 bytes ahead (prefetch(k) issues them): a row pair reads and writes six streams,
// more than the hardware prefetchers keep up with when the plane comes from memory. Returns the
// first pair left for the scalar code.
template <class Step, class Prefetch>
inline uint32_t prefetched_steps(uint32_t pairs, const Step& step, const Prefetch& prefetch) {
    uint32_t k = 0;
    for (; k + 32 <= pairs; k += 32) {
        prefetch(k);
        step(k);
        step(k + 8);
        step(k + 16);
        step(k + 24);
    }
    for (; k + 8 <= pairs; k += 8) step(k);
    return k;
}

// Column pairs [0, 8n) of a row pair; returns the first pair left for the scalar code.
uint32_t fwd_row_pair(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo, uint32_t width) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    const auto step = [&](uint32_t k) {
        uint16x8_t a, b, c, d;
        split_pairs(r0 + 2 * k, &a, &b);
        split_pairs(r1 + 2 * k, &c, &d);
        // For any split of the block sum into x + y, ((x - y) + 1) >> 1 = ((x + y + 1) >> 1) - y:
        // each detail band is the low band less one pair sum (horizontal b + d, vertical c + d,
        // diagonal b + c), so one rounding average and three subtractions give all four bands.
        const uint16x8_t low = vrhaddq_u16(vaddq_u16(a, c), vaddq_u16(b, d));
        const int16x8_t hor = vreinterpretq_s16_u16(vsubq_u16(low, vaddq_u16(b, d)));
        const int16x8_t ver = vreinterpretq_s16_u16(vsubq_u16(low, vaddq_u16(c, d)));
        const int16x8_t dia = vreinterpretq_s16_u16(vsubq_u16(low, vaddq_u16(b, c)));
        vst1q_s16(up + k, vreinterpretq_s16_u16(low));
        vst1q_s16(up + wl + k, hor);
        vst1q_s16(lo + k, ver);
        vst1q_s16(lo + wl + k, dia);
    };
    // Two pixel rows read, four coefficient rows written.
    return prefetched_steps(pairs, step, [&](uint32_t k) {
        __builtin_prefetch(r0 + 2 * k + 512);
        __builtin_prefetch(r1 + 2 * k + 512);
        __builtin_prefetch(up + k + 256, 1);
        __builtin_prefetch(up + wl + k + 256, 1);
        __builtin_prefetch(lo + k + 256, 1);
        __builtin_prefetch(lo + wl + k + 256, 1);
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
    const auto step = [&](uint32_t k) {
        inv_blocks(o0 + 2 * k, o1 + 2 * k, vld1q_s16(up + k), vld1q_s16(up + wl + k), vld1q_s16(lo + k),
                   vld1q_s16(lo + wl + k));
    };
    // Four band streams read, two pixel rows written.
    return prefetched_steps(pairs, step, [&](uint32_t k) {
        __builtin_prefetch(up + k + 256);
        __builtin_prefetch(up + wl + k + 256);
        __builtin_prefetch(lo + k + 256);
        __builtin_prefetch(lo + wl + k + 256);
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
