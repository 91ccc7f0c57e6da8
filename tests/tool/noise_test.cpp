// Noise estimate and automatic thresholds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/support/test_env.h"
#include "tools/auto_strength_table.h"
#include "tools/noise.h"

using namespace wdn_tool;

namespace {
// A smooth gradient with rounded Gaussian noise.
std::vector<uint8_t> noisy_plane(uint32_t w, uint32_t h, double sigma, uint64_t salt) {
    auto rng = wdn_test::rng(salt);
    std::normal_distribution<double> n(0.0, sigma);
    std::vector<uint8_t> p(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            double v = 60 + 100.0 * x / w + 40.0 * y / h + (sigma > 0 ? n(rng) : 0);
            p[size_t(y) * w + x] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
        }
    return p;
}
} // namespace

// Within a few percent from low noise, where the plain median would move in steps of about 1.5,
// up to heavy noise.
TEST(ToolNoise, EstimateFollowsTheAddedNoise) {
    for (double sigma : {1.0, 1.5, 2.0, 3.0, 5.0, 10.0, 25.0}) {
        std::vector<uint8_t> p = noisy_plane(512, 512, sigma, uint64_t(sigma * 10));
        double est = estimate_noise_sigma(p.data(), 512, 512);
        // Rounding to integers adds 1/12 to the variance of every sample.
        double expected = std::sqrt(sigma * sigma + 1.0 / 12);
        EXPECT_NEAR(est, expected, 0.04 * expected) << "sigma " << sigma;
    }
}

// Photographs have texture in most places and flat ground in a few; the estimate comes from the
// flattest tiles, so fine texture over most of the plane does not pass for noise, and clipped
// areas, where the noise is cut off, are left out.
TEST(ToolNoise, EstimateIgnoresTextureAndClipping) {
    struct Case {
        const char* what;
        double sigma;
        bool clipped; // left half held at 0 (noise clipped away) instead of textured
    };
    const Case cases[] = {{"texture", 2.0, false}, {"texture", 6.0, false}, {"clipped", 3.0, true}};
    for (const Case& c : cases) {
        const uint32_t w = 512, h = 256;
        std::vector<uint8_t> p = noisy_plane(w, h, c.sigma, uint64_t(c.sigma * 7 + c.clipped));
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w / 2; x++) {
                uint8_t& v = p[size_t(y) * w + x];
                // A checkerboard of +-12 puts all its energy into the finest diagonal band.
                v = c.clipped ? 0 : uint8_t(std::clamp(int(v) + (((x ^ y) & 1) ? 12 : -12), 0, 255));
            }
        double expected = std::sqrt(c.sigma * c.sigma + 1.0 / 12);
        // Half the tiles are flat, so the low quantile falls on a higher one of theirs: about 5% high.
        EXPECT_NEAR(estimate_noise_sigma(p.data(), w, h), expected, 0.1 * expected) << c.what << " " << c.sigma;
        if (!c.clipped) {
            EXPECT_GT(median_noise_sigma(p.data(), w, h), 2 * expected) << "the texture is visible";
        }
    }
    // Too few whole tiles: the median estimate stands in.
    std::vector<uint8_t> small = noisy_plane(40, 24, 5.0, 3);
    EXPECT_EQ(estimate_noise_sigma(small.data(), 40, 24), median_noise_sigma(small.data(), 40, 24));
}

TEST(ToolNoise, CleanPlanesAreLeftAlone) {
    std::vector<uint8_t> p = noisy_plane(128, 96, 0, 1);
    PlaneThresholds l = auto_luma_thresholds(p.data(), 128, 96);
    PlaneThresholds c = auto_chroma_thresholds(p.data(), 128, 96);
    EXPECT_TRUE(l.clean);
    EXPECT_TRUE(c.clean);
    std::vector<uint8_t> n = noisy_plane(128, 96, 4, 2);
    EXPECT_FALSE(auto_luma_thresholds(n.data(), 128, 96).clean);
    EXPECT_FALSE(auto_chroma_thresholds(n.data(), 128, 96).clean);
}

// The table's band gains are what white noise shows through the analysis transform.
TEST(ToolNoise, BandGainsMatchWhiteNoise) {
    auto rng = wdn_test::rng(9);
    std::normal_distribution<double> n(0.0, 1.0);
    const uint32_t size = 2048; // the coarsest bands need this many samples for a 2% figure
    std::vector<double> p(size_t(size) * size);
    for (double& v : p) v = n(rng);
    BandEnergy e = band_energy(p, size, size);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(e.hv[k], kGainHv[k], 0.05 * kGainHv[k]) << "level " << k;
        EXPECT_NEAR(e.diagonal[k], kGainDiagonal[k], 0.06 * kGainDiagonal[k]) << "level " << k;
    }
}

