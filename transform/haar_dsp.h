// One-level 2-D Haar transform of an 8-bit image into a quadrant coefficient plane, and its
// inverse: the signatures shared by the scalar references, the vector kernels, the table and the
// tests, and the table through which the pipeline calls them.
#ifndef WDN_TRANSFORM_HAAR_DSP_H
#define WDN_TRANSFORM_HAAR_DSP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Forward: src is width x height bytes (stride width); dst receives width x height coefficients
// (stride width): low band top left, horizontal detail top right, vertical detail bottom left,
// diagonal bottom right, the low half taking the extra row or column of an odd size.
typedef void (*HaarForwardFn)(const uint8_t* src, int16_t* dst, uint32_t width, uint32_t height);
// Inverse of a window: writes `rows` rows of width bytes to dst. Output row pair (2i, 2i+1) comes
// from coefficient row i (low and horizontal bands) and row lowerOffset + i (vertical and
// diagonal bands), both counted from coef with stride width.
typedef void (*HaarInverseFn)(const int16_t* coef, uint8_t* dst, uint32_t width, uint32_t rows,
                              uint32_t lowerOffset);

typedef struct HaarDsp {
    HaarForwardFn dwt_haar2d;
    HaarInverseFn idwt_haar2d;
} HaarDsp;

// Scalar references, written straight from the per-value rules; every size from 1 upward.
void dwt_haar2d_norot_c(const uint8_t* src, int16_t* dst, uint32_t width, uint32_t height);
void idwt_haar2d_norot_c(const int16_t* coef, uint8_t* dst, uint32_t width, uint32_t rows,
                         uint32_t lowerOffset);

// The table in use: vector kernels unless wdn_cpu_force_scalar(1) or NEON is not built.
const HaarDsp* haar_dsp(void);
// The scalar references.
const HaarDsp* haar_dsp_c(void);
// The vector kernels, or the scalar references when NEON is not built.
const HaarDsp* haar_dsp_neon(void);

#ifdef __cplusplus
}
#endif

#endif
