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

typedef struct Dwt53Kernels {
    Dwt53LevelFn forward_2d;
    Dwt53LineFn forward_line;
    Dwt53LineFn forward_2lines;
    Dwt53LevelFn inverse_2d_2lines;
    Dwt53LevelFn inverse_2d;
    Dwt53LineFn inverse_line;
    Dwt53LineFn inverse_2lines;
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

WDN_DECLARE_KERNEL_TABLES(Dwt53Kernels, dwt53_kernels);

#ifdef __cplusplus
}
#endif

#endif