// The multiples of the rule follow the calibrated noise levels: the table rows at the levels
// themselves, the mean of two rows halfway between them in log sigma, the end rows outside.
TEST(ToolNoise, MultiplesAreInterpolatedInLogSigma) {
    const int last = kSigmaPoints - 1;
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < kSigmaPoints; i++)
            EXPECT_DOUBLE_EQ(interpolate_in_sigma(kLumaBandA, k, kSigmaGrid[i]), kLumaBandA[i][k]) << i;
        double mid = std::sqrt(kSigmaGrid[0] * kSigmaGrid[1]);
        EXPECT_NEAR(interpolate_in_sigma(kChromaDiagonalA, k, mid), (kChromaDiagonalA[0][k] + kChromaDiagonalA[1][k]) / 2,
                    1e-12);
        EXPECT_EQ(interpolate_in_sigma(kLumaDiagonalA, k, 0.5 * kSigmaGrid[0]), kLumaDiagonalA[0][k]);
        EXPECT_EQ(interpolate_in_sigma(kLumaDiagonalA, k, 4 * kSigmaGrid[last]), kLumaDiagonalA[last][k]);
    }
}

// BayesShrink form: a band with no signal beyond the noise gets the largest threshold, a band
// with strong signal a small one, and more noise raises every threshold; luma and chroma each
// from their own table.
TEST(ToolNoise, ThresholdsFollowSignalAndNoise) {
    BandEnergy noiseOnly{}, strong{};
    const double sigma = 6;
    for (int k = 0; k < 4; k++) {
        noiseOnly.hv[k] = kGainHv[k] * sigma * sigma;
        noiseOnly.diagonal[k] = kGainDiagonal[k] * sigma * sigma;
        strong.hv[k] = noiseOnly.hv[k] + 400;
        strong.diagonal[k] = noiseOnly.diagonal[k] + 400;
    }
    struct Rule {
        const char* name;
        PlaneThresholds (*fn)(double, const BandEnergy&);
        const double (*band)[4];
        const double (*diagonal)[4];
    };
    const Rule rules[] = {{"luma", luma_thresholds_for, kLumaBandA, kLumaDiagonalA},
                          {"chroma", chroma_thresholds_for, kChromaBandA, kChromaDiagonalA}};
    for (const Rule& r : rules) {
        PlaneThresholds flat = r.fn(sigma, noiseOnly), busy = r.fn(sigma, strong);
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(flat.band[k], kMaxNoiseMultiple * std::sqrt(kGainHv[k]) * sigma, 1e-9) << r.name << k;
            double expected = interpolate_in_sigma(r.band, k, sigma) * kGainHv[k] * sigma * sigma / 20.0;
            EXPECT_NEAR(busy.band[k], expected, 1e-9) << r.name << k;
            expected = interpolate_in_sigma(r.diagonal, k, sigma) * kGainDiagonal[k] * sigma * sigma / 20.0;
            EXPECT_NEAR(busy.diagonal[k], expected, 1e-9) << r.name << k;
            EXPECT_LT(busy.band[k], flat.band[k]) << r.name << k;
        }
        PlaneThresholds more = r.fn(2 * sigma, strong);
        for (int k = 0; k < 4; k++) EXPECT_GT(more.diagonal[k], busy.diagonal[k]) << r.name << k;
    }
}

// The factors of shifted passes scale each of the eight thresholds by its own entry: the table
// row at a calibrated noise level, the mean of two rows halfway between two levels in log sigma,
// the end rows outside them; one pass leaves the thresholds alone.
TEST(ToolNoise, PassFactorsScaleEachThresholdInLogSigma) {
    PlaneThresholds base;
    for (int k = 0; k < 4; k++) {
        base.band[k] = 10.0 + k;
        base.diagonal[k] = 5.0 + k;
    }
    const int last = kPassSigmaPoints - 1;
    struct Point {
        double sigma;
        int lo, hi; // the expected factor is the mean of these two rows
    } points[] = {{kPassSigmaGrid[0], 0, 0},
                  {kPassSigmaGrid[last], last, last},
                  {std::sqrt(kPassSigmaGrid[0] * kPassSigmaGrid[1]), 0, 1},
                  {0.25 * kPassSigmaGrid[0], 0, 0},
                  {3 * kPassSigmaGrid[last], last, last}};
    for (uint32_t n : {2u, 4u, 7u})
        for (bool luma : {true, false})
            for (const Point& p : points) {
                const double(*rows)[8] = luma ? kPassScaleLuma[n] : kPassScaleChroma[n];
                PlaneThresholds t = base;
                t.sigma = p.sigma;
                scale_for_passes(t, luma, n);
                for (int k = 0; k < 8; k++) {
                    double f = (rows[p.lo][k] + rows[p.hi][k]) / 2;
                    double got = k < 4 ? t.band[k] : t.diagonal[k - 4];
                    double want = (k < 4 ? base.band[k] : base.diagonal[k - 4]) * f;
                    EXPECT_NEAR(got, want, 1e-9) << n << " passes, " << (luma ? "luma" : "chroma") << ", sigma "
                                                 << p.sigma << ", threshold " << k;
                }
            }
    PlaneThresholds one = base;
    one.sigma = 10;
    scale_for_passes(one, true, 1);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(one.band[k], base.band[k]);
        EXPECT_EQ(one.diagonal[k], base.diagonal[k]);
    }
}
