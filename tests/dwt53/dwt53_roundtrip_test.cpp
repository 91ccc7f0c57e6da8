// Reconstruction error of the integer 5/3 pair: a forward level followed by an inverse one comes
// close to the input but not exactly, because every output is rounded and the intermediate is
// 16-bit. The figures below were counted with the per-value filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/support/test_env.h"
#include "transform/dwt53_kernels.h"

namespace {

struct ErrorCounts {
    long total = 0, exact = 0, plus1 = 0, minus1 = 0, two_or_three = 0;
    int worst = 0;
    void add(int e) {
        total++;
        exact += e == 0;
        plus1 += e == 1;
        minus1 += e == -1;
        two_or_three += std::abs(e) == 2 || std::abs(e) == 3;
        worst = std::max(worst, std::abs(e));
    }
    double share(long n) const { return static_cast<double>(n) / static_cast<double>(total); }
};

// Forward then inverse level of a random width x height region of values 0 .. 4080 in a plane of
// stride width + 3; adds every sample's error to `counts`.
void round_trip(const Dwt53Kernels* dsp, Dwt53LevelFn inverse, uint32_t width, uint32_t height,
                std::mt19937_64& g, ErrorCounts* counts) {
    const uint32_t stride = width + 3;
    std::uniform_int_distribution<int> value(0, 4080);
    std::vector<int16_t> plane(static_cast<size_t>(stride) * height);
    for (auto& v : plane) v = static_cast<int16_t>(value(g));
    const std::vector<int16_t> original = plane;
    std::vector<int16_t> scratch(static_cast<size_t>(width) * height);
    std::vector<int16_t> lines(2 * (std::max(width, height) + 4));
    dsp->forward_2d(scratch.data(), plane.data(), height, width, stride, lines.data());
    inverse(scratch.data(), plane.data(), height, width, stride, lines.data());
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            const size_t i = static_cast<size_t>(y) * stride + x;
            counts->add(plane[i] - original[i]);
        }
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = width; x < stride; x++) {
            const size_t i = static_cast<size_t>(y) * stride + x;
            ASSERT_EQ(plane[i], original[i]) << "outside the region at " << x << "," << y;
        }
}

// A large odd-sized region: about 56 in 100 samples come back exactly, nearly all others within
// +-1 with +1 about seven times as common as -1, and 2.5 in 100 are off by 2 or 3 (3 itself about
// 1.6 in 10,000). An error of 4 turns up about once in 20 million samples; none larger was seen
// in 2 * 10^8.
TEST(dwt53, round_trip_error_of_a_2d_level) {
    auto g = wdn_test::rng(101);
    const Dwt53Kernels* dsp = dwt53_kernels_c();
    for (Dwt53LevelFn inverse : {dsp->inverse_2d_2lines, dsp->inverse_2d}) {
        ErrorCounts c;
        round_trip(dsp, inverse, 255, 257, g, &c);
        EXPECT_LE(c.worst, 4);
        EXPECT_GT(c.share(c.exact), 0.52);
        EXPECT_LT(c.share(c.exact), 0.60);
        EXPECT_GT(c.share(c.two_or_three), 0.018);
        EXPECT_LT(c.share(c.two_or_three), 0.033);
        EXPECT_GT(c.plus1, 4 * c.minus1);
    }
}

// Every small size, including the one- and two-sample lines the extension treats apart, comes
// back within the same bound.
TEST(dwt53, round_trip_small_regions) {
    auto g = wdn_test::rng(102);
    const Dwt53Kernels* dsp = dwt53_kernels_c();
    for (uint32_t h = 1; h <= 12; h++)
        for (uint32_t w = 1; w <= 12; w++) {
            ErrorCounts c;
            for (int t = 0; t < 20; t++) round_trip(dsp, dsp->inverse_2d_2lines, w, h, g, &c);
            EXPECT_LE(c.worst, 4) << w << " x " << h;
        }
}

// One line through both filters: about 82 in 100 samples come back exactly, the rest within +-1
// (no larger error in 6.7 million samples).
TEST(dwt53, round_trip_error_of_lines) {
    auto g = wdn_test::rng(103);
    std::uniform_int_distribution<int> value(0, 4080);
    const Dwt53Kernels* dsp = dwt53_kernels_c();
    ErrorCounts c;
    for (uint32_t n = 2; n <= 300; n++) {
        std::vector<int16_t> line(n + 4), coef(n), staged(n + 4), back(n);
        for (uint32_t i = 0; i < n; i++) line[2 + i] = static_cast<int16_t>(value(g));
        const std::vector<int16_t> original(line.begin() + 2, line.end() - 2);
        dsp->forward_line(coef.data(), line.data(), n, 1);
        const uint32_t nl = (n + 1) / 2;
        for (uint32_t k = 0; k < nl; k++) staged[2 + 2 * k] = coef[k];
        for (uint32_t k = 0; k < n / 2; k++) staged[3 + 2 * k] = coef[nl + k];
        dsp->inverse_line(back.data(), staged.data(), n, 2);
        for (uint32_t i = 0; i < n; i++) c.add(back[i] - original[i]);
    }
    EXPECT_LE(c.worst, 1);
    EXPECT_GT(c.share(c.exact), 0.78);
    EXPECT_LT(c.share(c.exact), 0.87);
}

}  // namespace
