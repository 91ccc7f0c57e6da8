// One level of the 5/3 wavelet transform on the coefficient plane, forward and inverse: the
// signatures shared by the scalar references, the vector kernels, the table and the tests, and
// the table through which the pipeline calls them.
#ifndef WDN_TRANSFORM_DWT53_KERNELS_H
#define WDN_TRANSFORM_DWT53_KERNELS_H

#include <stdint.h>

#include "common/kernel_table.h"

#ifdef __cplusplus
extern "C" {
#endif

// A 2-D level in place on the top-left width x height region of plane (row stride `stride`).
// scratch holds width * height values; lineBuffer 2 * (max(width, height) + 4) values.
// The forward level leaves the quadrant layout (low band top left); the inverse consumes it.
typedef void (*Dwt53LevelFn)(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                             uint32_t stride, int16_t* lineBuffer);
// A 1-D kernel on staged lines of `length` samples (from line[2], two guard values on each
// side; a second line, if any, starts at line[length + 4]). The kernel writes the guards and
// scatters its outputs down a column of dst (a second line's outputs go to dst + 1).
// Forward: low-pass k at dst[k * stride], high-pass k at dst[(ceil(length / 2) + k) * stride].
// Inverse (interleaved bands in, stride = pairStride): sample 2j at dst[j * stride], sample
// 2j + 1 at dst[((stride + 1) >> 1) + j * stride]; the 2-D levels pass an even pairStride 2s,
// which puts sample m at dst[m * s]. (With an odd pairStride two lines' outputs fall on the same
// values, so the two-line inverse kernel is meant for even ones only.)
// Every length is accepted: lines under 3 samples are extended as described in dwt53_line.h, and
// nothing outside the n + 4 values of a staged line is read.
typedef void (*Dwt53LineFn)(int16_t* dst, int16_t* line, uint32_t length, uint32_t stride);

// The levels walked by rows (dwt53_rows.h), for the pipeline: the values of forward_2d and
// inverse_2d_2lines, with the region's lower rows (from row ceil(height / 2) on: the vertical
// detail and diagonal bands) in a store of their own, `lower` with row stride `lowerStride`, in
// place of the plane's rows below the low band. Neither needs a scratch plane; `work` holds
// DWT53_ROWS_WORK_VALUES(width) values.
#define DWT53_ROWS_WORK_VALUES(width) (10u * (width) + 16u)
// Forward output steps [firstStep, endStep): step k writes plane row k (low band and horizontal
// detail) and lower row k (when k < height / 2). Plane rows from row k on are read; a walk that
// starts past step 0 must continue the one that ended there, with the same `work`.
typedef void (*Dwt53ForwardRowsFn)(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t height,
                                   uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep,
                                   uint32_t endStep);
// Inverse steps [firstStep, endStep), from the bottom up: step j writes plane rows 2j and 2j + 1
// from plane rows j, j + 1 and lower rows j - 1 .. j + 1 (steps 0 .. ceil(height / 2) - 1 rebuild
// plane rows 0 .. height - 1; `lower` is only read). A walk that ends before the last step must
// continue the one that started where it ends, with the same `work`.
typedef void (*Dwt53InverseRowsFn)(int16_t* plane, const int16_t* lower, uint32_t lowerStride, uint32_t height,
                                   uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep,
                                   uint32_t endStep);

typedef struct Dwt53Kernels {
    Dwt53LevelFn forward_2d;
    Dwt53LineFn forward_line;
    Dwt53LineFn forward_2lines;
    Dwt53LevelFn inverse_2d_2lines;
    Dwt53LevelFn inverse_2d;
    Dwt53LineFn inverse_line;
    Dwt53LineFn inverse_2lines;
    Dwt53ForwardRowsFn forward_rows;
    Dwt53InverseRowsFn inverse_rows;
} Dwt53Kernels;

// Scalar references, written straight from the per-value rules.
void dwt_53tab_c(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width, uint32_t stride,
                 int16_t* lineBuffer);
void dwt_53tab_int16_randomwrite_c(int16_t* dst, int16_t* line, uint32_t length, uint32_t dstStride);
void dwt_53tab_int16_randomwrite_2lines_c(int16_t* dst, int16_t* line, uint32_t length,
                                          uint32_t dstStride);
void wavelet_transform_inverse_2d_2lines_c(int16_t* scratch, int16_t* plane, uint32_t height,
                                           uint32_t width, uint32_t stride, int16_t* lineBuffer);
void wavelet_transform_inverse_2d_c(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                                    uint32_t stride, int16_t* lineBuffer);
void wavelet_transform_inverse_1d_int16_c(int16_t* dst, int16_t* line, uint32_t length,
                                          uint32_t pairStride);
void wavelet_transform_inverse_1d_int16_2lines_c(int16_t* dst, int16_t* line, uint32_t length,
                                                 uint32_t pairStride);
void dwt53_forward_rows_c(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t height, uint32_t width,
                          uint32_t stride, int16_t* work, uint32_t firstStep, uint32_t endStep);
void dwt53_inverse_rows_c(int16_t* plane, const int16_t* lower, uint32_t lowerStride, uint32_t height,
                          uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep, uint32_t endStep);
// Vector versions of the internal kernels (the exported names are the others' vector versions).
void dwt53_forward_rows_neon(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t height, uint32_t width,
                             uint32_t stride, int16_t* work, uint32_t firstStep, uint32_t endStep);
void dwt53_inverse_rows_neon(int16_t* plane, const int16_t* lower, uint32_t lowerStride, uint32_t height,
                             uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep, uint32_t endStep);

WDN_DECLARE_KERNEL_TABLES(Dwt53Kernels, dwt53_kernels);

#ifdef __cplusplus
}
#endif

#endif
