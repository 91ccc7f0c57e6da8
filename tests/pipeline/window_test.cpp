// Which frame rows the pipeline writes, from which working-image rows, and that segments agree
// with the whole working image.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/cpu_select.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

namespace {

using namespace wdn_test;

// Geometries the pipeline accepts, the odd ones included where the full-resolution pipeline
// takes them (odd W0; odd H0 for a first segment with overlap).
const Shape kWindows[] = {
    {40, 36, 20, 0, 1}, {40, 36, 20, 1, 1}, {40, 44, 20, 2, 1}, {40, 36, 36, 0, 1},
    {37, 36, 20, 0, 1}, {37, 36, 16, 1, 1}, {37, 44, 28, 2, 1}, {40, 37, 20, 0, 1},
    {40, 36, 20, 0, 0}, {40, 36, 20, 1, 0}, {40, 44, 20, 2, 0}, {40, 36, 36, 0, 0},
    {34, 52, 28, 2, 2}, {40, 36, 20, 7, 0}, {40, 36, 20, 7, 1},
};

// Row y of the working image holds 20 + 3y: a steep vertical ramp of constant rows. The
// transforms give linear rows back, and the coarsest band's neighbours differ by more than the
// epsilon filter's limit (or not at all), so with all thresholds 0 the output is the input.
Image ramp(uint32_t w, uint32_t h) {
    Image img(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) img[y * w + x] = static_cast<uint8_t>(20 + 3 * y);
    return img;
}

TEST(pipeline, writes_the_own_rows_from_their_working_rows) {
    const DenoiseParams zero = uniform_params(0, 0);
    for (const Shape& s : kWindows) {
        const Image work = ramp(s.w, s.h);
        const PipelineRun run = run_pipeline(s, work, zero);
        SCOPED_TRACE(describe(s));
        ASSERT_EQ(run.result, 1);
        EXPECT_TRUE(run.canaries_intact);
        EXPECT_TRUE(run.input_intact);
        const Image expected = rows_of(work, s.w, top_rows(s), s.r);
        // One row too high or low would be 3 off, one coefficient row 6 off.
        for (size_t i = 0; i < expected.size(); i++)
            ASSERT_LE(std::abs(run.own[i] - expected[i]), 1) << "row " << i / s.w << " column " << i % s.w;
    }
}

TEST(pipeline, segment_rows_equal_the_rows_of_the_whole_working_image) {
    // A segment's own rows come from the same transform of its working image as when the whole
    // working image is written back; only the window differs.
    auto gen = rng(11);
    DenoiseParams p{};
    const uint32_t band[4] = {24, 20, 16, 12};
    const uint32_t diagonal[4] = {20, 16, 12, 10};
    p = level_params(band, diagonal);
    for (const Shape& s : kWindows) {
        if (s.h & 1) continue; // the whole image as one segment needs an even row count
        const Image work = noise_image(s.w, s.h, 14, gen);
        const PipelineRun seg = run_pipeline(s, work, p);
        const PipelineRun whole = run_pipeline({s.w, s.h, s.h, 0, s.complexity, s.type}, work, p);
        SCOPED_TRACE(describe(s));
        ASSERT_EQ(seg.result, 1);
        ASSERT_EQ(whole.result, 1);
        EXPECT_EQ(seg.own, rows_of(whole.own, s.w, top_rows(s), s.r));
    }
}

TEST(pipeline, scalar_and_vector_tables_give_the_same_bytes) {
    auto gen = rng(12);
    const DenoiseParams p = [] {
        const uint32_t band[4] = {24, 20, 16, 12};
        const uint32_t diagonal[4] = {20, 16, 12, 10};
        return level_params(band, diagonal);
    }();
    const int was_vector = wdn_cpu_use_vector();
    for (const Shape& base : kWindows)
        for (uint32_t type : {0u, 1u}) {
            Shape s = base;
            s.type = type;
            const Image work = random_image(s.w, s.h, gen);
            wdn_cpu_force_scalar(1);
            const PipelineRun scalar = run_pipeline(s, work, p);
            wdn_cpu_force_scalar(0);
            const PipelineRun vector = run_pipeline(s, work, p);
            ASSERT_EQ(scalar.result, 1) << describe(s);
            for (size_t i = 0; i < scalar.own.size(); i++)
                ASSERT_EQ(scalar.own[i], vector.own[i])
                    << describe(s) << ": first difference at row " << i / s.w << " column " << i % s.w;
        }
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

TEST(pipeline, type_outside_range_uses_luma_set_with_chroma_factors) {
    auto gen = rng(13);
    const Image work = noise_image(40, 36, 12, gen);
    DenoiseParams p = uniform_params(0, 0);
    const uint32_t band[4] = {24, 20, 16, 12};
    const uint32_t diagonal[4] = {20, 16, 12, 10};
    const DenoiseParams tuned = level_params(band, diagonal);
    p.luma = tuned.luma; // the chroma sets stay 0
    DenoiseParams as_cr = uniform_params(0, 0);
    as_cr.cr = tuned.luma;
    for (uint32_t complexity : {1u, 0u}) {
        const Image other = run_pipeline({40, 36, 36, 0, complexity, 5}, work, p).own;
        EXPECT_EQ(other, run_pipeline({40, 36, 36, 0, complexity, 1}, work, as_cr).own) << complexity;
        EXPECT_NE(other, run_pipeline({40, 36, 36, 0, complexity, 0}, work, p).own) << complexity;
    }
}

TEST(pipeline, thresholds_above_the_limit_act_as_the_limit) {
    auto gen = rng(14);
    const Image work = random_image(40, 36, gen);
    for (uint32_t complexity : {1u, 0u})
        for (uint32_t type : {0u, 2u}) {
            const Shape s{40, 36, 36, 0, complexity, type};
            const PipelineRun at_limit = run_pipeline(s, work, uniform_params(WDN_MAX_THRESHOLD_Q20, WDN_MAX_THRESHOLD_Q20));
            const PipelineRun above = run_pipeline(s, work, uniform_params(0xFFFFFFFFu, WDN_MAX_THRESHOLD_Q20 + 1));
            EXPECT_EQ(above.own, at_limit.own) << describe(s);
        }
}

}  // namespace
