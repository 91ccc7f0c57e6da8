// Vector 2x2 downsample and fold-back, each also in the form without the packed copy (the means
// into the plane only; the fold-back taking each block's mean from its own pixels). All work on
// whole 2x2 blocks row pair by row pair and finish each row pair's last few blocks one by one, so
// no access leaves the given extents.
#include <cstddef>
#include <cstdint>

#include "common/neon.h"
#include "common/numeric.h"
#include "denoise/denoise_kernels.h"
#include "wdn.h"

namespace {

using wdn::clamp255;

// (s + 2) >> 2 for the block sums s (at most 1020).
inline uint16x8_t round_quarter(uint16x8_t s) { return wdn::neon_rshrq_n_u16<2>(s); }

// (sum of a 2x2 block + 2) >> 2 for 8 blocks: pairwise adds of both rows, then the rounding.
inline int16x8_t block_means(uint8x16_t r0, uint8x16_t r1) {
    return vreinterpretq_s16_u16(round_quarter(vpadalq_u8(vpaddlq_u8(r0), r1)));
}

// sat_u8(p + e), with p + e wrapping in 16 bits as the scalar rule has it.
inline uint8x8_t add_correction(uint8x8_t p, int16x8_t e) {
    return vqmovun_s16(vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(p)), e));
}

// Row pairs ahead of the one in hand whose bytes are asked for early: the frame rows come from
// memory, and two rows a step are more streams than the hardware runs ahead on its own.
constexpr size_t kAhead = 2;

inline void prefetch_rows(const uint8_t* p, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(p + i);
}

// The means of each row pair into plane and, with Copy, into lowCopy as well.
template <bool Copy>
void means_2by2(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width, uint32_t height) {
    const size_t half_w = width >> 1, half_h = height >> 1;
    for (size_t j = 0; j < half_h; j++) {
        const uint8_t* r0 = src + 2 * j * width;
        const uint8_t* r1 = r0 + width;
        if (j + kAhead < half_h) prefetch_rows(r0 + 2 * kAhead * width, 2 * static_cast<size_t>(width));
        int16_t* low = Copy ? lowCopy + j * half_w : nullptr;
        int16_t* band = plane + j * width;
        size_t i = 0;
        for (; i + 16 <= half_w; i += 16) {
            const int16x8_t m0 = block_means(vld1q_u8(r0 + 2 * i), vld1q_u8(r1 + 2 * i));
            const int16x8_t m1 = block_means(vld1q_u8(r0 + 2 * i + 16), vld1q_u8(r1 + 2 * i + 16));
            if (Copy) {
                vst1q_s16(low + i, m0);
                vst1q_s16(low + i + 8, m1);
            }
            vst1q_s16(band + i, m0);
            vst1q_s16(band + i + 8, m1);
        }
        if (i + 8 <= half_w) {
            const int16x8_t m = block_means(vld1q_u8(r0 + 2 * i), vld1q_u8(r1 + 2 * i));
            if (Copy) vst1q_s16(low + i, m);
            vst1q_s16(band + i, m);
            i += 8;
        }
        for (; i < half_w; i++) {
            const int32_t sum = r0[2 * i] + r0[2 * i + 1] + r1[2 * i] + r1[2 * i + 1];
            band[i] = static_cast<int16_t>((sum + 2) >> 2);
            if (Copy) low[i] = band[i];
        }
    }
}

