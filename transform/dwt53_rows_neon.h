// The vertical filters of the 5/3 levels walked by rows (dwt53_rows.h), as row-vector arithmetic.
#ifndef WDN_TRANSFORM_DWT53_ROWS_NEON_H
#define WDN_TRANSFORM_DWT53_ROWS_NEON_H

#include <cstdint>

#include "common/neon.h"
#include "transform/dwt53_neon_taps.h"
#include "transform/dwt53_rows.h"

namespace wdn::dwt53 {

// The vertical filters 8 columns a step, in 32 bits (exact for any 16-bit rows); a row under 8
// columns is filtered per value, a longer one ends with a step over its last 8 columns, which
// writes some outputs again with the values they already have (the rows read are not written).
inline void vertical5_neon(int16_t* out, const int16_t* f1, const int16_t* n1, const int16_t* c, const int16_t* n2,
                    const int16_t* f2, uint32_t width) {
    if (width < 8) {
        vertical5_c(out, f1, n1, c, n2, f2, width);
        return;
    }
    const auto step = [&](uint32_t x) {
        vst1q_s16(out + x, vtap5(vld1q_s16(f1 + x), vld1q_s16(n1 + x), vld1q_s16(c + x), vld1q_s16(n2 + x),
                                        vld1q_s16(f2 + x)));
    };
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) step(x);
    if (x < width) step(width - 8);
}

inline void vertical3_neon(int16_t* out, const int16_t* l, const int16_t* c, const int16_t* r, uint32_t width) {
    if (width < 8) {
        vertical3_c(out, l, c, r, width);
        return;
    }
    const auto step = [&](uint32_t x) {
        vst1q_s16(out + x, vtap3(vld1q_s16(l + x), vld1q_s16(c + x), vld1q_s16(r + x)));
    };
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) step(x);
    if (x < width) step(width - 8);
}

}  // namespace wdn::dwt53

#endif
