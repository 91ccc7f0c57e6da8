// Edge weighting: the scalar reference against hand-worked levels, and the vector kernel against
// the scalar one over level sizes, strides, parameters the pipeline can derive and extreme inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "denoise/denoise_kernels.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "wdn.h"

namespace {

struct Controls {
    int32_t flat;
    uint32_t edge_limit;
    int32_t threshold;
    int32_t diagonal;
    int32_t gain;
};

// The controls the pipeline derives from one level's stored Q20 thresholds (after its clamp).
Controls derive(uint32_t band_q20, uint32_t diag_q20, bool luma) {
    band_q20 = std::min(band_q20, WDN_MAX_THRESHOLD_Q20);
    diag_q20 = std::min(diag_q20, WDN_MAX_THRESHOLD_Q20);
    Controls c;
    c.flat = luma ? 6554 : 0;
    c.threshold = static_cast<int32_t>((band_q20 + (1u << 19)) >> 20);
    c.diagonal = static_cast<int32_t>((diag_q20 + (1u << 19)) >> 20);
    c.edge_limit = ((luma ? 10u : 15u) * band_q20 + (1u << 20)) >> 21;
    c.gain = c.edge_limit ? (32768 - c.flat) / static_cast<int32_t>(c.edge_limit) : 0;
    return c;
}

void run(EdgeWeightingFn fn, std::vector<int16_t>& plane, uint32_t w, uint32_t h, uint32_t stride,
         const Controls& c) {
    fn(plane.data(), w, h, stride, c.flat, c.edge_limit, c.threshold, c.diagonal, c.gain);
}

EdgeWeightingFn impl(int i) { return i == 0 ? denoise_kernels_c()->edge_weighting : denoise_kernels_neon()->edge_weighting; }

// A 4x4 level (stride 4) worked through by hand. Low band [[5, 0], [2, 0]]; chroma, E = 16,
// G = 2048, T = 250, D = 270, every detail coefficient +300 in row 0 of its band, -300 in row 1.
//   row 0: vs = [14, 0], vd = [3, 0]: gh = 14, 0; gv = |vd[1] + 6 + 0| = 6, |3 + 0 + vd[2]| = 3;
//          gd = 10, 1
//   row 1 (row below replicated): vs = [11, 0], vd = [0, 0]: gh = 11, 0; gv = 0, 0; gd = 5, 0
// s = (2048 g * 300 + 16384) >> 15, r = max(s, 300 - t).
TEST(denoise_kernels, edge_weighting_worked_level) {
    const std::vector<int16_t> input = {
        5,    0,    300,  300,   //
        2,    0,    -300, -300,  //
        300,  300,  300,  300,   //
        -300, -300, -300, -300,
    };
    const std::vector<int16_t> want = {
        5,   0,   263,  50,   // gh 14 -> 263, gh 0 -> 50
        2,   0,   -206, -50,  // gh 11 -> 206, gh 0 -> 50
        113, 56,  188,  30,   // gv 6 -> 113, gv 3 -> 56; gd 10 -> 188, gd 1 -> max(19, 30)
        -50, -50, -94,  -30,  // gv 0 -> 50; gd 5 -> 94, gd 0 -> 30
    };
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i == 0 ? "scalar" : "vector");
        std::vector<int16_t> plane = input;
        run(impl(i), plane, 4, 4, 4, Controls{0, 16, 250, 270, 2048});
        EXPECT_TRUE(wdn_test::same_region(plane.data(), 4, want.data(), 4, 4, 4));
    }
}

// One coefficient of each band at a flat spot (g = 0), in a 4x4 level with a constant low band.
TEST(denoise_kernels, edge_weighting_flat_spot) {
    struct Case {
        int32_t flat;
        uint32_t edge_limit;
        int32_t gain, threshold;
        int16_t c, want;
    };
    const Case cases[] = {
        {6554, 15, 1747, 3, 10, 7},      {6554, 15, 1747, 3, -10, -7},        {6554, 15, 1747, 3, 2, 0},
        {6554, 15, 1747, 3, 0, 0},       {6554, 15, 1747, 273, 200, 40},      {6554, 15, 1747, 273, -32768, -32495},
        {0, 23, 1424, 3, 10, 7},         {0, 23, 1424, 3, 2, 0},              {0, 23, 1424, 3, -2, 0},
        {0, 23, 1424, 0, -32768, -32768}, {0, 23, 1424, 273, 32767, 32494},
    };
    for (int i = 0; i < 2; i++) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << (i == 0 ? "scalar" : "vector") << " F=" << k.flat << " T="
                                            << k.threshold << " c=" << k.c);
            std::vector<int16_t> plane(16, k.c);
            for (int p : {0, 1, 4, 5}) plane[p] = 40;
            run(impl(i), plane, 4, 4, 4, Controls{k.flat, k.edge_limit, k.threshold, k.threshold, k.gain});
            for (int p : {2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15}) EXPECT_EQ(plane[p], k.want) << "at " << p;
        }
    }
}

