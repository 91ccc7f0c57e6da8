// Scalar reference of the one-level 2-D Haar transform and its inverse, value by value.
#include <cstddef>

#include "common/numeric.h"
#include "transform/haar2d_rows.h"
#include "transform/haar_kernels.h"
#include "wdn.h"

namespace {

// Sums and differences of coefficients in the inverse are formed in 16 bits and wrap.
using wdn::clamp255;
using wdn::wrap16;

// 1/sqrt(2) in Q15.
constexpr int32_t kInvSqrt2 = 23170;

// (s + 1) >> 1: the rounded halving of a 2x2 block's sums and differences.
inline int32_t half(int32_t s) { return (s + 1) >> 1; }

// s / sqrt(2), rounded: the scaling of a pixel pair at an odd edge.
inline int32_t edge(int32_t s) { return (2 * kInvSqrt2 * s + 32768) >> 16; }

}  // namespace

extern "C" void haar_fwd_row_pair_c(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo,
                                    uint32_t width, uint32_t k0) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t a = r0[2 * k], b = r0[2 * k + 1];
        const int32_t c = r1[2 * k], d = r1[2 * k + 1];
        up[k] = static_cast<int16_t>(half(a + b + c + d));
        up[wl + k] = static_cast<int16_t>(half((a - b) + (c - d)));
        lo[k] = static_cast<int16_t>(half((a + b) - (c + d)));
        lo[wl + k] = static_cast<int16_t>(half((a - b) - (c - d)));
    }
    if (width & 1) {
        const int32_t a = r0[width - 1], c = r1[width - 1];
        up[wl - 1] = static_cast<int16_t>(edge(a + c));
        lo[wl - 1] = static_cast<int16_t>(edge(a - c));
    }
}

extern "C" void haar_fwd_last_row_c(const uint8_t* r, int16_t* up, uint32_t width, uint32_t k0) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t a = r[2 * k], b = r[2 * k + 1];
        up[k] = static_cast<int16_t>(edge(a + b));
        up[wl + k] = static_cast<int16_t>(edge(a - b));
    }
    // The lone corner pixel of an image odd both ways is kept as it is.
    if (width & 1) up[wl - 1] = r[width - 1];
}

extern "C" void haar_inv_row_pair_c(const int16_t* up, const int16_t* lo, uint8_t* o0, uint8_t* o1,
                                    uint32_t width, uint32_t k0) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t l = up[k], h = up[wl + k], v = lo[k], d = lo[wl + k];
        const int32_t p = wrap16(l + v), q = wrap16(h + d), m = wrap16(l - v), n = wrap16(h - d);
        o0[2 * k] = clamp255(half(wrap16(p + q)));
        o0[2 * k + 1] = clamp255(half(wrap16(p - q)));
        o1[2 * k] = clamp255(half(wrap16(m + n)));
        o1[2 * k + 1] = clamp255(half(wrap16(m - n)));
    }
    if (width & 1) {
        const int32_t l = up[wl - 1], v = lo[wl - 1];
        o0[width - 1] = clamp255(edge(wrap16(l + v)));
        o1[width - 1] = clamp255(edge(wrap16(l - v)));
    }
}

extern "C" void haar_inv_last_row_c(const int16_t* up, uint8_t* o, uint32_t width, uint32_t k0) {
    const uint32_t wl = (width + 1) >> 1;
    const uint32_t pairs = width >> 1;
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t l = up[k], h = up[wl + k];
        o[2 * k] = clamp255(edge(wrap16(l + h)));
        o[2 * k + 1] = clamp255(edge(wrap16(l - h)));
    }
    if (width & 1) o[width - 1] = clamp255(up[wl - 1]);
}

extern "C" void haar_fwd_pair_c(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo, uint32_t width) {
    haar_fwd_row_pair_c(r0, r1, up, lo, width, 0);
}

extern "C" void haar_fwd_last_c(const uint8_t* r, int16_t* up, uint32_t width) { haar_fwd_last_row_c(r, up, width, 0); }

extern "C" void dwt_haar2d_norot_c(const uint8_t* src, int16_t* dst, uint32_t width, uint32_t height) {
    const size_t w = width;
    const size_t hl = (height + 1) >> 1;
    for (size_t r = 0; r < (height >> 1); r++) {
        haar_fwd_row_pair_c(src + 2 * r * w, src + (2 * r + 1) * w, dst + r * w, dst + (hl + r) * w,
                            width, 0);
    }
    if (height & 1) haar_fwd_last_row_c(src + (height - 1) * w, dst + (hl - 1) * w, width, 0);
}

// An odd `rows` needs no vertical or diagonal coefficients for its last row, so only rows >> 1
// lower rows are read: the whole-image inverse of an odd height stays inside the plane.
extern "C" void idwt_haar2d_norot_c(const int16_t* coef, uint8_t* dst, uint32_t width, uint32_t rows,
                                    uint32_t lowerOffset) {
    const size_t w = width;
    for (size_t i = 0; i < (rows >> 1); i++) {
        haar_inv_row_pair_c(coef + i * w, coef + (lowerOffset + i) * w, dst + 2 * i * w,
                            dst + (2 * i + 1) * w, width, 0);
    }
    if (rows & 1) haar_inv_last_row_c(coef + (rows >> 1) * w, dst + (rows - 1) * w, width, 0);
}

#if !defined(WDN_HAVE_NEON)
// Without the vector kernels the exported names are the references.
extern "C" WDN_API void dwt_haar2d_norot_asm(const uint8_t* src, int16_t* dst, uint32_t width,
                                             uint32_t height) {
    dwt_haar2d_norot_c(src, dst, width, height);
}

extern "C" WDN_API void idwt_haar2d_norot_asm(const int16_t* coef, uint8_t* dst, uint32_t width,
                                              uint32_t rows, uint32_t lowerOffset) {
    idwt_haar2d_norot_c(coef, dst, width, rows, lowerOffset);
}
#endif
