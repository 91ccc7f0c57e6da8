// The pipeline against the walk that defines it: every level's kernel called once on the whole
// level, in order, through the same kernel tables. The pipeline may walk the segment in any order
// it likes (bands, fused stages) as long as every byte it writes is the walk's byte. Geometries
// and tunings are drawn from the run's seed: odd widths and heights, all positions, both
// complexities, luma and chroma sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "denoise/denoise_kernels.h"
#include "denoise/pipeline_controls.h"
#include "common/cpu_select.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/test_env.h"
#include "transform/dwt53_kernels.h"
#include "transform/haar_kernels.h"

namespace {

using namespace wdn_test;

// The whole-level walk of one item: returns the R own rows it writes, starting from the working
// image's own rows as the segment wrapper leaves them.
Image whole_level_walk(const Shape& s, const Image& work, const DenoiseParams& params) {
    const HaarKernels* haar = haar_kernels();
    const Dwt53Kernels* dwt = dwt53_kernels();
    const DenoiseKernels* dn = denoise_kernels();
    uint32_t w[5] = {s.w}, h[5] = {s.h};
    for (int k = 0; k < 4; k++) {
        w[k + 1] = (w[k] + 1) >> 1;
        h[k + 1] = (h[k] + 1) >> 1;
    }
    const size_t n = static_cast<size_t>(s.w) * s.h;
    std::vector<int16_t> plane(n + 16), line((std::max(s.w, s.h) + 4) * 4), scratch(n / 2 + 8);
    std::vector<int16_t> low_copy((s.h >> 1) * (s.w >> 1) + 1);
    const wdn::PipelineControls c =
        wdn::pipeline_controls(wdn::pipeline_threshold_set(params, s.type), s.type);
    const uint32_t top = top_rows(s);
    Image own = rows_of(work, s.w, top, s.r);
    const auto weigh = [&](int k) {
        const wdn::LevelControls& l = c.level[k];
        dn->edge_weighting(plane.data(), w[k], h[k], s.w, c.flatWeight, l.edgeLimit, l.threshold, l.diagonalThreshold,
                           l.edgeGain);
    };
    const auto levels_1_to_3 = [&](int32_t epsilon) {
        for (int k = 1; k < 4; k++) {
            dwt->forward_2d(scratch.data(), plane.data(), h[k], w[k], s.w, line.data());
            weigh(k);
        }
        dn->epsilon_filter_smooth(scratch.data(), plane.data(), h[4], w[4], s.w, epsilon);
        for (int k = 3; k >= 1; k--) dwt->inverse_2d_2lines(scratch.data(), plane.data(), h[k], w[k], s.w, line.data());
    };
    if (s.complexity == 1) {
        haar->dwt_haar2d(work.data(), plane.data(), s.w, s.h);
        weigh(0);
        levels_1_to_3(204);
        haar->idwt_haar2d(plane.data() + static_cast<size_t>(top >> 1) * s.w, own.data(), s.w, s.r, h[1]);
    } else {
        dn->ds_2by2(work.data(), low_copy.data(), plane.data(), s.w, s.h);
        levels_1_to_3(102);
        const size_t half_top = top >> 1;
        dn->ds_denoise(own.data(), low_copy.data() + half_top * (s.w >> 1), plane.data() + half_top * s.w, own.data(),
                       s.w >> 1, s.r >> 1);
    }
    return own;
}

// A geometry the pipeline accepts: even own rows and an even top overlap (a middle segment's
// overlap splits into two even halves), even sizes for half resolution, at least 18 x 18.
Shape draw_shape(std::mt19937_64& g, uint32_t complexity, uint32_t max_w, uint32_t max_rows) {
    const auto between = [&](uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(g() % (hi - lo + 1)); };
    const bool half = complexity != 1;
    Shape s{};
    s.complexity = complexity;
    s.type = between(0, 2);
    s.position = static_cast<int32_t>(between(0, 2));
    s.w = between(WDN_MIN_SEGMENT_SIZE, max_w);
    if (half) s.w &= ~1u;
    do {
        s.r = 2 * between(1, max_rows / 2);
        const uint32_t top = s.position == 0 ? 0 : 2 * between(0, 12);
        uint32_t bottom = s.position == 1 ? 0 : s.position == 2 ? top : between(0, 24);
        if (half) bottom &= ~1u;
        s.h = top + s.r + bottom;
    } while (s.h < WDN_MIN_SEGMENT_SIZE);
    return s;
}

DenoiseParams draw_params(std::mt19937_64& g) {
    DenoiseParams p{};
    for (DenoiseThresholdSet* set : {&p.luma, &p.cb, &p.cr})
        for (int k = 0; k < 4; k++) {
            set->bandThresholdQ20[k] = static_cast<uint32_t>(g() % (40u << 20));
            set->diagonalThresholdQ20[k] = static_cast<uint32_t>(g() % (40u << 20));
        }
    return p;
}

// The pipeline's own rows of one segment against the whole-level walk of the same image.
void expect_whole_level_walk_bytes(const Shape& s, const Image& work, const DenoiseParams& p, int cpu) {
    const PipelineRun run = run_pipeline(s, work, p);
    const Image want = whole_level_walk(s, work, p);
    SCOPED_TRACE(testing::Message() << (cpu == 0 ? "scalar " : "vector ") << describe(s));
    ASSERT_EQ(run.result, 1);
    for (size_t k = 0; k < want.size(); k++)
        ASSERT_EQ(run.own[k], want[k]) << "first difference at row " << k / s.w << " column " << k % s.w;
}

TEST(pipeline, every_walk_gives_the_bytes_of_the_whole_level_walk) {
    const int was_vector = wdn_cpu_use_vector();
    auto g = rng(51);
    for (int cpu = 0; cpu < 2; cpu++) {
        wdn_cpu_force_scalar(cpu == 0);
        for (int i = 0; i < 80; i++) {
            // Mostly narrow segments, every tenth as wide as a small frame.
            const Shape s = draw_shape(g, i % 2 == 0 ? 1 : 0, i % 10 == 9 ? 700 : 140, i % 10 == 9 ? 40 : 90);
            const DenoiseParams p = draw_params(g);
            const Image work = i % 3 == 0 ? random_image(s.w, s.h, g) : noise_image(s.w, s.h, 6 + i % 20, g);
            expect_whole_level_walk_bytes(s, work, p, cpu);
            if (HasFatalFailure()) break;
        }
    }
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

// The smallest segments, where the coarsest levels are 3, 4 or 5 samples wide or high, odd and
// even, and narrow ones tall enough for level 1's walk to follow the level-0 walk or the means
// over several bands, in both pipelines and every position; buffers as small as the segment
// itself, so that the levels' stores in the scratch plane have no room to spare.
TEST(pipeline, smallest_segments_give_the_bytes_of_the_whole_level_walk) {
    // w0 18 and 19 give a level 3 of 3 columns, 25 and 32 of 4, 33 and 34 of 5 (likewise rows);
    // 25 x 25, 19 x 27 and 40 x 91 end the image with an odd number of own rows.
    const struct {
        uint32_t w, h, r;
        int32_t position;
    } cases[] = {{18, 18, 18, 0}, {19, 19, 19, 0}, {18, 25, 25, 0}, {25, 18, 18, 0}, {32, 33, 33, 0},
                 {33, 32, 32, 0}, {34, 34, 34, 0}, {19, 26, 18, 1}, {33, 26, 18, 2}, {25, 34, 26, 1},
                 {18, 34, 18, 2}, {34, 20, 16, 1}, {25, 25, 25, 0}, {19, 27, 19, 1}, {40, 91, 67, 1},
                 // level 1 over several bands of the walk it follows, the levels' heights odd and
                 // even: 69 rows give 35, 18 and 9, 130 give 65, 33 and 17
                 {20, 69, 69, 0}, {22, 130, 98, 1}, {22, 200, 168, 2}, {18, 256, 256, 0}};
    const int was_vector = wdn_cpu_use_vector();
    auto g = rng(52);
    for (int cpu = 0; cpu < 2; cpu++) {
        wdn_cpu_force_scalar(cpu == 0);
        for (const auto& c : cases)
            for (uint32_t complexity : {1u, 0u}) {
                Shape s{c.w, c.h, c.r, c.position, complexity};
                if (complexity != 1 && ((s.w | s.h | s.r) & 1)) continue;  // 2x2 blocks only
                s.type = static_cast<uint32_t>(g() % 3);
                const DenoiseParams p = draw_params(g);
                const Image work = noise_image(s.w, s.h, 12, g);
                expect_whole_level_walk_bytes(s, work, p, cpu);
                if (HasFatalFailure()) break;
            }
    }
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

}  // namespace