// The gradient steers the weight: row 1 of a 4x4 level with low band [[g0, 0], [0, 0]] gives the
// first horizontal-band coefficient of that row (index 6) the gradient |g0|.
TEST(denoise_kernels, edge_weighting_gradient_weight) {
    struct Case {
        int32_t flat;
        uint32_t edge_limit;
        int32_t gain, threshold;
        int16_t g0, c, want;
    };
    const Case cases[] = {
        {6554, 15, 1747, 3, 7, 10, 7},        // weighted value 6 loses to the soft threshold
        {6554, 15, 1747, 3, 15, 10, 10},      // weight 32759: all but unchanged
        {6554, 15, 1747, 3, -20000, 10, 10},  // gradient far above the limit
        {0, 8, 4096, 3, 8, 2, 2},             // E divides 32768: w = 32768 exactly
        {0, 8, 4096, 3, 9, 32767, 32767},    {0, 8, 4096, 3, 20000, -32768, -32768},
        {0, 8, 4096, 3, 8, 1, 1},             {0, 8, 4096, 80, 4, 100, 50},  // half weight
        {0, 8, 4096, 80, 4, -100, -50},
    };
    for (int i = 0; i < 2; i++) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << (i == 0 ? "scalar" : "vector") << " g0=" << k.g0 << " c=" << k.c);
            std::vector<int16_t> plane(16, 0);
            plane[0] = k.g0;
            plane[6] = k.c;
            run(impl(i), plane, 4, 4, 4, Controls{k.flat, k.edge_limit, k.threshold, k.threshold, k.gain});
            EXPECT_EQ(plane[6], k.want);
        }
    }
}

// Which coefficients a level rewrites: the first W/2 columns of the first H/2 rows of each detail
// band; the odd last row of the horizontal band and odd last column of the vertical band stay.
TEST(denoise_kernels, edge_weighting_processed_region) {
    const uint32_t sizes[][2] = {{5, 5}, {5, 4}, {4, 5}, {3, 3}, {2, 2}, {1, 1}, {2, 1}, {1, 2}, {6, 3}, {17, 9}};
    for (int i = 0; i < 2; i++) {
        for (const auto& s : sizes) {
            const uint32_t w = s[0], h = s[1], wl = (w + 1) / 2, hl = (h + 1) / 2;
            SCOPED_TRACE(testing::Message() << (i == 0 ? "scalar" : "vector") << " " << w << "x" << h);
            const uint32_t stride = w + 3;
            std::vector<int16_t> plane(static_cast<size_t>(h) * stride, 100);
            for (uint32_t y = 0; y < hl; y++)
                for (uint32_t x = 0; x < wl; x++) plane[y * stride + x] = 0;  // flat low band
            const std::vector<int16_t> before = plane;
            // Chroma, g = 0: every processed 100 becomes 100 - 5.
            run(impl(i), plane, w, h, stride, Controls{0, 1, 5, 5, 32768});
            for (uint32_t y = 0; y < h; y++) {
                for (uint32_t x = 0; x < stride; x++) {
                    const bool in_x_detail = x >= wl && x < wl + w / 2, in_x_low = x < w / 2;
                    const bool upper = y < h / 2, lower = y >= hl && y < hl + h / 2;
                    const bool processed = (upper && in_x_detail) || (lower && (in_x_low || in_x_detail));
                    const int16_t want = processed ? 95 : before[y * stride + x];
                    ASSERT_EQ(plane[y * stride + x], want) << "x=" << x << " y=" << y;
                }
            }
        }
    }
}

TEST(denoise_kernels, edge_weighting_zero_edge_limit_changes_nothing) {
    auto rng = wdn_test::rng(31);
    std::uniform_int_distribution<int> v(-32768, 32767);
    for (int i = 0; i < 2; i++) {
        std::vector<int16_t> plane(40 * 24);
        for (auto& p : plane) p = static_cast<int16_t>(v(rng));
        const std::vector<int16_t> before = plane;
        run(impl(i), plane, 37, 24, 40, Controls{6554, 0, 273, 273, 1747});
        EXPECT_EQ(plane, before) << (i == 0 ? "scalar" : "vector");
    }
}

