// NEON intrinsics: native on ARM, through SIMDe elsewhere (same names, same values).
#ifndef WDN_TRANSFORM_NEON_H
#define WDN_TRANSFORM_NEON_H

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

#include <stddef.h>
#include <stdint.h>

// Whether every one of the n values from p lies within -limit .. limit (limit >= 0): a running
// lane-wise minimum and maximum over 8 values a step, tested every 64 values so that a run of
// values outside ends the search early, the last few values one by one.
inline bool neon_values_within(const int16_t* p, size_t n, int16_t limit) {
    const int16x8_t below = vdupq_n_s16(static_cast<int16_t>(-limit)), above = vdupq_n_s16(limit);
    size_t i = 0;
    while (i + 8 <= n) {
        int16x8_t lo = vld1q_s16(p + i), hi = lo;
        const size_t end = i + 64 <= n ? i + 64 : n;
        for (i += 8; i + 8 <= end; i += 8) {
            const int16x8_t v = vld1q_s16(p + i);
            lo = vminq_s16(lo, v);
            hi = vmaxq_s16(hi, v);
        }
        const uint64x2_t any = vreinterpretq_u64_u16(vorrq_u16(vcltq_s16(lo, below), vcgtq_s16(hi, above)));
        if ((vgetq_lane_u64(any, 0) | vgetq_lane_u64(any, 1)) != 0) return false;
    }
    for (; i < n; i++)
        if (p[i] < -limit || p[i] > limit) return false;
    return true;
}

#endif
