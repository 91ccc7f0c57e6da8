// Noise estimate and automatic thresholds.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sched.h>
#endif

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

// Noise spread as demosaicing spreads it: white noise through the kernel that interpolates a missing
// green sample ([0 1 0; 1 4 1; 0 1 0] / 8, wrapping at the edges), scaled to the given RMS, on a
// flat grey. The RMS of the rounded plane is returned in rms.
std::vector<uint8_t> demosaiced_noise(uint32_t w, uint32_t h, double sigma, uint64_t salt, double& rms) {
    auto rng = wdn_test::rng(salt);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<double> white(size_t(w) * h), mixed(white.size());
    for (double& v : white) v = n(rng);
    auto at = [&](long x, long y) { return white[size_t((y + h) % h) * w + size_t((x + w) % w)]; };
    double sum2 = 0;
    for (long y = 0; y < long(h); y++)
        for (long x = 0; x < long(w); x++) {
            double v = (4 * at(x, y) + at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 8;
            mixed[size_t(y) * w + size_t(x)] = v;
            sum2 += v * v;
        }
    const double scale = sigma / std::sqrt(sum2 / double(mixed.size()));
    std::vector<uint8_t> p(mixed.size());
    double err2 = 0;
    for (size_t i = 0; i < p.size(); i++) {
        p[i] = uint8_t(std::clamp(std::lround(128 + scale * mixed[i]), 0L, 255L));
        err2 += (p[i] - 128.0) * (p[i] - 128.0);
    }
    rms = std::sqrt(err2 / double(p.size()));
    return p;
}
} // namespace

// Within a few percent from low noise, where the plain median would move in steps of about 1.5,
// up to heavy noise.
TEST(ToolNoise, EstimateFollowsTheAddedNoise) {
    for (double sigma : {1.0, 1.5, 2.0, 3.0, 5.0, 10.0, 25.0}) {
        std::vector<uint8_t> p = noisy_plane(512, 512, sigma, uint64_t(sigma * 10));
        double est = estimate_noise_sigma(p.data(), 512, 512, true);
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
        EXPECT_NEAR(estimate_noise_sigma(p.data(), w, h, true), expected, 0.1 * expected) << c.what << " " << c.sigma;
        if (!c.clipped) {
            EXPECT_GT(median_noise_sigma(p.data(), w, h), 2 * expected) << "the texture is visible";
        }
    }
    // Too few whole tiles: the median estimate stands in.
    std::vector<uint8_t> small = noisy_plane(40, 24, 5.0, 3);
    EXPECT_EQ(estimate_noise_sigma(small.data(), 40, 24, true), median_noise_sigma(small.data(), 40, 24));
}

TEST(ToolNoise, CleanPlanesAreLeftAlone) {
    std::vector<uint8_t> p = noisy_plane(128, 96, 0, 1);
    PlaneThresholds l = auto_luma_thresholds(p.data(), 128, 96, kNoiseSpreadMax);
    PlaneThresholds c = auto_chroma_thresholds(p.data(), 128, 96);
    EXPECT_TRUE(l.clean);
    EXPECT_TRUE(c.clean);
    std::vector<uint8_t> n = noisy_plane(128, 96, 4, 2);
    EXPECT_FALSE(auto_luma_thresholds(n.data(), 128, 96, kNoiseSpreadMax).clean);
    EXPECT_FALSE(auto_chroma_thresholds(n.data(), 128, 96).clean);
}

