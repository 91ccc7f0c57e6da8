// Rotated Haar transform family: a one-level 2-D Haar whose coefficient plane is stored transposed
// (w rows of h values), and the row kernels it is built from. The signatures shared by the scalar
// references, the vector kernels, the table and the tests, and the table the 2-D functions call.
//
// Every butterfly is R(v) = (v * 23170 + 16384) >> 15. The vector kernels, and their references,
// form p + q and p - q in 16 bits (wrapping) before R; wavelet_transform_inverse_1d_int16_haar forms
// them in 32 bits and keeps the low 16 bits of R. Both agree whenever |p +- q| < 32768.
#ifndef WDN_TRANSFORM_HAAR_ROT_KERNELS_H
#define WDN_TRANSFORM_HAAR_ROT_KERNELS_H

#include <stdint.h>

#include "common/kernel_table.h"

#ifdef __cplusplus
extern "C" {
#endif

// Forward row(s) of 8-bit samples, outputs down a column: L[k] at dst[k * stride], H[k] at
// dst[(ceil(n/2) + k) * stride]; the four-row form takes rows of n bytes back to back and puts
// row j at dst + j.
typedef void (*HaarRotU8RowFn)(int16_t* dst, const uint8_t* rows, uint32_t n, uint32_t stride);
// Row(s) of int16 values: the forward seqwrite kernel (L[k] at dst[k], H[k] at dst[ceil(n/2) + k],
// last argument unused) and the inverse kernels (interleaved L, H input; even sample k at
// dst[k * stride], odd sample k at dst[ceil(stride/2) + k * stride]; four-row form as above).
typedef void (*HaarRotS16RowFn)(int16_t* dst, const int16_t* rows, uint32_t n, uint32_t stride);
// Inverse of one interleaved row into bytes in natural order, clamped to 0..255.
typedef void (*HaarRotU8OutFn)(uint8_t* dst, const int16_t* row, uint32_t n);

typedef struct HaarRotKernels {
    HaarRotU8RowFn fwd_u8;         // dwt_haar_uint8_randomwrite
    HaarRotU8RowFn fwd_u8_4lines;  // dwt_haar_uint8_randomwrite_4lines
    HaarRotS16RowFn fwd_s16;       // dwt_haar_int16_seqwrite
    HaarRotS16RowFn inv_s16;       // wavelet_transform_inverse_1d_int16_haar (plain code in both)
    HaarRotS16RowFn inv_s16_4lines; // wavelet_transform_inverse_1d_int16_haar_4lines
    HaarRotU8OutFn inv_u8;         // wavelet_transform_inverse_1d_uint8_haar
} HaarRotKernels;

// Scalar references of the vector kernels, straight from the per-value rules; any n (0 writes
// nothing).
void dwt_haar_uint8_randomwrite_c(int16_t* dst, const uint8_t* row, uint32_t n, uint32_t stride);
void dwt_haar_uint8_randomwrite_4lines_c(int16_t* dst, const uint8_t* rows, uint32_t n, uint32_t stride);
void dwt_haar_int16_seqwrite_c(int16_t* dst, const int16_t* row, uint32_t n, uint32_t unused);
void wavelet_transform_inverse_1d_int16_haar_4lines_c(int16_t* dst, const int16_t* rows, uint32_t n,
                                                      uint32_t stride);
void wavelet_transform_inverse_1d_uint8_haar_c(uint8_t* dst, const int16_t* row, uint32_t n);

WDN_DECLARE_KERNEL_TABLES(HaarRotKernels, haar_rot_kernels);

#ifdef __cplusplus
}
#endif

#endif
