// Each helper in the NEON header must give, for every input, the value of the NEON operation it
// names. The expected values come from the operations' definitions written out per lane, so the
// same test checks the native path on ARM and the replacement sequences on x86.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/neon.h"
#include "tests/support/test_env.h"

namespace {

int16_t sat16(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
uint8_t satu8(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Every 16-bit pattern, in runs of 8 lanes.
std::vector<uint16_t> all_u16() {
    std::vector<uint16_t> v(65536);
    for (uint32_t i = 0; i < 65536; i++) v[i] = static_cast<uint16_t>(i);
    return v;
}

// The 32-bit values where rounding, saturation and wrapping change: the limits, the 16-bit
// saturation bounds after each shift and their neighbours, then random values.
std::vector<int32_t> edge_and_random_s32(int n_shift) {
    std::vector<int32_t> v;
    const int64_t bounds[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0,
                              int64_t{32767} << n_shift, -(int64_t{32768} << n_shift), int64_t{1} << (n_shift - 1),
                              -(int64_t{1} << (n_shift - 1)),
                              (int64_t{32768} << n_shift) - (int64_t{1} << (n_shift - 1)),
                              -(int64_t{32768} << n_shift) - (int64_t{1} << (n_shift - 1))};
    for (int64_t b : bounds)
        for (int64_t d = -3; d <= 3; d++) {
            const int64_t x = b + d;
            if (x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max())
                v.push_back(static_cast<int32_t>(x));
        }
    auto g = wdn_test::rng(static_cast<uint64_t>(n_shift));
    for (int i = 0; i < 20000; i++) v.push_back(static_cast<int32_t>(g()));
    while (v.size() % 8) v.push_back(0);
    return v;
}

TEST(NeonHelpers, QrshrunByOneOfEvery16BitValue) {
    const std::vector<uint16_t> in = all_u16();
    for (size_t i = 0; i < in.size(); i += 8) {
        uint8_t out[8];
        vst1_u8(out, wdn::neon_qrshrun1_s16(vreinterpretq_s16_u16(vld1q_u16(&in[i]))));
        for (size_t k = 0; k < 8; k++) {
            const int64_t x = static_cast<int16_t>(in[i + k]);
            ASSERT_EQ(out[k], satu8((x + 1) >> 1)) << "x = " << x;
        }
    }
}

template <int N>
void check_rshr_u16() {
    const std::vector<uint16_t> in = all_u16();
    for (size_t i = 0; i < in.size(); i += 8) {
        uint16_t out[8];
        vst1q_u16(out, wdn::neon_rshrq_n_u16<N>(vld1q_u16(&in[i])));
        for (size_t k = 0; k < 8; k++)
            ASSERT_EQ(out[k], static_cast<uint16_t>((uint32_t{in[i + k]} + (1u << (N - 1))) >> N))
                << "s = " << in[i + k] << ", N = " << N;
    }
}

TEST(NeonHelpers, RoundingShiftOfEvery16BitValue) {
    check_rshr_u16<1>();
    check_rshr_u16<2>();
    check_rshr_u16<7>();
    check_rshr_u16<16>();
}

TEST(NeonHelpers, HalvingAddOfEdgeAndRandomPairs) {
    std::vector<uint16_t> a, b;
    const uint16_t edges[] = {0, 1, 2, 0x7ffe, 0x7fff, 0x8000, 0x8001, 0xfffe, 0xffff};
    for (uint16_t x : edges)
        for (uint16_t y : edges) {
            a.push_back(x);
            b.push_back(y);
        }
    auto g = wdn_test::rng();
    for (int i = 0; i < 100000; i++) {
        a.push_back(static_cast<uint16_t>(g()));
        b.push_back(static_cast<uint16_t>(g()));
    }
    while (a.size() % 8) a.push_back(0), b.push_back(0);
    for (size_t i = 0; i < a.size(); i += 8) {
        uint16_t out[8];
        vst1q_u16(out, wdn::neon_hadd_u16(vld1q_u16(&a[i]), vld1q_u16(&b[i])));
        for (size_t k = 0; k < 8; k++)
            ASSERT_EQ(out[k], (uint32_t{a[i + k]} + b[i + k]) >> 1) << a[i + k] << " + " << b[i + k];
    }
}

template <int N>
void check_narrowing_shifts() {
    const std::vector<int32_t> in = edge_and_random_s32(N);
    for (size_t i = 0; i < in.size(); i += 8) {
        const int32x4_t lo = vld1q_s32(&in[i]), hi = vld1q_s32(&in[i + 4]);
        int16_t pair[8], wide[8];
        vst1q_s16(pair, wdn::neon_qrshrn_n_s32_x2<N>(lo, hi));
        // The widening step's lane order is its own; the 32-bit lanes it hands out are the inputs
        // here, so feed them back through the same order: widen 16-bit lanes of zeros, then
        // replace the halves lane for lane with the inputs as neon_widen_s16 would have placed them.
        int16_t idx[8];
        for (int k = 0; k < 8; k++) idx[k] = static_cast<int16_t>(k);
        const wdn::NeonWideS16 order = wdn::neon_widen_s16(vld1q_s16(idx));
        int32_t lo_idx[4], hi_idx[4], lo_val[4], hi_val[4];
        vst1q_s32(lo_idx, order.lo);
        vst1q_s32(hi_idx, order.hi);
        for (int k = 0; k < 4; k++) {
            lo_val[k] = in[i + lo_idx[k]];
            hi_val[k] = in[i + hi_idx[k]];
        }
        vst1q_s16(wide, wdn::neon_qrshrn_wide<N>({vld1q_s32(lo_val), vld1q_s32(hi_val)}));
        for (size_t k = 0; k < 8; k++) {
            const int16_t want = sat16((int64_t{in[i + k]} + (int64_t{1} << (N - 1))) >> N);
            ASSERT_EQ(pair[k], want) << "x = " << in[i + k] << ", N = " << N;
            ASSERT_EQ(wide[k], want) << "x = " << in[i + k] << ", N = " << N << " (widened)";
        }
    }
}

TEST(NeonHelpers, RoundingNarrowingShiftsOfEdgeAndRandomValues) {
    check_narrowing_shifts<1>();
    check_narrowing_shifts<2>();
    check_narrowing_shifts<14>();
    check_narrowing_shifts<15>();
    check_narrowing_shifts<16>();
}

TEST(NeonHelpers, WideningKeepsEvery16BitValueAndNarrowingPutsItBack) {
    const std::vector<uint16_t> in = all_u16();
    for (size_t i = 0; i < in.size(); i += 8) {
        const int16x8_t v = vreinterpretq_s16_u16(vld1q_u16(&in[i]));
        int16_t back[8];
        // A shift by 2 of the values times 4 is exact, so the lanes must come back unchanged.
        const wdn::NeonWideS16 w = wdn::neon_widen_s16(v);
        vst1q_s16(back, wdn::neon_qrshrn_wide<2>({vshlq_n_s32(w.lo, 2), vshlq_n_s32(w.hi, 2)}));
        for (size_t k = 0; k < 8; k++) ASSERT_EQ(back[k], static_cast<int16_t>(in[i + k])) << "lane " << k;
    }
}

TEST(NeonHelpers, DeinterleavingLoadAndInterleavingStore) {
    int16_t in[16];
    auto g = wdn_test::rng();
    for (int16_t& x : in) x = static_cast<int16_t>(g());
    in[0] = -32768;
    in[1] = 32767;
    int16_t even[8], odd[8];
    const int16x8x2_t x = wdn::neon_ld2q_s16(in);
    vst1q_s16(even, x.val[0]);
    vst1q_s16(odd, x.val[1]);
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(even[k], in[2 * k]) << k;
        EXPECT_EQ(odd[k], in[2 * k + 1]) << k;
    }

    uint8_t a[8], b[8], out[18];
    for (int k = 0; k < 8; k++) {
        a[k] = static_cast<uint8_t>(g());
        b[k] = static_cast<uint8_t>(g());
    }
    std::fill(out, out + 18, uint8_t{0x99});
    wdn::neon_st2_u8(out + 1, {{vld1_u8(a), vld1_u8(b)}});
    EXPECT_EQ(out[0], 0x99);
    EXPECT_EQ(out[17], 0x99);
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(out[1 + 2 * k], a[k]) << k;
        EXPECT_EQ(out[2 + 2 * k], b[k]) << k;
    }
}

}  // namespace
