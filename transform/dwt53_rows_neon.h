// The vector pieces of the 5/3 levels walked by rows (dwt53_rows.h): the bound that decides a
// row's arithmetic, and the vertical filters as row-vector arithmetic.
#ifndef WDN_TRANSFORM_DWT53_ROWS_NEON_H
#define WDN_TRANSFORM_DWT53_ROWS_NEON_H

#include <cstddef>
#include <cstdint>

#include "common/neon.h"
#include "transform/dwt53_neon_taps.h"
#include "transform/dwt53_rows.h"
#include "transform/dwt53_tile_neon.h"

namespace wdn::dwt53 {

// A row filter's outputs are sums of at most 34756 / 16384 (the 5-tap filter's absolute taps)
// times the largest input magnitude, rounded: inputs within +-1286 give outputs within +-2728,
// which the 16-bit vertical filters take exactly.
constexpr int16_t kTightLimit = 1286;

struct RowBound {
    bool narrow;  // every value within +-kNarrowLimit: the row filter may run in 16 bits
    bool tight;   // every value within +-kTightLimit: so may the vertical filters on its outputs
};

inline RowBound row_bound(const int16_t* p, size_t n) {
    int16x8_t lo = vdupq_n_s16(0), hi = vdupq_n_s16(0);
    if (n >= 8) {
        // Sixteen values a turn into two pairs of bounds, then the last eight values (some of
        // them seen already, which changes no bound).
        const int16_t* const last = p + n - 8;
        int16x8_t lo2 = lo, hi2 = hi;
        for (size_t i = n / 16; i != 0; i--) {
            const int16x8_t a = vld1q_s16(p), b = vld1q_s16(p + 8);
            p += 16;
            lo = vminq_s16(lo, a);
            hi = vmaxq_s16(hi, a);
            lo2 = vminq_s16(lo2, b);
            hi2 = vmaxq_s16(hi2, b);
        }
        if (n & 8) {
            const int16x8_t a = vld1q_s16(p);
            lo = vminq_s16(lo, a);
            hi = vmaxq_s16(hi, a);
        }
        const int16x8_t a = vld1q_s16(last);
        lo = vminq_s16(vminq_s16(lo, lo2), a);
        hi = vmaxq_s16(vmaxq_s16(hi, hi2), a);
    } else {
        int16_t l = 0, h = 0;
        for (size_t i = 0; i < n; i++) {
            l = p[i] < l ? p[i] : l;
            h = p[i] > h ? p[i] : h;
        }
        lo = vdupq_n_s16(l);
        hi = vdupq_n_s16(h);
    }
    const int16x8_t m = vmaxq_s16(vnegq_s16(lo), hi);  // -lo may wrap for -32768: checked apart
    const uint16x8_t wide =
        vorrq_u16(vcgtq_s16(m, vdupq_n_s16(kNarrowLimit)), vcltq_s16(lo, vdupq_n_s16(-kNarrowLimit)));
    const uint16x8_t loose =
        vorrq_u16(vcgtq_s16(m, vdupq_n_s16(kTightLimit)), vcltq_s16(lo, vdupq_n_s16(-kTightLimit)));
    const uint64x2_t w = vreinterpretq_u64_u16(wide), l = vreinterpretq_u64_u16(loose);
    return {(vgetq_lane_u64(w, 0) | vgetq_lane_u64(w, 1)) == 0, (vgetq_lane_u64(l, 0) | vgetq_lane_u64(l, 1)) == 0};
}

// One vertical step, 8 columns at a time: in 16 bits when Narrow (the second difference centred
// on r[1] or r[3] serves both filters), otherwise in 32 bits; Has5 and Has3 say which outputs
// there are. A row under 8 columns goes per value, a longer one ends with a step over its last
// 8 columns, which writes some outputs again with the values they already have (the rows read
// are not written).
template <int Centre3, bool Narrow, bool Has5, bool Has3>
inline void vertical_steps(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width) {
    const int16_t *r0 = r[0], *r1 = r[1], *r2 = r[2], *r3 = r[3], *r4 = r[4];
    const NarrowTaps taps = Narrow ? NarrowTaps::held() : NarrowTaps::plain();
    const auto step = [&](uint32_t x) {
        const int16x8_t v0 = vld1q_s16(r0 + x), v1 = vld1q_s16(r1 + x), v2 = vld1q_s16(r2 + x);
        const int16x8_t v3 = vld1q_s16(r3 + x), v4 = vld1q_s16(r4 + x);
        if (Narrow) {
            const int16x8_t dl = second_difference(v0, v1, v2), dr = second_difference(v2, v3, v4);
            if (Has5) vst1q_s16(out5 + x, tap5_from(dl, dr, v1, v2, v3, taps));
            if (Has3) vst1q_s16(out3 + x, tap3_from(Centre3 == 1 ? dl : dr, taps));
        } else {
            if (Has5) vst1q_s16(out5 + x, vtap5(v0, v1, v2, v3, v4));
            if (Has3) vst1q_s16(out3 + x, Centre3 == 1 ? vtap3(v0, v1, v2) : vtap3(v2, v3, v4));
        }
    };
    uint32_t x = 0;
    for (uint32_t i = width / 8; i != 0; i--) {
        step(x);
        x += 8;
    }
    if (x < width) step(width - 8);
}

template <int Centre3, bool Narrow>
inline void vertical_outputs(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width) {
    if (out5 && out3)
        vertical_steps<Centre3, Narrow, true, true>(out5, out3, r, width);
    else if (out5)
        vertical_steps<Centre3, Narrow, true, false>(out5, out3, r, width);
    else if (out3)
        vertical_steps<Centre3, Narrow, false, true>(out5, out3, r, width);
}

template <int Centre3>
inline void vertical_neon(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width, bool narrow) {
    if (width < 8) {
        vertical_c<Centre3>(out5, out3, r, width, narrow);
        return;
    }
    if (narrow)
        vertical_outputs<Centre3, true>(out5, out3, r, width);
    else
        vertical_outputs<Centre3, false>(out5, out3, r, width);
}

inline void vertical_forward_neon(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width,
                                  bool narrow) {
    vertical_neon<3>(out5, out3, r, width, narrow);
}

inline void vertical_inverse_neon(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width,
                                  bool narrow) {
    vertical_neon<1>(out5, out3, r, width, narrow);
}

}  // namespace wdn::dwt53

#endif