// A noise level given by the caller runs the same analysis and rule as the estimate does: given
// the estimate itself, the thresholds are the automatic ones; below the floors the plane is left.
TEST(ToolNoise, GivenNoiseLevelRunsTheSameRules) {
    std::vector<uint8_t> p = noisy_plane(200, 136, 4, 5);
    double est = estimate_noise_sigma(p.data(), 200, 136, true);
    PlaneThresholds autoY = auto_luma_thresholds(p.data(), 200, 136, kNoiseSpreadMax);
    PlaneThresholds autoC = auto_chroma_thresholds(p.data(), 200, 136);
    PlaneThresholds y = luma_thresholds_at(p.data(), 200, 136, est, kNoiseSpreadMax);
    PlaneThresholds c = chroma_thresholds_at(p.data(), 200, 136, est);
    ASSERT_FALSE(y.clean);
    ASSERT_FALSE(c.clean);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(y.band[k], autoY.band[k]) << k;
        EXPECT_EQ(y.diagonal[k], autoY.diagonal[k]) << k;
        EXPECT_EQ(c.band[k], autoC.band[k]) << k;
        EXPECT_EQ(c.diagonal[k], autoC.diagonal[k]) << k;
    }
    // A higher level gives stronger thresholds; levels under the floors leave the plane alone.
    EXPECT_GT(luma_thresholds_at(p.data(), 200, 136, 2 * est, kNoiseSpreadMax).band[0], y.band[0]);
    EXPECT_GT(chroma_thresholds_at(p.data(), 200, 136, 2 * est).band[0], c.band[0]);
    EXPECT_TRUE(luma_thresholds_at(p.data(), 200, 136, 0.99 * kLumaCleanSigma, kNoiseSpreadMax).clean);
    EXPECT_TRUE(chroma_thresholds_at(p.data(), 200, 136, 0.99 * kChromaCleanSigma).clean);
}

// White noise has no spread, so the reading is the diagonal band's level as it always was; noise
// spread as demosaicing spreads it leaves the diagonal band only about 60 % of its RMS, and the
// reading recovers the RMS from the spread, for both plane kinds.
TEST(ToolNoise, ReadingFindsTheRmsOfSpreadNoise) {
    for (double sigma : {2.5, 6.0, 14.0}) {
        SCOPED_TRACE(sigma);
        std::vector<uint8_t> white = noisy_plane(512, 512, sigma, uint64_t(sigma * 3));
        EXPECT_EQ(read_noise(white.data(), 512, 512, true).spread, 1.0);
        EXPECT_EQ(read_noise(white.data(), 512, 512, false).spread, 1.0);
        double rms = 0;
        std::vector<uint8_t> p = demosaiced_noise(512, 512, sigma, uint64_t(sigma * 5), rms);
        for (bool luma : {true, false}) {
            NoiseReading r = read_noise(p.data(), 512, 512, luma);
            EXPECT_GT(r.spread, 1.3) << luma;
            EXPECT_NEAR(r.sigma, rms, 0.2 * rms) << luma;
            EXPECT_EQ(r.sigma, estimate_noise_sigma(p.data(), 512, 512, luma)) << luma;
        }
    }
}

// The rules run at a level raised with the spread, from the estimate or from a given RMS, so that
// spread noise whose diagonal band alone reads below the luma floor is denoised.
TEST(ToolNoise, SpreadNoiseRaisesTheRuleLevel) {
    double rms = 0;
    std::vector<uint8_t> p = demosaiced_noise(256, 256, 2.5, 9, rms);
    NoiseReading luma = read_noise(p.data(), 256, 256, true), chroma = read_noise(p.data(), 256, 256, false);
    ASSERT_GT(luma.spread, 1.3);
    ASSERT_LT(luma.sigma / std::pow(luma.spread, kNoiseSpreadLuma), kLumaCleanSigma) << "the diagonal level";
    struct Case { const char* what; PlaneThresholds t; double rms; NoiseReading reading; bool luma; } cases[] = {
        {"luma", auto_luma_thresholds(p.data(), 256, 256, kNoiseSpreadMax), luma.sigma, luma, true},
        {"chroma", auto_chroma_thresholds(p.data(), 256, 256), chroma.sigma, chroma, false},
        {"luma given", luma_thresholds_at(p.data(), 256, 256, 3.0, kNoiseSpreadMax), 3.0, luma, true},
        {"chroma given", chroma_thresholds_at(p.data(), 256, 256, 3.0), 3.0, chroma, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.t.clean);
        EXPECT_EQ(c.t.rms, c.rms);
        EXPECT_EQ(c.t.sigma, rule_level(c.rms, c.reading.spread, c.luma));
        EXPECT_GT(c.t.sigma, 1.1 * c.rms);
    }
    // Given the estimate itself, the thresholds are the automatic ones.
    PlaneThresholds given = luma_thresholds_at(p.data(), 256, 256, luma.sigma, kNoiseSpreadMax);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(given.band[k], cases[0].t.band[k]) << k;
        EXPECT_EQ(given.diagonal[k], cases[0].t.diagonal[k]) << k;
    }
    EXPECT_EQ(rule_level(5.0, 1.0, true), 5.0);
    // With white chroma (spread 1, as white noise or a grey picture leaves it) the luma spread is
    // held at 1: the diagonal level alone, under the floor.
    EXPECT_EQ(luma_spread_limit(1.0, 1.0), 1.0);
    PlaneThresholds held = auto_luma_thresholds(p.data(), 256, 256, luma_spread_limit(1.0, 1.0));
    EXPECT_EQ(held.spread, 1.0);
    EXPECT_TRUE(held.clean);
    EXPECT_LT(held.rms, luma.sigma);
    // Chroma spread as a camera's leaves luma its own.
    EXPECT_EQ(auto_luma_thresholds(p.data(), 256, 256, luma_spread_limit(chroma.spread, chroma.spread)).spread,
              luma.spread);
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
        EXPECT_NEAR(interpolate_in_sigma(kChromaDiagonalC, k, mid), (kChromaDiagonalC[0][k] + kChromaDiagonalC[1][k]) / 2,
                    1e-12);
        EXPECT_EQ(interpolate_in_sigma(kLumaDiagonalA, k, 0.5 * kSigmaGrid[0]), kLumaDiagonalA[0][k]);
        EXPECT_EQ(interpolate_in_sigma(kLumaDiagonalA, k, 4 * kSigmaGrid[last]), kLumaDiagonalA[last][k]);
    }
}

