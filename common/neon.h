// NEON intrinsics: native on ARM, through SIMDe elsewhere (same names, same values).
#ifndef WDN_COMMON_NEON_H
#define WDN_COMMON_NEON_H

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

#include <stddef.h>
#include <stdint.h>

// Intrinsics whose SIMDe translation is slow on x86. Each helper gives the values of the NEON
// operation named in its comment, for every input: on ARM it is that operation, elsewhere a few
// other intrinsics with the same values that SIMDe turns into fewer x86 instructions. Kernels
// call the helper, so one kernel body runs on the device and in the x86 tests alike.
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#define WDN_NEON_NATIVE 1
#else
#define WDN_NEON_NATIVE 0
#endif

namespace wdn {

// vld2q_s16(p): 16 values split into the first (val[0]) and the second (val[1]) of each pair.
// Off ARM the de-interleaving load becomes a pair of horizontal adds, which take several cycles
// each on x86; as 32-bit lanes, the first values are the low halves (a narrow) and the second the
// high halves (a narrowing shift), which compile to blends, shifts and two packs.
inline int16x8x2_t neon_ld2q_s16(const int16_t* p) {
#if WDN_NEON_NATIVE
    return vld2q_s16(p);
#else
    const int32x4_t a = vreinterpretq_s32_s16(vld1q_s16(p));
    const int32x4_t b = vreinterpretq_s32_s16(vld1q_s16(p + 8));
    int16x8x2_t x;
    x.val[0] = vcombine_s16(vmovn_s32(a), vmovn_s32(b));
    x.val[1] = vcombine_s16(vshrn_n_s32(a, 16), vshrn_n_s32(b, 16));
    return x;
#endif
}

// vst2_u8(p, v): 16 bytes, v.val[0][i] at p[2i] and v.val[1][i] at p[2i + 1]. Off ARM the
// interleaving store is emulated byte by byte; a zip of the two halves and one plain store give
// the same bytes.
inline void neon_st2_u8(uint8_t* p, uint8x8x2_t v) {
#if WDN_NEON_NATIVE
    vst2_u8(p, v);
#else
    const uint8x16x2_t z = vzipq_u8(vcombine_u8(v.val[0], v.val[0]), vcombine_u8(v.val[1], v.val[1]));
    vst1q_u8(p, z.val[0]);
#endif
}

// vqrshrun_n_s16(x, 1): sat_u8((x + 1) >> 1), the sum formed without wrapping. Off ARM the
// rounding narrowing shift expands into many instructions; (x + 1) >> 1 is x - (x >> 1) for
// every 16-bit x, which neither wraps, and a saturating pack follows.
inline uint8x8_t neon_qrshrun1_s16(int16x8_t x) {
#if WDN_NEON_NATIVE
    return vqrshrun_n_s16(x, 1);
#else
    return vqmovun_s16(vsubq_s16(x, vshrq_n_s16(x, 1)));
#endif
}

// vrshrq_n_u16(s, N): (s + 2^(N-1)) >> N, formed without wrapping. Off ARM the rounding shift
// is emulated with four operations; the rounding average of s >> (N - 1) with 0 is the same
// value for every s (both add 1 to s >> N exactly when bit N - 1 of s is set).
template <int N>
inline uint16x8_t neon_rshrq_n_u16(uint16x8_t s) {
    static_assert(N >= 1 && N <= 16, "shift out of range");
#if WDN_NEON_NATIVE
    return vrshrq_n_u16(s, N);
#else
    if constexpr (N == 1) {
        return vrhaddq_u16(s, vdupq_n_u16(0));
    } else {
        return vrhaddq_u16(vshrq_n_u16(s, N - 1), vdupq_n_u16(0));
    }
#endif
}

// vhaddq_u16(a, b): (a + b) >> 1, the sum formed without wrapping. Off ARM the halving add is
// widened to 32 bits lane by lane; the rounding average less the bit it rounded up by, (a ^ b) & 1,
// is the same value in four 16-bit operations.
inline uint16x8_t neon_hadd_u16(uint16x8_t a, uint16x8_t b) {
#if WDN_NEON_NATIVE
    return vhaddq_u16(a, b);
#else
    return vsubq_u16(vrhaddq_u16(a, b), vandq_u16(veorq_u16(a, b), vdupq_n_u16(1)));
#endif
}

// sat16((x + 2^(N-1)) >> N) on 32-bit lanes, the sum formed without wrapping (the rounding
// shift of vrshrq_n_s32 then the saturation of vqmovn_s32, for 1 <= N <= 16).
// neon_qrshrn_n_s32_x2 gives vqrshrn_n_s32 of lo in lanes 0..3 and of hi in lanes 4..7. Off ARM
// the rounding narrowing shift costs several operations per half. There x is first held to at
// most 2^31 - 1 - 2^(N-1), so that the rounding add cannot wrap (any x above that saturates to
// 32767 either way); a plain add, shift and clamp follow, and the compiler turns the clamp and the
// unzip that packs the halves into one saturating pack.
namespace neon_detail {
template <int N>
inline int32x4_t rshr_clamp16(int32x4_t x) {
    static_assert(N >= 1 && N <= 16, "shift out of range");
    constexpr int32_t half = int32_t{1} << (N - 1);
    x = vminq_s32(x, vdupq_n_s32(INT32_MAX - half));
    const int32x4_t r = vshrq_n_s32(vaddq_s32(x, vdupq_n_s32(half)), N);
    return vmaxq_s32(vminq_s32(r, vdupq_n_s32(32767)), vdupq_n_s32(-32768));
}
}  // namespace neon_detail

template <int N>
inline int16x8_t neon_qrshrn_n_s32_x2(int32x4_t lo, int32x4_t hi) {
#if WDN_NEON_NATIVE
    return vcombine_s16(vqrshrn_n_s32(lo, N), vqrshrn_n_s32(hi, N));
#else
    const int32x4_t a = neon_detail::rshr_clamp16<N>(lo), b = neon_detail::rshr_clamp16<N>(hi);
    return vuzpq_s16(vreinterpretq_s16_s32(a), vreinterpretq_s16_s32(b)).val[0];
#endif
}

// Eight 16-bit lanes widened to 32 bits in two halves of four, for arithmetic that works lane by
// lane: which lanes go into which half is up to neon_widen_s16 and neon_qrshrn_wide, which undo
// each other. On ARM the halves are the low and the high lanes (one widening move each, one
// rounding narrowing shift back). Elsewhere they are the even and the odd lanes: shifts widen
// them and a mask, a shift and an or put them back, where the emulated widening moves and
// narrowing shifts take several operations each.
struct NeonWideS16 {
    int32x4_t lo, hi;
};

inline NeonWideS16 neon_widen_s16(int16x8_t v) {
#if WDN_NEON_NATIVE
    return {vmovl_s16(vget_low_s16(v)), vmovl_s16(vget_high_s16(v))};
#else
    const uint32x4_t u = vreinterpretq_u32_s16(v);
    return {vshrq_n_s32(vreinterpretq_s32_u32(vshlq_n_u32(u, 16)), 16), vshrq_n_s32(vreinterpretq_s32_u32(u), 16)};
#endif
}

// sat16((w + 2^(N-1)) >> N) for every lane of w, back in the lanes neon_widen_s16 took it from.
template <int N>
inline int16x8_t neon_qrshrn_wide(const NeonWideS16& w) {
#if WDN_NEON_NATIVE
    return vcombine_s16(vqrshrn_n_s32(w.lo, N), vqrshrn_n_s32(w.hi, N));
#else
    const int32x4_t even = neon_detail::rshr_clamp16<N>(w.lo), odd = neon_detail::rshr_clamp16<N>(w.hi);
    const uint32x4_t e = vandq_u32(vreinterpretq_u32_s32(even), vdupq_n_u32(0xffff));
    return vreinterpretq_s16_u32(vorrq_u32(e, vshlq_n_u32(vreinterpretq_u32_s32(odd), 16)));
#endif
}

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

// Leaves p in a register of its own: a loop that advances one pointer per stream keeps them,
// where the compiler would otherwise fold them back into one index added to bases it reloads.
template <typename T>
inline void neon_hold_pointer(T*& p) {
    __asm__("" : "+r"(p));
}

// Leaves v in a register of its own from here on, as a value the compiler cannot form again: a
// constant made before a loop then stays in its register through the loop, where clang -marm
// would otherwise reload it from the literal pool on every turn. Off ARM it does nothing.
inline void neon_hold(int16x8_t& v) {
#if WDN_NEON_NATIVE
    __asm__("" : "+w"(v));
#else
    (void)v;
#endif
}

}  // namespace wdn

#endif
