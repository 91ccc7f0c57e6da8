// Items the pipeline refuses, and failing allocations: result 0, the frame untouched, nothing
// allocated left behind.
#include <gtest/gtest.h>

#include "tests/pipeline/alloc_fault.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

namespace {

using namespace wdn_test;

TEST(pipeline, refuses_items_it_cannot_run_safely) {
    const Shape refused[] = {
        // Larger than the buffers the item sizes.
        {40, 36, 36, 0, 1, 0, 38, 36},
        {40, 36, 36, 0, 0, 0, 40, 34},
        // Fewer than 18 columns or working rows: the coarsest levels would have no neighbours.
        {17, 36, 36, 0, 1},
        {40, 16, 16, 0, 1},
        {16, 36, 36, 0, 0},
        // More own rows than working rows.
        {40, 36, 38, 0, 1, 0, 40, 40},
        // Odd own rows that stop short of the working image's last row, in both pipelines.
        {40, 36, 21, 0, 1},
        {40, 36, 35, 1, 0},
        // An odd top overlap: the own rows would start inside a coefficient row.
        {40, 37, 20, 1, 1},
        {40, 38, 20, 2, 1},
        {40, 42, 20, 9, 0},
        // A middle segment whose overlap does not split into two halves.
        {40, 39, 20, 2, 1},
    };
    auto gen = rng(21);
    const DenoiseParams p = uniform_params(10u << 20, 8u << 20);
    for (const Shape& s : refused) {
        const Image work = random_image(s.w, s.h, gen);
        LogCapture log;
        AllocFault alloc(0);
        const PipelineRun run = run_pipeline(s, work, p);
        SCOPED_TRACE(describe(s));
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(alloc.calls(), 0) << "refused after allocating";
        EXPECT_TRUE(run.canaries_intact);
        if (s.r <= s.h) {
            EXPECT_EQ(run.own, rows_of(work, s.w, top_rows(s), s.r));
        }
        EXPECT_EQ(log.count_containing("wavelet_denoising_component_arm: "), 1);
        EXPECT_EQ(log.count_containing("ARM Proc:"), 0);
    }
}

TEST(pipeline, owning_no_rows_writes_nothing) {
    // The tail of a plan can hold an item of overlap rows only.
    auto gen = rng(22);
    const Image work = random_image(40, 16, gen);
    for (uint32_t complexity : {1u, 0u}) {
        const PipelineRun run = run_pipeline({40, 16, 0, 1, complexity, 0, 40, 24}, work, uniform_params(10u << 20, 0));
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.canaries_intact);
    }
}

TEST(pipeline, allocation_failure_fails_the_item_and_releases_everything) {
    auto gen = rng(23);
    const DenoiseParams p = uniform_params(10u << 20, 8u << 20);
    for (const Shape& s : {Shape{40, 36, 20, 1, 1}, Shape{40, 44, 20, 2, 0}}) {
        const Image work = random_image(s.w, s.h, gen);
        // The coefficient plane, the line buffer and the scratch plane, and at half resolution the
        // low-resolution copy.
        const int allocations = s.complexity == 1 ? 3 : 4;
        for (int k = 1; k <= allocations; k++) {
            LogCapture log;
            AllocFault alloc(k);
            const PipelineRun run = run_pipeline(s, work, p);
            SCOPED_TRACE(describe(s) + " failing allocation " + std::to_string(k));
            EXPECT_EQ(run.result, 0);
            EXPECT_EQ(alloc.live_blocks(), 0);
            EXPECT_TRUE(run.canaries_intact);
            EXPECT_EQ(run.own, rows_of(work, s.w, top_rows(s), s.r));
            EXPECT_EQ(log.count("Working image memory allocation failed \n"), 1);
            EXPECT_EQ(log.lines().size(), 1u);
        }
        // These buffers are all the pipeline asks for, and it gives them all back.
        AllocFault alloc(0);
        EXPECT_EQ(run_pipeline(s, work, p).result, 1);
        EXPECT_EQ(alloc.calls(), allocations);
        EXPECT_EQ(alloc.live_blocks(), 0);
    }
}

}  // namespace

namespace {

TEST(pipeline, refuses_incomplete_items) {
    LogCapture log;
    EXPECT_EQ(wavelet_denoising_component_arm(nullptr), 0);
    EXPECT_EQ(wavelet_denoising_arm_segment(nullptr), 0);
    // A well-formed item that lacks its tuning block.
    Image work(40 * 36, 100), frame(40 * 36, 7);
    SegmentWorkItem item{};
    item.image = work.data();
    item.outputRows = frame.data();
    item.inputWidth = item.bufferWidth = 40;
    item.inputHeight = item.bufferHeight = item.ownRows = 36;
    item.complexity = 1;
    EXPECT_EQ(wavelet_denoising_component_arm(&item), 0);
    EXPECT_EQ(frame, Image(40 * 36, 7));
    EXPECT_EQ(log.count_containing(": incomplete item\n"), 3);
}

}  // namespace
