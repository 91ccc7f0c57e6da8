// Chroma byte kernels: the signatures shared by the scalar references, the vector kernels, the
// table and the tests, and the table through which join_planes and the chroma threads call them.
#ifndef WDN_MANAGER_CHROMA_KERNELS_H
#define WDN_MANAGER_CHROMA_KERNELS_H

#include <stdint.h>

#include "common/kernel_table.h"

#ifdef __cplusplus
extern "C" {
#endif

// Splits `pairs` byte pairs of src into two planes; the kernel decides which byte goes where.
// Touches exactly 2 * pairs bytes of src and pairs bytes of each plane; no alignment needed.
typedef void (*ChromaDeinterleaveFn)(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr);
// dst[2k] = first[k], dst[2k + 1] = second[k] for k < pairs.
typedef void (*ChromaInterleaveFn)(uint8_t* dst, uint32_t pairs, const uint8_t* first, const uint8_t* second);

typedef struct ChromaKernels {
    ChromaDeinterleaveFn deinterleave_cbcr;  // cb[k] = src[2k], cr[k] = src[2k + 1]
    ChromaDeinterleaveFn deinterleave_crcb;  // cr[k] = src[2k], cb[k] = src[2k + 1]
    ChromaInterleaveFn interleave;
} ChromaKernels;

// Scalar references, byte by byte.
void ppf_yuv_deinterleave_cbcr_c(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr);
void ppf_yuv_deinterleave_crcb_c(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr);
void ppf_yuv_interleave_chroma_c(uint8_t* dst, uint32_t pairs, const uint8_t* first, const uint8_t* second);

WDN_DECLARE_KERNEL_TABLES(ChromaKernels, chroma_kernels);

#ifdef __cplusplus
}
#endif

#endif
