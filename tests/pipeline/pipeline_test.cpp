// wavelet_denoising_component_arm on small segments: pipeline choice, messages, denoising
// behaviour, the window of own rows, refusals and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdlib>
#include <string>

#include "common/cpu_select.h"
#include "tests/pipeline/alloc_fault.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

namespace {

using namespace wdn_test;

const char kZeroEdgeLimit[] = "wavelet_denoising_segment: zero edgeLimit\n";

// Moderate shrinkage for noise of a deviation around 10 (coefficient units per level).
DenoiseParams denoise_params() {
    const uint32_t band[4] = {24, 20, 16, 12};
    const uint32_t diagonal[4] = {20, 16, 12, 10};
    return level_params(band, diagonal);
}

int max_abs_diff(const Image& a, const Image& b) {
    int m = 0;
    for (size_t i = 0; i < a.size(); i++) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

TEST(pipeline, zero_edge_limit_logged_once_per_level) {
    auto gen = rng(1);
    const Image work = noise_image(40, 36, 10, gen);
    for (uint32_t complexity : {1u, 0u}) {
        for (unsigned mask = 0; mask < 16; mask++) {
            // A stored band threshold of 1000 gives edgeLimit 0 at that level.
            DenoiseParams p = denoise_params();
            for (int k = 0; k < 4; k++)
                if (mask & (1u << k)) p.luma.bandThresholdQ20[k] = 1000;
            LogCapture log;
            const PipelineRun run = run_pipeline({40, 36, 36, 0, complexity}, work, p);
            SCOPED_TRACE(testing::Message() << "complexity " << complexity << " mask " << mask);
            EXPECT_EQ(run.result, 1);
            EXPECT_EQ(log.count(kZeroEdgeLimit), __builtin_popcount(mask));
            for (const LogLine& l : log.lines()) {
                EXPECT_EQ(l.prio, 6);
                EXPECT_EQ(l.tag, "orvix-DENOISE");
            }
            // One timing line per call, after the level messages.
            const std::vector<LogLine> lines = log.lines();
            ASSERT_FALSE(lines.empty());
            const std::string& last = lines.back().text;
            EXPECT_EQ(last.rfind("\nARM Proc:", 0), 0u) << last;
            const std::string tail = ", Seg W:40, Seg H:36\n";
            ASSERT_GE(last.size(), tail.size());
            EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
            EXPECT_EQ(log.count_containing("ARM Proc:"), 1);
        }
    }
}

TEST(pipeline, zero_edge_limit_leaves_the_level_unshrunk) {
    auto gen = rng(2);
    const Image work = noise_image(48, 40, 12, gen);
    const DenoiseParams normal = denoise_params();
    // Level 0 does not exist in the half-resolution pipeline: its controls change nothing there.
    DenoiseParams level0_off = normal;
    level0_off.luma.bandThresholdQ20[0] = 0;
    EXPECT_EQ(run_pipeline({48, 40, 40, 0, 0}, work, level0_off).own, run_pipeline({48, 40, 40, 0, 0}, work, normal).own);
    // In the full-resolution pipeline the unshrunk finest level keeps more of the noise.
    const PipelineRun shrunk = run_pipeline({48, 40, 40, 0, 1}, work, normal);
    const PipelineRun unshrunk = run_pipeline({48, 40, 40, 0, 1}, work, level0_off);
    EXPECT_GT(variance(unshrunk.own), 1.5 * variance(shrunk.own));
}

TEST(pipeline, complexity_other_than_one_is_half_resolution) {
    auto gen = rng(3);
    const Image work = noise_image(40, 36, 12, gen);
    const DenoiseParams p = denoise_params();
    const Image half = run_pipeline({40, 36, 36, 0, 0}, work, p).own;
    for (uint32_t c : {2u, 3u, 0xFFFFFFFFu}) EXPECT_EQ(run_pipeline({40, 36, 36, 0, c}, work, p).own, half) << c;
    EXPECT_NE(run_pipeline({40, 36, 36, 0, 1}, work, p).own, half);
    // Only the 2x2 block means change: the four pixels of a block move together (no pixel of
    // this image is near 0 or 255, so nothing clamps).
    for (uint32_t y = 0; y < 36; y += 2)
        for (uint32_t x = 0; x < 40; x += 2) {
            const size_t i = y * 40 + x;
            const int d = half[i] - work[i];
            ASSERT_EQ(half[i + 1] - work[i + 1], d) << x << "," << y;
            ASSERT_EQ(half[i + 40] - work[i + 40], d) << x << "," << y;
            ASSERT_EQ(half[i + 41] - work[i + 41], d) << x << "," << y;
        }
}

TEST(pipeline, flat_image_stays_flat) {
    const DenoiseParams p = denoise_params();
    for (uint8_t v : {0, 77, 255})
        for (uint32_t complexity : {1u, 0u})
            for (uint32_t type : {0u, 1u}) {
                const Shape s{36, 40, 40, 0, complexity, type};
                const PipelineRun run = run_pipeline(s, flat_image(36, 40, v), p);
                EXPECT_EQ(run.result, 1);
                EXPECT_EQ(run.own, flat_image(36, 40, v)) << describe(s) << " value " << int(v);
            }
}

// Means of the 2x2 blocks of an even-sized image.
Image block_means(const Image& img, uint32_t w, uint32_t h) {
    Image means;
    for (uint32_t y = 0; y < h; y += 2)
        for (uint32_t x = 0; x < w; x += 2) {
            const size_t i = size_t(y) * w + x;
            means.push_back(static_cast<uint8_t>((img[i] + img[i + 1] + img[i + w] + img[i + w + 1] + 2) >> 2));
        }
    return means;
}

TEST(pipeline, noise_loses_most_of_its_variance) {
    auto gen = rng(4);
    const Image work = noise_image(64, 64, 10, gen);
    for (uint32_t complexity : {1u, 0u})
        for (uint32_t type : {0u, 2u}) {
            const Shape s{64, 64, 64, 0, complexity, type};
            const PipelineRun run = run_pipeline(s, work, denoise_params());
            // The half-resolution pipeline denoises the block means and keeps every pixel's
            // deviation from its block mean, so only the means lose their noise there.
            const double before = complexity == 1 ? variance(work) : variance(block_means(work, 64, 64));
            const double after = complexity == 1 ? variance(run.own) : variance(block_means(run.own, 64, 64));
            EXPECT_LT(after, 0.3 * before) << describe(s) << ": variance " << before << " -> " << after;
        }
}

TEST(pipeline, sharp_edge_is_kept) {
    // A vertical step between columns 36 and 37 and a horizontal one between rows 21 and 22.
    Image work(64 * 48);
    for (uint32_t y = 0; y < 48; y++)
        for (uint32_t x = 0; x < 64; x++) work[y * 64 + x] = static_cast<uint8_t>((x > 36) ^ (y > 21) ? 200 : 40);
    for (uint32_t complexity : {1u, 0u})
        for (uint32_t type : {0u, 1u}) {
            const Shape s{64, 48, 48, 0, complexity, type};
            const PipelineRun run = run_pipeline(s, work, denoise_params());
            // A blurred step would be off by tens next to the edges.
            EXPECT_LE(max_abs_diff(run.own, work), 10) << describe(s);
        }
}

TEST(pipeline, zero_thresholds_reconstruct_the_input) {
    // Without shrinkage only the transforms' rounding stands between input and output, once the
    // epsilon filter is kept out: on a plane tilted by 2 per row and per column the coarsest
    // band's neighbours differ by more than its limit. The noise on it exercises every level.
    auto gen = rng(5);
    std::normal_distribution<double> noise(0.0, 20.0);
    Image work(48 * 40);
    for (uint32_t y = 0; y < 40; y++)
        for (uint32_t x = 0; x < 48; x++)
            work[y * 48 + x] = static_cast<uint8_t>(std::clamp(std::lround(20 + 2.0 * (x + y) + noise(gen)), 0L, 255L));
    const DenoiseParams zero = uniform_params(0, 0);
    for (uint32_t complexity : {1u, 0u}) {
        const PipelineRun run = run_pipeline({48, 40, 40, 0, complexity}, work, zero);
        int exact = 0, close = 0;
        for (size_t i = 0; i < work.size(); i++) {
            exact += run.own[i] == work[i];
            close += std::abs(run.own[i] - work[i]) <= 1;
        }
        SCOPED_TRACE(testing::Message() << "complexity " << complexity);
        EXPECT_LE(max_abs_diff(run.own, work), 4);
        EXPECT_GE(close, static_cast<int>(work.size()) * 9 / 10);
        EXPECT_GE(exact, static_cast<int>(work.size()) * 2 / 5);
    }
}

}  // namespace
