// The half-resolution pipeline on odd widths and heights: its odd last column and row are taken
// as if the image went on with a copy of them, so the result is the even image's result cropped,
// and the last column or row is denoised like every other one.
#include <gtest/gtest.h>

#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/test_env.h"

namespace {

using namespace wdn_test;

// The image with its last column and/or row repeated once.
Image extended(const Image& img, uint32_t w, uint32_t h, bool col, bool row) {
    const uint32_t we = w + col, he = h + row;
    Image out(static_cast<size_t>(we) * he);
    for (uint32_t y = 0; y < he; y++)
        for (uint32_t x = 0; x < we; x++)
            out[static_cast<size_t>(y) * we + x] = img[static_cast<size_t>(y < h ? y : h - 1) * w + (x < w ? x : w - 1)];
    return out;
}

Image cropped(const Image& img, uint32_t we, uint32_t w, uint32_t rows) {
    Image out(static_cast<size_t>(w) * rows);
    for (uint32_t y = 0; y < rows; y++)
        for (uint32_t x = 0; x < w; x++) out[static_cast<size_t>(y) * w + x] = img[static_cast<size_t>(y) * we + x];
    return out;
}

TEST(pipeline, half_resolution_odd_edges_are_the_repeated_edges_result) {
    // Shapes (w, h, own rows, position): odd width, odd height (the own rows end on the unpaired
    // last row), both, for a whole plane and for a last segment under an overlap.
    const Shape shapes[] = {
        {37, 36, 36, 0, 0}, {36, 37, 37, 0, 0}, {37, 37, 37, 0, 0}, {19, 19, 19, 0, 2},
        {37, 53, 37, 1, 0}, {41, 36, 20, 0, 0}, {101, 67, 51, 1, 0}, {1367, 21, 21, 0, 0},
    };
    auto gen = rng(61);
    const uint32_t band[4] = {24, 20, 16, 12};
    const uint32_t diagonal[4] = {20, 16, 12, 10};
    const DenoiseParams params = level_params(band, diagonal);
    for (const Shape& s : shapes) {
        SCOPED_TRACE(describe(s));
        const Image work = noise_image(s.w, s.h, 20, gen);
        const bool col = s.w & 1, row = s.h & 1;
        const uint32_t we = s.w + col;
        const Shape even{we, s.h + row, s.r + (s.r + top_rows(s) == s.h ? row : 0u), s.position, s.complexity};
        const PipelineRun odd_run = run_pipeline(s, work, params);
        const PipelineRun even_run = run_pipeline(even, extended(work, s.w, s.h, col, row), params);
        ASSERT_EQ(odd_run.result, 1);
        ASSERT_EQ(even_run.result, 1);
        EXPECT_TRUE(odd_run.canaries_intact);
        EXPECT_TRUE(odd_run.input_intact);
        EXPECT_EQ(odd_run.own, cropped(even_run.own, we, s.w, s.r));
    }
}

// No noisy stripe: on a flat grey with noise, the last column and the last row of an odd image
// lose about as much of their noise as the columns and rows inside. Fixed inputs (not the run's
// seed), so the figures are the same on every run; each bound has a wide margin over them.
TEST(pipeline, half_resolution_odd_edges_lose_their_noise) {
    std::mt19937_64 gen(62);
    const DenoiseParams params = uniform_params(24u << 20, 20u << 20);
    const uint32_t w = 201, h = 301;
    const Image work = noise_image(w, h, 20, gen);
    const PipelineRun run = run_pipeline({w, h, h, 0, 0}, work, params);
    ASSERT_EQ(run.result, 1);
    auto column = [&](const Image& img, uint32_t x) {
        Image c(h);
        for (uint32_t y = 0; y < h; y++) c[y] = img[static_cast<size_t>(y) * w + x];
        return c;
    };
    auto kept = [](const Image& out, const Image& in) { return variance(out) / variance(in); };
    const double last_col = kept(column(run.own, w - 1), column(work, w - 1));
    const double inner_col = kept(column(run.own, w / 2), column(work, w / 2));
    const double last_row = kept(rows_of(run.own, w, h - 1, 1), rows_of(work, w, h - 1, 1));
    const double inner_row = kept(rows_of(run.own, w, h / 2, 1), rows_of(work, w, h / 2, 1));
    EXPECT_LT(last_col, 0.9);
    EXPECT_LT(last_row, 0.9);
    EXPECT_LT(last_col, inner_col + 0.15);
    EXPECT_LT(last_row, inner_row + 0.15);
}

}  // namespace