// Vector against scalar. Levels of a 4000x544 segment (stride 4000) and of a 4000x3000 frame's
// odd coarse level, widths around the 16-column group, minimum and odd sizes; controls derived
// from stored thresholds across the whole clamped range; small and saturating inputs.
TEST(denoise_kernels, edge_weighting_vector_matches_scalar) {
    struct Size {
        uint32_t w, h, stride;
    };
    const Size sizes[] = {
        {1, 1, 1},     {2, 2, 2},     {3, 3, 5},      {4, 4, 4},      {2, 7, 2},       {7, 2, 9},
        {15, 15, 15},  {16, 16, 16},  {17, 17, 17},   {16, 3, 20},    {31, 9, 31},     {32, 32, 33},
        {33, 6, 40},   {34, 4, 34},   {47, 11, 47},   {48, 2, 48},    {63, 5, 64},     {65, 7, 65},
        {130, 18, 131}, {1001, 137, 1001}, {500, 375, 4000}, {500, 68, 4000}, {1000, 136, 4000},
        {2000, 272, 4000}, {4000, 544, 4000},
    };
    auto rng = wdn_test::rng(32);
    std::uniform_int_distribution<uint32_t> any_q20(0, WDN_MAX_THRESHOLD_Q20), small_q20(0, 24u << 20);
    std::vector<Controls> controls = {
        derive(3u << 20, 2u << 20, true),   derive(3u << 20, 2u << 20, false),
        derive(WDN_MAX_THRESHOLD_Q20, WDN_MAX_THRESHOLD_Q20, true), derive(WDN_MAX_THRESHOLD_Q20, 0, false),
        derive(200000, 0, true),  // edge limit 1, thresholds 0
        derive(0xFFFFFFFFu, 0xFFFFFFFFu, false),  // clamped by the caller
        // Edge limits that divide 32768 - F (8 for chroma, 17 for luma): the full weight 32768.
        derive(1118481, 3u << 20, false), derive(3565158, 2u << 20, true),
    };
    for (int k = 0; k < 6; k++) {
        const bool luma = k % 2 == 0;
        controls.push_back(derive(k < 3 ? small_q20(rng) : any_q20(rng), k < 3 ? small_q20(rng) : any_q20(rng), luma));
    }
    // kStripes: a low band that changes from column to column by far more than from row to row
    // (gradients across the columns above 32767, up to 65535, vertical differences small); kVdEdge: vertical
    // low-band differences at +-8191 with a rare +-8192, on both sides of what the vector
    // kernel's 16-bit gradient path takes; kLoneVd: a nearly flat low band with, in some rows, one
    // value of +-32767, whose vertical difference wraps a 16-bit gradient sum to almost 0: placed
    // in a row's first eight columns, its last sixteen or anywhere, so that a row whose only large
    // difference lies in any one stretch of columns must still leave the 16-bit path.
    enum Kind { kSmall, kSaturating, kStripes, kVdEdge, kLoneVd };
    std::uniform_int_distribution<int> low(0, 1020), detail(-96, 96), full(-32768, 32767), pick(0, 7);
    const int16_t edges[] = {-32768, -32767, 32767, 0, 1, -1};

    for (const Size& s : sizes) {
        const size_t count = static_cast<size_t>(s.h - 1) * s.stride + s.w;
        const bool big = count > 200000;
        for (size_t ci = 0; ci < controls.size(); ci++) {
            if (big && ci % 5 != 0) continue;  // the frame-sized levels take a few parameter sets
            for (Kind kind : {kSmall, kSaturating, kStripes, kVdEdge, kLoneVd}) {
                const Controls& c = controls[ci];
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " stride " << s.stride << " F=" << c.flat
                                                << " E=" << c.edge_limit << " T=" << c.threshold << " D="
                                                << c.diagonal << " G=" << c.gain
                                                << " kind " << kind);
                const uint32_t wl = (s.w + 1) / 2, hl = (s.h + 1) / 2;
                std::vector<int16_t> input(count);
                for (size_t p = 0; p < count; p++) {
                    const bool in_low = p / s.stride < hl && p % s.stride < wl;
                    const size_t x = p % s.stride, y = p / s.stride;
                    if (kind == kSmall) {
                        input[p] = static_cast<int16_t>(in_low ? low(rng) : detail(rng));
                    } else if (kind == kStripes) {
                        const int stripe = (y & 2) ? 12000 : 8191;
                        input[p] = static_cast<int16_t>(in_low ? ((x & 1) ? stripe : -stripe) + detail(rng) / 32
                                                               : detail(rng));
                    } else if (kind == kVdEdge) {
                        const int v = (rng() % 64 == 0 ? 8192 : 8191) * ((rng() & 1) ? 1 : -1);
                        input[p] = static_cast<int16_t>(in_low ? ((y & 1) ? v : 0) : detail(rng));
                    } else if (kind == kLoneVd) {
                        input[p] = static_cast<int16_t>(in_low ? static_cast<int>(rng() % 4) : detail(rng));
                    } else {
                        input[p] = static_cast<int16_t>(pick(rng) == 0 ? edges[pick(rng) % 6] : full(rng));
                    }
                }
                if (kind == kLoneVd) {
                    for (uint32_t y = 0; y < hl; y++) {
                        if (rng() % 3 != 0) continue;
                        const uint32_t where = static_cast<uint32_t>(rng() % 3), r = static_cast<uint32_t>(rng());
                        const uint32_t x = where == 0 ? r % std::min(wl, 8u)
                                           : where == 1 ? wl - 1 - r % std::min(wl, 16u) : r % wl;
                        input[static_cast<size_t>(y) * s.stride + x] = static_cast<int16_t>((r & 1) ? 32767 : -32767);
                    }
                }
                std::vector<int16_t> want = input;
                run(edge_weighting_c, want, s.w, s.h, s.stride, c);
                const EdgeWeightingFn vec = denoise_kernels_neon()->edge_weighting;

                // Reads: the region ends at a page end.
                wdn_test::PageEndBuffer<int16_t> at_end(count, 2 * (ci % 2));
                std::copy(input.begin(), input.end(), at_end.data());
                vec(at_end.data(), s.w, s.h, s.stride, c.flat, c.edge_limit, c.threshold, c.diagonal, c.gain);
                ASSERT_TRUE(wdn_test::same_region(at_end.data(), s.stride, want.data(), s.stride, s.w, s.h));

                // Writes: nothing outside the W x H region (the padding up to the stride included).
                if (big && kind != kSmall) continue;
                wdn_test::Canvas<int16_t> canvas(s.w, s.h, s.stride, 32);
                const size_t cs = canvas.stride();
                canvas.fill([&](size_t x, size_t y) { return input[y * s.stride + x]; });
                // The result inside the region does not depend on the stride.
                vec(canvas.data(), s.w, s.h, static_cast<uint32_t>(cs), c.flat, c.edge_limit, c.threshold,
                    c.diagonal, c.gain);
                ASSERT_TRUE(wdn_test::same_region(canvas.data(), cs, want.data(), s.stride, s.w, s.h));
                ASSERT_TRUE(canvas.border_intact());
            }
        }
    }
}

