// Thousands of executions with items of random duration and random failures on every worker
// kind; run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <random>

#include "tests/partition/partition_fixture.h"
#include "tests/support/test_env.h"

namespace sched = wdn_test::sched;

namespace {

using sched::Frame;
using sched::partition;

#if defined(__arm__)
constexpr int kExecutions = 1000;  // under emulation
#else
constexpr int kExecutions = 3000;
#endif

TEST_F(partition, stress_random_items_and_failures) {
    std::mt19937_64 rng = wdn_test::rng(0x5c4ed);
    auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
    int failedExecutions = 0;
    for (int e = 0; e < kExecutions; e++) {
        const int items = 1 + static_cast<int>(rng() % MAX_QUEUE_ITEMS);
        Frame frame(items, chance(60) ? 1 : 0, chance(30) ? 1 : 0);
        bool expected = true;
        for (int i = 0; i < items; i++) {
            sched::ItemLog& log = frame.log(static_cast<size_t>(i));
            log.spinMicros = static_cast<int>(rng() % 40);
            log.dspAlwaysFails = chance(20);
            log.failingRuns = chance(15) ? (chance(10) ? 2 : 1) : 0;
            log.failResult = chance(50) ? 0 : -7;
            // The DSP worker's first run of an item can fail on either account, but only one
            // re-run follows: the item is lost when that fails too.
            expected = expected && log.failingRuns < 2;
        }
        if (chance(10)) vorlink_standin_fail_method(1, VORLINK_FAIL_ONCE, 0, 9);  // DSP init fails
        ASSERT_TRUE(frame.queue_all());
        const int result = frame.execute();
        ASSERT_EQ(result, expected ? 1 : 0) << "execution " << e;
        for (int i = 0; i < items; i++) {
            const sched::ItemLog& log = frame.log(static_cast<size_t>(i));
            const bool lost = log.failingRuns >= 2;
            ASSERT_EQ(log.successes.load(), lost ? 0 : 1) << "execution " << e << " item " << i;
            ASSERT_LE(log.runs.load(), 2) << "execution " << e << " item " << i;
            if (log.failingRuns > 0) { ASSERT_EQ(log.runs.load(), 2) << "execution " << e << " item " << i; }
        }
        failedExecutions += result == 0;
        // The manager winds the workers down only for interleaved chroma; both happen here.
        if (chance(50)) { ASSERT_EQ(frame.deinit(), 1); }
        if (e % 64 == 0) vorlink_standin_reset();
    }
    // Both outcomes were exercised.
    EXPECT_GT(failedExecutions, 0);
    EXPECT_LT(failedExecutions, kExecutions);
}

}  // namespace