// The one-pass minimum over the histogram is the minimum of Stein's risk estimate written out
// over every coefficient, n v - 2 v #{|x| <= t} + sum min(x^2, t^2), for every candidate t on
// the histogram's steps (t = 0 is the band left as it is, risk n v), then capped at the universal
// threshold: a sparse band (few large coefficients among small ones), a dense one (a threshold
// at zero wins), one with ties on the steps and a single coefficient.
TEST(ToolNoise, RiskThresholdIsTheMinimumOfTheRiskEstimate) {
    auto rng = wdn_test::rng(21);
    struct Case {
        const char* what;
        std::vector<uint64_t> hist;
        double variance;
    };
    std::vector<Case> cases;
    auto from = [&](const std::vector<double>& mags) {
        std::vector<uint64_t> h;
        for (double m : mags) {
            size_t j = size_t(std::lround(m * kSureSteps));
            if (j >= h.size()) h.resize(j + 1, 0);
            h[j]++;
        }
        return h;
    };
    std::normal_distribution<double> noise(0.0, 3.0);
    std::vector<double> sparse, dense;
    for (int i = 0; i < 3000; i++) sparse.push_back(std::fabs(noise(rng)) + (i % 50 == 0 ? 40.0 : 0.0));
    for (int i = 0; i < 3000; i++) dense.push_back(std::fabs(noise(rng) + 30.0 * (i % 2 ? 1 : -1)));
    cases.push_back({"sparse", from(sparse), 9.0});
    cases.push_back({"dense", from(dense), 9.0});
    cases.push_back({"ties", {5, 0, 7, 7, 0, 1, 0, 0, 12, 3}, 0.3});
    cases.push_back({"one coefficient", {0, 0, 0, 1}, 0.5});
    for (const Case& c : cases) {
        std::vector<double> x;
        for (size_t j = 0; j < c.hist.size(); j++)
            for (uint64_t i = 0; i < c.hist[j]; i++) x.push_back(double(j) / kSureSteps);
        const double n = double(x.size());
        double best = n * c.variance, bestT = 0;
        for (size_t j = 1; j < c.hist.size(); j++) {
            double t = double(j) / kSureSteps, risk = n * c.variance;
            for (double v : x) risk += (std::fabs(v) <= t ? -2 * c.variance : 0.0) + std::min(v * v, t * t);
            if (risk < best - 1e-9 * n * c.variance) {
                best = risk;
                bestT = t;
            }
        }
        double expected = std::min(bestT, std::sqrt(2 * c.variance * std::log(n)));
        EXPECT_DOUBLE_EQ(sure_threshold(c.hist, c.variance), expected) << c.what;
    }
    EXPECT_EQ(sure_threshold({}, 1.0), 0.0);
    EXPECT_EQ(sure_threshold({0, 4}, 0.0), 0.0);
}

