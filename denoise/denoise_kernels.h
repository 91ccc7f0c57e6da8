// Shrinkage and smoothing kernels of the ARM pipeline: the signatures shared by the scalar
// references, the vector kernels, the table and the tests, and the table the pipeline calls.
#ifndef WDN_DENOISE_DENOISE_KERNELS_H
#define WDN_DENOISE_DENOISE_KERNELS_H

#include <stdint.h>

#include "common/kernel_table.h"

#ifdef __cplusplus
extern "C" {
#endif

// Edge-weighted soft thresholding of the three detail bands of one width x height level that
// starts at plane[0] (row stride `stride` values); the level's low band is only read.
// flatWeight, edgeGain: Q15 weights; edgeLimit: gradient at which the full weight is reached
// (0: nothing changes); threshold / diagonalThreshold: soft thresholds of the H/V and D bands.
// Only the W x H region is read or written. A low band of one row or one column has no
// neighbour to mirror: that row (column) stands in for it. Width or height below 2 processes
// nothing.
typedef void (*EdgeWeightingFn)(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                int32_t diagonalThreshold, int32_t edgeGain);
// edge_weighting of the processed rows y in [firstRow, endRow) only (cut at height / 2), with
// the same values as the whole call: for a pipeline that shrinks a level's rows while the rows
// are still in the cache. Row y reads low-band rows y - 1 .. y + 1 (row -1 mirrors to row 1, the
// row past the low band replicates its last row), so those rows must hold their final values.
typedef void (*EdgeWeightingRowsFn)(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                    int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                    int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow,
                                    uint32_t endRow);
// edge_weighting_rows of a level whose lower rows (the vertical detail and diagonal bands, from
// row ceil(height / 2) of the level on) are in a store of their own, `lower` with row stride
// `lowerStride`: processed row y shrinks plane row y's horizontal detail and lower row y.
typedef void (*EdgeWeightingSplitRowsFn)(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t width,
                                         uint32_t height, uint32_t stride, int32_t flatWeight, uint32_t edgeLimit,
                                         int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain,
                                         uint32_t firstRow, uint32_t endRow);
// Edge-preserving four-neighbour smoothing of the top-left cols x rows block of plane, in place;
// scratch takes a packed copy (rows * cols values) so every output depends on unfiltered values.
typedef void (*EpsilonFilterFn)(int16_t* scratch, int16_t* plane, uint32_t rows, uint32_t cols,
                                uint32_t stride, int32_t epsilon);
// Rounded 2x2 means of a width x height byte image (stride width) into lowCopy (packed,
// width/2 per row) and plane (stride width). An odd last column or row is not read.
typedef void (*Ds2by2Fn)(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width,
                         uint32_t height);
// dst = sat_u8(src + (lowDenoised - lowCopy)) for each pixel of each 2x2 block; src/dst stride
// 2 * halfWidth bytes, lowCopy stride halfWidth, lowDenoised stride 2 * halfWidth values.
// The correction and src + correction wrap in 16 bits before the saturation. src and dst are
// either the same rows (in place) or do not overlap.
typedef void (*DsDenoiseFn)(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised,
                            uint8_t* dst, uint32_t halfWidth, uint32_t halfRows);

// ds_2by2 without the packed copy: the rounded 2x2 means into plane (stride width) only.
typedef void (*Ds2by2PlaneFn)(const uint8_t* src, int16_t* plane, uint32_t width, uint32_t height);
// ds_denoise with each block's copy taken as the rounded mean of its four src pixels: for the
// pipeline whose low-resolution copy of these rows would be the means of these same pixels.
typedef void (*DsDenoiseOwnMeansFn)(const uint8_t* src, const int16_t* lowDenoised, uint8_t* dst,
                                    uint32_t halfWidth, uint32_t halfRows);
// The fold-back of either form over rows `stride` bytes apart (lowDenoised: `stride` values a
// row; lowCopy, when not NULL, packed at halfWidth a row; NULL takes each block's own mean), for
// an odd plane width, whose rows are one byte longer than their halfWidth blocks. Only the
// halfWidth blocks of each row pair are read and written.
typedef void (*DsFoldBackFn)(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised,
                             uint8_t* dst, uint32_t halfWidth, uint32_t halfRows, uint32_t stride);

typedef struct DenoiseKernels {
    EdgeWeightingFn edge_weighting;
    EpsilonFilterFn epsilon_filter_smooth;
    Ds2by2Fn ds_2by2;
    DsDenoiseFn ds_denoise;
    Ds2by2PlaneFn ds_2by2_plane;
    DsDenoiseOwnMeansFn ds_denoise_own_means;
    EdgeWeightingRowsFn edge_weighting_rows;
    DsFoldBackFn ds_fold_back;
    EdgeWeightingSplitRowsFn edge_weighting_split_rows;
} DenoiseKernels;

// Scalar references, written straight from the per-value rules.
void edge_weighting_c(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                      int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                      int32_t diagonalThreshold, int32_t edgeGain);
void edge_weighting_rows_c(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                           int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                           int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow, uint32_t endRow);
void edge_weighting_split_rows_c(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t width,
                                 uint32_t height, uint32_t stride, int32_t flatWeight, uint32_t edgeLimit,
                                 int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow,
                                 uint32_t endRow);
void ds_2by2_c(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width, uint32_t height);
void ds_denoise_c(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised, uint8_t* dst,
                  uint32_t halfWidth, uint32_t halfRows);
void ds_2by2_plane_c(const uint8_t* src, int16_t* plane, uint32_t width, uint32_t height);
void ds_denoise_own_means_c(const uint8_t* src, const int16_t* lowDenoised, uint8_t* dst, uint32_t halfWidth,
                            uint32_t halfRows);
void ds_fold_back_c(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised, uint8_t* dst,
                    uint32_t halfWidth, uint32_t halfRows, uint32_t stride);
// Vector versions of the internal kernels (the exported names are the others' vector versions).
void edge_weighting_rows_neon(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                              int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                              int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow, uint32_t endRow);
void edge_weighting_split_rows_neon(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t width,
                                    uint32_t height, uint32_t stride, int32_t flatWeight, uint32_t edgeLimit,
                                    int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow,
                                    uint32_t endRow);
void ds_2by2_plane_neon(const uint8_t* src, int16_t* plane, uint32_t width, uint32_t height);
void ds_denoise_own_means_neon(const uint8_t* src, const int16_t* lowDenoised, uint8_t* dst, uint32_t halfWidth,
                               uint32_t halfRows);
void ds_fold_back_neon(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised, uint8_t* dst,
                       uint32_t halfWidth, uint32_t halfRows, uint32_t stride);
// The epsilon filter is plain code: the exported epsilon_filter_smooth is the only version.

WDN_DECLARE_KERNEL_TABLES(DenoiseKernels, denoise_kernels);

#ifdef __cplusplus
}
#endif

#endif
