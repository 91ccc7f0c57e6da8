// The --add-noise generator: reproducible per seed, and its samples standard normal in the
// moments and in the tails, where a wrong ziggurat table or tail shows first.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/compare.h"
#include "tools/gaussian.h"

using namespace wdn_tool;

TEST(ToolGaussian, OneSeedOneSequence) {
    GaussianSource a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 1000; i++) {
        double x = a.next();
        EXPECT_EQ(x, b.next());
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);
}

TEST(ToolGaussian, SamplesAreStandardNormal) {
    GaussianSource g(1);
    const int n = 4000000;
    double sum = 0, sq = 0, fourth = 0;
    // Shares beyond 1, 2, 3 and 3.442 (the ziggurat's base layer: the tail is sampled apart) and
    // their expected values, 2 * (1 - Phi(x)).
    const double edges[4] = {1.0, 2.0, 3.0, 3.442619855899};
    const double expected[4] = {0.3173105, 0.0455003, 0.0026998, 0.0005761};
    int beyond[4] = {};
    for (int i = 0; i < n; i++) {
        double x = g.next();
        sum += x;
        sq += x * x;
        fourth += x * x * x * x;
        for (int k = 0; k < 4; k++) beyond[k] += std::fabs(x) > edges[k];
    }
    EXPECT_NEAR(sum / n, 0.0, 0.003);
    EXPECT_NEAR(sq / n, 1.0, 0.004);
    EXPECT_NEAR(fourth / n, 3.0, 0.03);
    for (int k = 0; k < 4; k++) {
        double share = double(beyond[k]) / n, sd = std::sqrt(expected[k] * (1 - expected[k]) / n);
        EXPECT_NEAR(share, expected[k], 5 * sd) << "beyond " << edges[k];
    }
}

TEST(ToolGaussian, NoiseIsRoundedAndClamped) {
    std::vector<uint8_t> plane(200000, 128), edge(200000, 2);
    GaussianSource g(3);
    add_gaussian_noise(plane, 10.0, g);
    add_gaussian_noise(edge, 10.0, g);
    double sum = 0, sq = 0;
    for (uint8_t v : plane) {
        sum += v - 128.0;
        sq += (v - 128.0) * (v - 128.0);
    }
    EXPECT_NEAR(sum / plane.size(), 0.0, 0.1);
    EXPECT_NEAR(std::sqrt(sq / plane.size()), std::sqrt(100.0 + 1.0 / 12), 0.1); // rounding adds 1/12
    size_t zeros = 0;
    for (uint8_t v : edge) zeros += v == 0;
    EXPECT_GT(zeros, edge.size() / 3); // 2 + 10 x rounds to 0 or below for x < -0.15: 44 %
}
