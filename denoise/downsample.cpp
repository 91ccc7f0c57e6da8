// Scalar references of the half-resolution pipeline's frame: 2x2 means of the working image, and
// the fold-back of the denoised means into the full-resolution pixels.
#include <cstddef>
#include <cstdint>

#include "common/numeric.h"
#include "denoise/denoise_kernels.h"
#include "wdn.h"

using wdn::clamp255;
using wdn::wrap16;

// An odd last column or row has no 2x2 block and is not read.
extern "C" void ds_2by2_c(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width,
                          uint32_t height) {
    const uint32_t half_w = width >> 1, half_h = height >> 1;
    for (uint32_t j = 0; j < half_h; j++) {
        const uint8_t* r0 = src + static_cast<size_t>(2 * j) * width;
        const uint8_t* r1 = r0 + width;
        for (uint32_t i = 0; i < half_w; i++) {
            const int32_t sum = r0[2 * i] + r0[2 * i + 1] + r1[2 * i] + r1[2 * i + 1];
            // Adding 2 rounds to nearest with halves going up: pixels 10, 10, 11, 11 sum to 42 and
            // give 11, not 10. The largest sum, 1020, gives 255.
            const int16_t m = static_cast<int16_t>((sum + 2) >> 2);
            lowCopy[static_cast<size_t>(j) * half_w + i] = m;
            plane[static_cast<size_t>(j) * width + i] = m;
        }
    }
}

extern "C" void ds_denoise_c(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised,
                             uint8_t* dst, uint32_t halfWidth, uint32_t halfRows) {
    ds_fold_back_c(src, lowCopy, lowDenoised, dst, halfWidth, halfRows, 2 * halfWidth);
}

// Each block's correction is its denoised mean less its copy (lowCopy's value, or without
// lowCopy the rounded mean of its own four src pixels), added to its four pixels.
extern "C" void ds_fold_back_c(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised,
                               uint8_t* dst, uint32_t halfWidth, uint32_t halfRows, uint32_t stride) {
    for (size_t j = 0; j < halfRows; j++) {
        for (size_t i = 0; i < halfWidth; i++) {
            const uint8_t* s0 = src + 2 * j * stride + 2 * i;
            const uint8_t* s1 = s0 + stride;
            const int32_t copy = lowCopy != nullptr ? lowCopy[j * halfWidth + i]
                                                    : (s0[0] + s0[1] + s1[0] + s1[1] + 2) >> 2;
            const int32_t e = wrap16(lowDenoised[j * stride + i] - copy);
            for (size_t dy = 0; dy < 2; dy++) {
                for (size_t dx = 0; dx < 2; dx++) {
                    const size_t p = (2 * j + dy) * stride + 2 * i + dx;
                    dst[p] = clamp255(wrap16(src[p] + e));
                }
            }
        }
    }
}

extern "C" void ds_2by2_plane_c(const uint8_t* src, int16_t* plane, uint32_t width, uint32_t height) {
    const uint32_t half_w = width >> 1, half_h = height >> 1;
    for (uint32_t j = 0; j < half_h; j++) {
        const uint8_t* r0 = src + static_cast<size_t>(2 * j) * width;
        const uint8_t* r1 = r0 + width;
        for (uint32_t i = 0; i < half_w; i++) {
            const int32_t sum = r0[2 * i] + r0[2 * i + 1] + r1[2 * i] + r1[2 * i + 1];
            plane[static_cast<size_t>(j) * width + i] = static_cast<int16_t>((sum + 2) >> 2);
        }
    }
}

extern "C" void ds_denoise_own_means_c(const uint8_t* src, const int16_t* lowDenoised, uint8_t* dst,
                                       uint32_t halfWidth, uint32_t halfRows) {
    ds_fold_back_c(src, nullptr, lowDenoised, dst, halfWidth, halfRows, 2 * halfWidth);
}

#if !defined(WDN_HAVE_NEON)
extern "C" void ds_2by2(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width, uint32_t height) {
    ds_2by2_c(src, lowCopy, plane, width, height);
}

extern "C" void ds_denoise(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised, uint8_t* dst,
                           uint32_t halfWidth, uint32_t halfRows) {
    ds_denoise_c(src, lowCopy, lowDenoised, dst, halfWidth, halfRows);
}
#endif
