// An item that fails on its worker and again on its re-run: the call ends with 0 after every other
// item has run, gives back what it took, and the next call is healthy again.
#include <gtest/gtest.h>

#include "platform/standin/perf_lock_standin.h"
#include "tests/e2e/segment_wraps.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using wdn_test::Frame;

TEST(FailedRerun, EndsTheCallAfterTheOtherItems) {
    struct Case { const char* what; uint32_t type; int32_t position; };
    const Case cases[] = {{"first luma item", 0, 0}, {"last Cb item", 2, 1}, {"middle Cr item", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tall enough for first, middle and last items in every plane.
        Frame original(160, 320, 0, 0);
        original.req.segmentHeight = 48;
        original.req.overlapRows = 16;
        auto g = wdn_test::rng(11);
        original.fill_noisy(g, 12);
        Frame healthy = original;
        wdn_test::clear_segment_runners();
        ASSERT_EQ(camera_denoising_manager(&healthy.req), 1);
        const size_t items = wdn_test::segment_runners().size();

        Frame f = original;
        f.req.chromaAborted = 3;
        perf_lock_standin_reset();
        wdn_test::clear_segment_runners();
        wdn_test::segment_failures(true, c.type, c.position);
        int result;
        uint32_t failedRuns;
        {
            wdn_test::LogCapture log;
            result = camera_denoising_manager(&f.req);
            failedRuns = wdn_test::segment_failed_runs();
            wdn_test::segment_failures(false, 0, 0);
            EXPECT_EQ(log.count_containing("Segment failed again on re-run"), 1);
            EXPECT_EQ(log.count_containing("dynamic_work_partition_execute failed"), 1);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(failedRuns, 2u) << "one run and one re-run, never more";
        EXPECT_EQ(f.req.chromaAborted, 0);
        // Every item of the healthy call ran, the failing one included.
        EXPECT_EQ(wdn_test::segment_runners().size(), items);
        const PerfLockStandinStats lock = perf_lock_standin_stats();
        EXPECT_EQ(lock.acquired, 1);
        EXPECT_EQ(lock.released, 1);
        EXPECT_EQ(lock.held, 0);

        Frame again = original;
        ASSERT_EQ(camera_denoising_manager(&again.req), 1);
        EXPECT_EQ(again.luma, healthy.luma);
        EXPECT_EQ(again.chroma, healthy.chroma);
    }
}

}  // namespace