// The histograms hold every coefficient of the scaled transform (the bands' sizes, odd ones
// too) at the scale of band_energy: their mean squares agree up to the rounding to steps.
TEST(ToolNoise, HistogramsCountTheBandsAtTheirScale) {
    auto rng = wdn_test::rng(17);
    std::uniform_int_distribution<int> u(0, 255);
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{256, 192}, {203, 137}, {1001, 777}}) {
        std::vector<uint8_t> p(size_t(w) * h);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                p[size_t(y) * w + x] = uint8_t(std::clamp(int(128 + 80 * std::sin(x / 11.0) * std::cos(y / 7.0)) +
                                                              u(rng) / 8 - 16, 0, 255));
        BandHistograms hist = band_histograms(p.data(), w, h);
        BandEnergy e = band_energy(p.data(), w, h);
        long lw = w, lh = h;
        for (int k = 0; k < 4; k++) {
            long wl = (lw + 1) / 2, hl = (lh + 1) / 2;
            struct Band {
                const std::vector<uint64_t>& hist;
                double energy;
                long count;
            } bands[] = {{hist.hv[k], e.hv[k], (lw / 2) * hl + wl * (lh / 2)}, {hist.diagonal[k], e.diagonal[k], (lw / 2) * (lh / 2)}};
            if (k == 0) bands[0].count = 2 * (lw / 2) * (lh / 2), bands[1].count = (lw / 2) * (lh / 2);
            for (const Band& b : bands) {
                double n = 0, sum = 0;
                for (size_t j = 0; j < b.hist.size(); j++) {
                    n += double(b.hist[j]);
                    sum += double(b.hist[j]) * double(j) * double(j) / (kSureSteps * kSureSteps);
                }
                EXPECT_EQ(n, double(b.count)) << w << "x" << h << " level " << k;
                // Rounding to steps moves each square by at most |x| / kSureSteps + 1 / (4 kSureSteps^2).
                double rms = std::sqrt(b.energy);
                EXPECT_NEAR(sum / n, b.energy, rms / kSureSteps + 0.1) << w << "x" << h << " level " << k;
            }
            lw = wl;
            lh = hl;
        }
    }
}

// The whole-number analysis of an 8-bit plane is the scaled transform itself: its energies agree
// with the floating-point analysis of the same samples, for odd sizes, planes too small for some
// levels and planes cut into several strips (every coefficient counted once, none twice). Its Haar
// level counts whole 2x2 blocks only; the floating-point one also the pairs of an odd last row or
// column in the horizontal and vertical bands, so that band is compared on even sizes.
TEST(ToolNoise, ExactEnergiesMatchTheFloatingPointAnalysis) {
    auto rng = wdn_test::rng(23);
    std::uniform_int_distribution<int> u(0, 255);
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {5, 3}, {2, 9}, {203, 137}, {1001, 777}, {1000, 778},
                        {66, 1300}}) {
        std::vector<uint8_t> p(size_t(w) * h);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++)
                p[size_t(y) * w + x] =
                    uint8_t(std::clamp(int(120 + 90 * std::sin(x / 13.0 + y / 29.0)) + u(rng) / 6 - 20, 0, 255));
        BandEnergy exact = band_energy(p.data(), w, h);
        BandEnergy real = band_energy(std::vector<double>(p.begin(), p.end()), w, h);
        for (int k = 0; k < 4; k++) {
            if (k > 0 || (w % 2 == 0 && h % 2 == 0)) {
                EXPECT_NEAR(exact.hv[k], real.hv[k], 1e-9 * (1 + real.hv[k])) << w << "x" << h << " level " << k;
            }
            EXPECT_NEAR(exact.diagonal[k], real.diagonal[k], 1e-9 * (1 + real.diagonal[k])) << w << "x" << h << " level " << k;
        }
    }
}