// A level of w x h at the given stride: low-band values of pixel scale in its top-left quarter,
// small detail values of either sign everywhere else.
std::vector<int16_t> random_level(uint32_t w, uint32_t h, uint32_t stride, std::mt19937_64& rng) {
    std::uniform_int_distribution<int> low(0, 1020), detail(-96, 96);
    const uint32_t wl = (w + 1) / 2, hl = (h + 1) / 2;
    std::vector<int16_t> level(static_cast<size_t>(h) * stride);
    for (size_t p = 0; p < level.size(); p++)
        level[p] = static_cast<int16_t>(p / stride < hl && p % stride < wl ? low(rng) : detail(rng));
    return level;
}

// The row-range kernels, scalar and vector, over a level cut into consecutive ranges of random
// lengths (empty ranges and ranges past the last row included) give the whole call's values:
// the vertical mirror and replication refer to the whole level, not to the range.
TEST(denoise_kernels, edge_weighting_rows_in_ranges_match_the_whole_level) {
    struct Size {
        uint32_t w, h, stride;
    };
    const Size sizes[] = {{2, 2, 2}, {4, 3, 4}, {17, 5, 17}, {33, 18, 40}, {40, 37, 41}, {131, 64, 131}, {4000, 544, 4000}};
    auto rng = wdn_test::rng(33);
    for (const Size& s : sizes)
        for (const Controls& c : {derive(3u << 20, 2u << 20, true), derive(24u << 20, 9u << 20, false)}) {
            const uint32_t rows = s.h / 2;
            const std::vector<int16_t> input = random_level(s.w, s.h, s.stride, rng);
            std::vector<int16_t> want = input;
            run(edge_weighting_c, want, s.w, s.h, s.stride, c);
            for (int i = 0; i < 2; i++) {
                const EdgeWeightingRowsFn fn = i == 0 ? denoise_kernels_c()->edge_weighting_rows
                                                      : denoise_kernels_neon()->edge_weighting_rows;
                std::vector<int16_t> plane = input;
                std::string cuts;
                for (uint32_t first = 0; first <= rows;) {
                    const uint32_t end = first + static_cast<uint32_t>(rng() % 12);
                    fn(plane.data(), s.w, s.h, s.stride, c.flat, c.edge_limit, c.threshold, c.diagonal, c.gain, first,
                       end);
                    cuts += " " + std::to_string(end);
                    first = end;
                }
                SCOPED_TRACE(testing::Message() << (i == 0 ? "scalar " : "vector ") << s.w << "x" << s.h << " stride "
                                                << s.stride << " E=" << c.edge_limit << ", ranges ending at" << cuts);
                ASSERT_TRUE(wdn_test::same_region(plane.data(), s.stride, want.data(), s.stride, s.w, s.h));
            }
        }
}

