// Vector chroma byte kernels: 32 pairs per step with de-interleaving loads or interleaving
// stores, then blocks of 16, 8 and 4 pairs, then the last 1 to 3 pairs byte by byte. No access
// goes past 2 * pairs interleaved bytes or pairs bytes of a plane, and no pointer needs alignment.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/neon.h"
#include "manager/chroma_kernels.h"
#include "wdn.h"

namespace {

// Splits pairs into `even` (bytes 2k) and `odd` (bytes 2k + 1).
inline void split(const uint8_t* src, size_t pairs, uint8_t* even, uint8_t* odd) {
    size_t k = 0;
    for (; k + 32 <= pairs; k += 32) {
        const uint8x16x2_t a = vld2q_u8(src + 2 * k);
        const uint8x16x2_t b = vld2q_u8(src + 2 * k + 32);
        vst1q_u8(even + k, a.val[0]);
        vst1q_u8(odd + k, a.val[1]);
        vst1q_u8(even + k + 16, b.val[0]);
        vst1q_u8(odd + k + 16, b.val[1]);
    }
    if (pairs - k >= 16) {
        const uint8x16x2_t a = vld2q_u8(src + 2 * k);
        vst1q_u8(even + k, a.val[0]);
        vst1q_u8(odd + k, a.val[1]);
        k += 16;
    }
    if (pairs - k >= 8) {
        const uint8x8x2_t a = vld2_u8(src + 2 * k);
        vst1_u8(even + k, a.val[0]);
        vst1_u8(odd + k, a.val[1]);
        k += 8;
    }
    if (pairs - k >= 4) {
        // One 8-byte load, 4 bytes to each plane (through memcpy: no alignment assumed).
        const uint8x8_t v = vld1_u8(src + 2 * k);
        const uint8x8x2_t u = vuzp_u8(v, v);
        const uint32_t e = vget_lane_u32(vreinterpret_u32_u8(u.val[0]), 0);
        const uint32_t o = vget_lane_u32(vreinterpret_u32_u8(u.val[1]), 0);
        std::memcpy(even + k, &e, 4);
        std::memcpy(odd + k, &o, 4);
        k += 4;
    }
    for (; k < pairs; k++) {
        even[k] = src[2 * k];
        odd[k] = src[2 * k + 1];
    }
}

}  // namespace

extern "C" void ppf_yuv_deinterleave_cbcr(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr) {
    split(src, pairs, cb, cr);
}

extern "C" void ppf_yuv_deinterleave_crcb(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr) {
    split(src, pairs, cr, cb);
}

extern "C" void ppf_yuv_interleave_chroma(uint8_t* dst, uint32_t pairs, const uint8_t* first, const uint8_t* second) {
    const size_t n = pairs;
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const uint8x16x2_t a = {{vld1q_u8(first + k), vld1q_u8(second + k)}};
        const uint8x16x2_t b = {{vld1q_u8(first + k + 16), vld1q_u8(second + k + 16)}};
        vst2q_u8(dst + 2 * k, a);
        vst2q_u8(dst + 2 * k + 32, b);
    }
    if (n - k >= 16) {
        const uint8x16x2_t a = {{vld1q_u8(first + k), vld1q_u8(second + k)}};
        vst2q_u8(dst + 2 * k, a);
        k += 16;
    }
    if (n - k >= 8) {
        const uint8x8x2_t a = {{vld1_u8(first + k), vld1_u8(second + k)}};
        vst2_u8(dst + 2 * k, a);
        k += 8;
    }
    if (n - k >= 4) {
        // 4 bytes from each plane, one 8-byte store.
        uint32_t f, s;
        std::memcpy(&f, first + k, 4);
        std::memcpy(&s, second + k, 4);
        const uint8x8_t fv = vreinterpret_u8_u32(vdup_n_u32(f));
        const uint8x8_t sv = vreinterpret_u8_u32(vdup_n_u32(s));
        vst1_u8(dst + 2 * k, vzip_u8(fv, sv).val[0]);
        k += 4;
    }
    for (; k < n; k++) {
        dst[2 * k] = first[k];
        dst[2 * k + 1] = second[k];
    }
}
