// Shrinkage and smoothing kernels of the ARM pipeline: the signatures shared by the scalar
// references, the vector kernels, the table and the tests, and the table the pipeline calls.
#ifndef WDN_DENOISE_DENOISE_DSP_H
#define WDN_DENOISE_DENOISE_DSP_H

#include <stdint.h>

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

typedef struct DenoiseDsp {
    EdgeWeightingFn edge_weighting;
    EpsilonFilterFn epsilon_filter_smooth;
    Ds2by2Fn ds_2by2;
    DsDenoiseFn ds_denoise;
    Ds2by2PlaneFn ds_2by2_plane;
    DsDenoiseOwnMeansFn ds_denoise_own_means;
} DenoiseDsp;

// Scalar references, written straight from the per-value rules.
void edge_weighting_c(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                      int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                      int32_t diagonalThreshold, int32_t edgeGain);
void ds_2by2_c(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width, uint32_t height);
void ds_denoise_c(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised, uint8_t* dst,
                  uint32_t halfWidth, uint32_t halfRows);
void ds_2by2_plane_c(const uint8_t* src, int16_t* plane, uint32_t width, uint32_t height);
void ds_denoise_own_means_c(const uint8_t* src, const int16_t* lowDenoised, uint8_t* dst, uint32_t halfWidth,
                            uint32_t halfRows);
// Vector versions of the two internal kernels (the exported names are the others' vector versions).
void ds_2by2_plane_neon(const uint8_t* src, int16_t* plane, uint32_t width, uint32_t height);
void ds_denoise_own_means_neon(const uint8_t* src, const int16_t* lowDenoised, uint8_t* dst, uint32_t halfWidth,
                               uint32_t halfRows);
// The epsilon filter is plain code: the exported epsilon_filter_smooth is the only version.

// The table in use: vector kernels unless wdn_cpu_force_scalar(1) or NEON is not built.
const DenoiseDsp* denoise_dsp(void);
// The scalar references.
const DenoiseDsp* denoise_dsp_c(void);
// The vector kernels, or the scalar references when NEON is not built.
const DenoiseDsp* denoise_dsp_neon(void);

#ifdef __cplusplus
}
#endif

#endif