#ifdef __linux__
// The plane is cut into strips, one per usable core: the estimate, the energies, the histograms and
// the thresholds are the same, to the last bit, when the process may run on one core only.
TEST(ToolNoise, MeasurementsDoNotDependOnTheCores) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one usable core: the plane is never cut";
    const uint32_t w = 1001, h = 1555;
    double rms = 0;
    std::vector<uint8_t> p = demosaiced_noise(w, h, 6.0, 41, rms); // a spread above 1 on every core count
    for (uint32_t y = 0; y < h; y += 7) p[size_t(y) * w + y % w] = 255; // some clipped tiles
    struct Result {
        NoiseReading reading;
        BandEnergy energy;
        BandHistograms hist;
        PlaneThresholds luma, chroma;
    };
    auto measure = [&] {
        return Result{read_noise(p.data(), w, h, true), band_energy(p.data(), w, h), band_histograms(p.data(), w, h),
                      auto_luma_thresholds(p.data(), w, h, kNoiseSpreadMax), auto_chroma_thresholds(p.data(), w, h)};
    };
    Result many = measure();
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    Result single = measure();
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(many.reading.sigma, single.reading.sigma);
    EXPECT_EQ(many.reading.spread, single.reading.spread);
    EXPECT_GT(many.reading.spread, 1.0);
    EXPECT_FALSE(many.luma.clean);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(many.energy.hv[k], single.energy.hv[k]) << k;
        EXPECT_EQ(many.energy.diagonal[k], single.energy.diagonal[k]) << k;
        EXPECT_EQ(many.hist.hv[k], single.hist.hv[k]) << k;
        EXPECT_EQ(many.hist.diagonal[k], single.hist.diagonal[k]) << k;
        EXPECT_EQ(many.luma.band[k], single.luma.band[k]) << k;
        EXPECT_EQ(many.luma.diagonal[k], single.luma.diagonal[k]) << k;
        EXPECT_EQ(many.chroma.band[k], single.chroma.band[k]) << k;
        EXPECT_EQ(many.chroma.diagonal[k], single.chroma.diagonal[k]) << k;
    }
}
#endif

// Luma, BayesShrink form: a band with no signal beyond the noise gets the largest threshold, a
// band with strong signal a small one, and more noise raises every threshold.
TEST(ToolNoise, LumaThresholdsFollowSignalAndNoise) {
    BandEnergy noiseOnly{}, strong{};
    const double sigma = 6;
    for (int k = 0; k < 4; k++) {
        noiseOnly.hv[k] = kGainHv[k] * sigma * sigma;
        noiseOnly.diagonal[k] = kGainDiagonal[k] * sigma * sigma;
        strong.hv[k] = noiseOnly.hv[k] + 400;
        strong.diagonal[k] = noiseOnly.diagonal[k] + 400;
    }
    PlaneThresholds flat = luma_thresholds_for(sigma, noiseOnly), busy = luma_thresholds_for(sigma, strong);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(flat.band[k], kMaxNoiseMultiple * std::sqrt(kGainHv[k]) * sigma, 1e-9) << k;
        double expected = interpolate_in_sigma(kLumaBandA, k, sigma) * kGainHv[k] * sigma * sigma / 20.0;
        EXPECT_NEAR(busy.band[k], expected, 1e-9) << k;
        expected = interpolate_in_sigma(kLumaDiagonalA, k, sigma) * kGainDiagonal[k] * sigma * sigma / 20.0;
        EXPECT_NEAR(busy.diagonal[k], expected, 1e-9) << k;
        EXPECT_LT(busy.band[k], flat.band[k]) << k;
    }
    PlaneThresholds more = luma_thresholds_for(2 * sigma, strong);
    for (int k = 0; k < 4; k++) EXPECT_GT(more.diagonal[k], busy.diagonal[k]) << k;
}

