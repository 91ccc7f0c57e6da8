// One-level 2-D Haar transform of an 8-bit image into a quadrant coefficient plane, and its
// inverse: the signatures shared by the scalar references, the vector kernels, the table and the
// tests, and the table through which the pipeline calls them.
#ifndef WDN_TRANSFORM_HAAR_KERNELS_H
#define WDN_TRANSFORM_HAAR_KERNELS_H

#include <stdint.h>

#include "common/kernel_table.h"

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

// One coefficient row of the forward transform, as dwt_haar2d writes it, for a pipeline that
// walks the image a few rows at a time: pixel rows r0 (upper) and r1 (lower) into a row `up` (low
// band at [0, Wl), horizontal detail at [Wl, width)) and a row `lo` (vertical detail, diagonal);
// Wl = (width + 1) >> 1.
typedef void (*HaarForwardRowPairFn)(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo,
                                     uint32_t width);
// The unpaired last pixel row of an odd height into its `up` row.
typedef void (*HaarForwardLastRowFn)(const uint8_t* r, int16_t* up, uint32_t width);

typedef struct HaarKernels {
    HaarForwardFn dwt_haar2d;
    HaarInverseFn idwt_haar2d;
    HaarForwardRowPairFn fwd_row_pair;
    HaarForwardLastRowFn fwd_last_row;
} HaarKernels;

// Scalar references, written straight from the per-value rules; every size from 1 upward.
void dwt_haar2d_norot_c(const uint8_t* src, int16_t* dst, uint32_t width, uint32_t height);
void idwt_haar2d_norot_c(const int16_t* coef, uint8_t* dst, uint32_t width, uint32_t rows,
                         uint32_t lowerOffset);
void haar_fwd_pair_c(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo, uint32_t width);
void haar_fwd_last_c(const uint8_t* r, int16_t* up, uint32_t width);
// The vector row kernels (the exported names are the whole-image vector kernels).
void haar_fwd_pair_neon(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo, uint32_t width);
void haar_fwd_last_neon(const uint8_t* r, int16_t* up, uint32_t width);

WDN_DECLARE_KERNEL_TABLES(HaarKernels, haar_kernels);

#ifdef __cplusplus
}
#endif

#endif
