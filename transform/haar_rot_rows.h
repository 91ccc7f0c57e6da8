// Per-value rules of the rotated Haar row kernels, shared by the scalar references and the
// leftover samples of the vector kernels, so both tails are the same code.
#ifndef WDN_TRANSFORM_HAAR_ROT_ROWS_H
#define WDN_TRANSFORM_HAAR_ROT_ROWS_H

#include <cstddef>
#include <cstdint>

namespace wdn::haar_rot {

// v / sqrt(2) rounded, halves up: (v * 23170 + 16384) >> 15 (arithmetic); exact in 32 bits for
// |v| <= 65536.
inline int32_t scale(int32_t v) { return (v * 23170 + 16384) >> 15; }
// The vector kernels' butterfly: the sum or difference wrapped to 16 bits first.
inline int16_t scale16(int32_t v) { return static_cast<int16_t>(scale(static_cast<int16_t>(v))); }

inline uint8_t clamp_u8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// ceil(stride / 2) without overflow: where the odd samples of an inverse row start.
inline size_t odd_offset(uint32_t stride) { return static_cast<size_t>(stride / 2) + (stride & 1u); }

// Forward of an 8-bit row from pair k0 on (the lone last sample of an odd n included).
inline void fwd_u8_from(int16_t* dst, const uint8_t* row, uint32_t n, size_t stride, uint32_t k0) {
    const uint32_t pairs = n / 2;
    const size_t hi = static_cast<size_t>(n - pairs) * stride;
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t p = row[2 * k], q = row[2 * k + 1];
        dst[k * stride] = static_cast<int16_t>(scale(p + q));
        dst[hi + k * stride] = static_cast<int16_t>(scale(p - q));
    }
    if (n & 1u) dst[pairs * stride] = static_cast<int16_t>(scale(2 * row[n - 1]));
}

// Forward of an int16 row along the row, from pair k0 on.
inline void fwd_s16_from(int16_t* dst, const int16_t* row, uint32_t n, uint32_t k0) {
    const uint32_t pairs = n / 2;
    const uint32_t hi = n - pairs;
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t p = row[2 * k], q = row[2 * k + 1];
        dst[k] = scale16(p + q);
        dst[hi + k] = scale16(p - q);
    }
    if (n & 1u) dst[pairs] = scale16(2 * row[n - 1]);
}

// Inverse of an interleaved int16 row down a column with 16-bit butterflies, from pair k0 on.
inline void inv_s16_from(int16_t* dst, const int16_t* row, uint32_t n, uint32_t stride, uint32_t k0) {
    const uint32_t pairs = n / 2;
    const size_t odd = odd_offset(stride);
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t l = row[2 * k], h = row[2 * k + 1];
        dst[static_cast<size_t>(k) * stride] = scale16(l + h);
        dst[odd + static_cast<size_t>(k) * stride] = scale16(l - h);
    }
    if (n & 1u) dst[static_cast<size_t>(pairs) * stride] = scale16(2 * row[n - 1]);
}

// Inverse of an interleaved row into clamped bytes in natural order, from pair k0 on.
inline void inv_u8_from(uint8_t* dst, const int16_t* row, uint32_t n, uint32_t k0) {
    const uint32_t pairs = n / 2;
    for (uint32_t k = k0; k < pairs; k++) {
        const int32_t l = row[2 * k], h = row[2 * k + 1];
        dst[2 * k] = clamp_u8(scale16(l + h));
        dst[2 * k + 1] = clamp_u8(scale16(l - h));
    }
    if (n & 1u) dst[n - 1] = clamp_u8(scale16(2 * row[n - 1]));
}

}  // namespace wdn::haar_rot

#endif
