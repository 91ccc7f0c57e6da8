// Scalar references of the chroma byte kernels, and join_planes, which rebuilds an interleaved
// (Cr, Cb) plane from the two separated planes through the kernel table.
#include <cstddef>
#include <cstdint>

#include "manager/chroma_kernels.h"
#include "wdn.h"

extern "C" void ppf_yuv_deinterleave_cbcr_c(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr) {
    for (size_t k = 0; k < pairs; k++) {
        cb[k] = src[2 * k];
        cr[k] = src[2 * k + 1];
    }
}

extern "C" void ppf_yuv_deinterleave_crcb_c(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr) {
    for (size_t k = 0; k < pairs; k++) {
        cr[k] = src[2 * k];
        cb[k] = src[2 * k + 1];
    }
}

extern "C" void ppf_yuv_interleave_chroma_c(uint8_t* dst, uint32_t pairs, const uint8_t* first,
                                            const uint8_t* second) {
    for (size_t k = 0; k < pairs; k++) {
        dst[2 * k] = first[k];
        dst[2 * k + 1] = second[k];
    }
}

#if !defined(WDN_HAVE_NEON)
extern "C" void ppf_yuv_deinterleave_cbcr(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr) {
    ppf_yuv_deinterleave_cbcr_c(src, pairs, cb, cr);
}

extern "C" void ppf_yuv_deinterleave_crcb(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr) {
    ppf_yuv_deinterleave_crcb_c(src, pairs, cb, cr);
}

extern "C" void ppf_yuv_interleave_chroma(uint8_t* dst, uint32_t pairs, const uint8_t* first, const uint8_t* second) {
    ppf_yuv_interleave_chroma_c(dst, pairs, first, second);
}
#endif

// Cr goes first and Cb second, the order the separation read. Only height, width, cb and cr are
// read; the pair count is formed in 32 bits, within the request limits on plane sizes.
extern "C" int join_planes(uint8_t* dst, PlaneDims* dims, YuvPlanes* planes) {
    chroma_kernels()->interleave(dst, dims->height * dims->width, planes->cr, planes->cb);
    return 1;
}