// The same ranges on a level whose lower bands (vertical detail and diagonal) sit in a store of
// their own, with its own stride: the plane's rows below the low band hold junk that must be
// neither read nor written, and the store is written only inside its rows.
TEST(denoise_kernels, edge_weighting_split_rows_match_the_whole_level) {
    struct Size {
        uint32_t w, h, stride;
    };
    const Size sizes[] = {{2, 2, 2}, {4, 3, 4}, {5, 5, 7}, {17, 5, 17}, {33, 18, 40}, {40, 37, 41}, {1000, 144, 4000}};
    auto rng = wdn_test::rng(34);
    for (const Size& s : sizes)
        for (const Controls& c : {derive(3u << 20, 2u << 20, true), derive(24u << 20, 9u << 20, false)}) {
            const uint32_t hl = (s.h + 1) / 2, rows = s.h / 2;
            const std::vector<int16_t> input = random_level(s.w, s.h, s.stride, rng);
            std::vector<int16_t> want = input;
            run(edge_weighting_c, want, s.w, s.h, s.stride, c);
            for (int i = 0; i < 2; i++) {
                const EdgeWeightingSplitRowsFn fn = i == 0 ? denoise_kernels_c()->edge_weighting_split_rows
                                                           : denoise_kernels_neon()->edge_weighting_split_rows;
                wdn_test::Canvas<int16_t> plane(s.w, s.h, s.stride);
                plane.fill([&](size_t x, size_t y) { return y < hl ? input[y * s.stride + x] : int16_t{0x2b2b}; });
                wdn_test::Canvas<int16_t> lower(s.w, rows, s.w + 3);
                lower.fill([&](size_t x, size_t y) { return input[(hl + y) * s.stride + x]; });
                std::string cuts;
                for (uint32_t first = 0; first <= rows;) {
                    const uint32_t end = first + static_cast<uint32_t>(rng() % 12);
                    fn(plane.data(), lower.data(), static_cast<uint32_t>(lower.stride()), s.w, s.h,
                       static_cast<uint32_t>(plane.stride()), c.flat, c.edge_limit, c.threshold, c.diagonal, c.gain,
                       first, end);
                    cuts += " " + std::to_string(end);
                    first = end;
                }
                SCOPED_TRACE(testing::Message() << (i == 0 ? "scalar " : "vector ") << s.w << "x" << s.h << " stride "
                                                << s.stride << " E=" << c.edge_limit << ", ranges ending at" << cuts);
                ASSERT_TRUE(wdn_test::same_region(plane.data(), plane.stride(), want.data(), s.stride, s.w, hl));
                ASSERT_TRUE(wdn_test::same_region(lower.data(), lower.stride(), want.data() + hl * s.stride, s.stride,
                                                  s.w, rows));
                for (uint32_t y = hl; y < s.h; y++)
                    for (uint32_t x = 0; x < s.w; x++) ASSERT_EQ(plane.row(y)[x], int16_t{0x2b2b}) << x << ", " << y;
                ASSERT_TRUE(plane.border_intact());
                ASSERT_TRUE(lower.border_intact());
            }
        }
}

}  // namespace