// The fold-back of the denoised means; with OwnMeans each block's copy is the rounded mean of
// its four src pixels instead of lowCopy's value (lowCopy is then not read). Rows are `stride`
// bytes (lowDenoised: values) apart, 2 * halfWidth or, for an odd width, one more.
template <bool OwnMeans>
void fold_back(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised, uint8_t* dst,
               uint32_t halfWidth, uint32_t halfRows, size_t stride) {
    for (size_t j = 0; j < halfRows; j++) {
        const uint8_t* s0 = src + 2 * j * stride;
        const uint8_t* s1 = s0 + stride;
        uint8_t* d0 = dst + 2 * j * stride;
        uint8_t* d1 = d0 + stride;
        const int16_t* copy = OwnMeans ? nullptr : lowCopy + j * halfWidth;
        const int16_t* denoised = lowDenoised + j * stride;
        if (j + kAhead < halfRows) prefetch_rows(s0 + 2 * kAhead * stride, 2 * stride);
        size_t i = 0;
        // Both rows of a step are loaded before either is stored: exact in place (src == dst).
        // Each correction is doubled across its two columns, so pixels load and store in order.
        for (; i + 8 <= halfWidth; i += 8) {
            const uint8x16_t p0 = vld1q_u8(s0 + 2 * i);
            const uint8x16_t p1 = vld1q_u8(s1 + 2 * i);
            const int16x8_t base = OwnMeans ? block_means(p0, p1) : vld1q_s16(copy + i);
            const int16x8_t e = vsubq_s16(vld1q_s16(denoised + i), base);
            const int16x8x2_t ee = vzipq_s16(e, e);  // columns 2i .. 2i + 15
            vst1q_u8(d0 + 2 * i, vcombine_u8(add_correction(vget_low_u8(p0), ee.val[0]),
                                             add_correction(vget_high_u8(p0), ee.val[1])));
            vst1q_u8(d1 + 2 * i, vcombine_u8(add_correction(vget_low_u8(p1), ee.val[0]),
                                             add_correction(vget_high_u8(p1), ee.val[1])));
        }
        if (i + 4 <= halfWidth) {
            const uint8x8_t p0 = vld1_u8(s0 + 2 * i);
            const uint8x8_t p1 = vld1_u8(s1 + 2 * i);
            const int16x4_t base = OwnMeans ? vreinterpret_s16_u16(vrshr_n_u16(vpadal_u8(vpaddl_u8(p0), p1), 2))
                                            : vld1_s16(copy + i);
            const int16x4_t e = vsub_s16(vld1_s16(denoised + i), base);
            const int16x8_t ee = vcombine_s16(vzip_s16(e, e).val[0], vzip_s16(e, e).val[1]);
            vst1_u8(d0 + 2 * i, add_correction(p0, ee));
            vst1_u8(d1 + 2 * i, add_correction(p1, ee));
            i += 4;
        }
        for (; i < halfWidth; i++) {
            const uint8_t a = s0[2 * i], b = s0[2 * i + 1], c = s1[2 * i], d = s1[2 * i + 1];
            const int32_t base = OwnMeans ? (a + b + c + d + 2) >> 2 : copy[i];
            const int16_t e = static_cast<int16_t>(static_cast<uint16_t>(denoised[i] - base));
            d0[2 * i] = clamp255(static_cast<int16_t>(static_cast<uint16_t>(a + e)));
            d0[2 * i + 1] = clamp255(static_cast<int16_t>(static_cast<uint16_t>(b + e)));
            d1[2 * i] = clamp255(static_cast<int16_t>(static_cast<uint16_t>(c + e)));
            d1[2 * i + 1] = clamp255(static_cast<int16_t>(static_cast<uint16_t>(d + e)));
        }
    }
}

}  // namespace

extern "C" void ds_2by2(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width, uint32_t height) {
    means_2by2<true>(src, lowCopy, plane, width, height);
}

extern "C" void ds_denoise(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised, uint8_t* dst,
                           uint32_t halfWidth, uint32_t halfRows) {
    fold_back<false>(src, lowCopy, lowDenoised, dst, halfWidth, halfRows, 2 * static_cast<size_t>(halfWidth));
}

extern "C" void ds_2by2_plane_neon(const uint8_t* src, int16_t* plane, uint32_t width, uint32_t height) {
    means_2by2<false>(src, nullptr, plane, width, height);
}

extern "C" void ds_denoise_own_means_neon(const uint8_t* src, const int16_t* lowDenoised, uint8_t* dst,
                                          uint32_t halfWidth, uint32_t halfRows) {
    fold_back<true>(src, nullptr, lowDenoised, dst, halfWidth, halfRows, 2 * static_cast<size_t>(halfWidth));
}

extern "C" void ds_fold_back_neon(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised,
                                  uint8_t* dst, uint32_t halfWidth, uint32_t halfRows, uint32_t stride) {
    if (lowCopy == nullptr)
        fold_back<true>(src, nullptr, lowDenoised, dst, halfWidth, halfRows, stride);
    else
        fold_back<false>(src, lowCopy, lowDenoised, dst, halfWidth, halfRows, stride);
}