// Chroma: each threshold is c(sigma) times the band's risk-minimising threshold, at most
// kMaxNoiseMultiple * sqrt(g) * sigma. On a plane of noise alone the risk estimate puts the
// finest bands' thresholds above twice their noise level; strong detail over the same noise
// brings them far below that.
TEST(ToolNoise, ChromaThresholdsFollowTheBandsRisk) {
    const double sigma = 6;
    SureThresholds sure;
    for (int k = 0; k < 4; k++) {
        sure.hv[k] = 2.0 + k;
        sure.diagonal[k] = k == 2 ? 1e4 : 3.0 + k; // one beyond the largest threshold
    }
    PlaneThresholds t = chroma_thresholds_for(sigma, sure);
    EXPECT_FALSE(t.clean);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(t.band[k], interpolate_in_sigma(kChromaBandC, k, sigma) * sure.hv[k], 1e-9) << k;
        double d = k == 2 ? kMaxNoiseMultiple * std::sqrt(kGainDiagonal[k]) * sigma
                          : interpolate_in_sigma(kChromaDiagonalC, k, sigma) * sure.diagonal[k];
        EXPECT_NEAR(t.diagonal[k], d, 1e-9) << k;
    }
    const uint32_t w = 512, h = 512;
    std::vector<uint8_t> flat = noisy_plane(w, h, sigma, 31), busy = flat;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint8_t& v = busy[size_t(y) * w + x];
            v = uint8_t(std::clamp(int(v) + int(std::lround(50 * std::sin(x * 1.7) * std::sin(y * 2.3))), 0, 255));
        }
    SureThresholds a = sure_thresholds(band_histograms(flat.data(), w, h), sigma);
    SureThresholds b = sure_thresholds(band_histograms(busy.data(), w, h), sigma);
    for (int k = 0; k < 2; k++) {
        // The risk minimum lands on whole histogram bins, so noise alone may sit a bin under 2 sigma.
        EXPECT_GT(a.diagonal[k], 1.9 * std::sqrt(kGainDiagonal[k]) * sigma) << "noise alone, level " << k;
        EXPECT_LT(b.diagonal[k], 0.5 * a.diagonal[k]) << "strong detail, level " << k;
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

// A plane whose spread reads as white noise takes the white-noise factors, one at or above
// kPassSpreadCamera the camera-noise ones, and one between them the blend in proportion, so that a
// frame near the boundary moves by little. At the best quality's count and the first level of the
// grid the two rows differ, or the cases would not tell the tables apart.
TEST(ToolNoise, PassFactorsBlendTowardsTheCameraRowsWithTheSpread) {
    constexpr uint32_t n = 4;
    PlaneThresholds base;
    for (int k = 0; k < 4; k++) {
        base.band[k] = 10.0 + k;
        base.diagonal[k] = 5.0 + k;
    }
    base.sigma = 0.9 * kPassSigmaGrid[0];
    const double mid = (kPassSpreadWhite + kPassSpreadCamera) / 2;
    const struct {
        double spread, weight;
    } cases[] = {{1.0, 0},   {kPassSpreadWhite, 0}, {mid, 0.5},
                 {kPassSpreadWhite + 0.25 * (kPassSpreadCamera - kPassSpreadWhite), 0.25},
                 {kPassSpreadCamera, 1}, {kNoiseSpreadMax, 1}};
    for (bool luma : {true, false}) {
        const double* white = (luma ? kPassScaleLuma : kPassScaleChroma)[n][0];
        const double* camera = (luma ? kPassScaleLumaCamera : kPassScaleChromaCamera)[n][0];
        bool differ = false;
        for (int k = 0; k < 8; k++) differ |= std::fabs(white[k] - camera[k]) > 1e-3;
        ASSERT_TRUE(differ) << (luma ? "luma" : "chroma");
        for (const auto& c : cases) {
            EXPECT_NEAR(camera_pass_weight(c.spread), c.weight, 1e-12) << c.spread;
            PlaneThresholds t = base;
            t.spread = c.spread;
            scale_for_passes(t, luma, n);
            for (int k = 0; k < 8; k++) {
                double f = white[k] + c.weight * (camera[k] - white[k]);
                double got = k < 4 ? t.band[k] : t.diagonal[k - 4];
                double want = (k < 4 ? base.band[k] : base.diagonal[k - 4]) * f;
                EXPECT_NEAR(got, want, 1e-9) << (luma ? "luma" : "chroma") << ", spread " << c.spread
                                             << ", threshold " << k;
            }
        }
    }
}
