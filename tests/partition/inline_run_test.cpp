// The inline mode of the scheduler: every item on the caller's thread, in the order queued or
// reversed, with the ARM function only, a failed item re-run once, and the result of the whole
// as the threads would give it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <mutex>
#include <vector>

#include "partition/inline_run.h"
#include "tests/partition/partition_fixture.h"
#include "wdn.h"

namespace sched = wdn_test::sched;

namespace {

// What the segment functions saw: the item of each run (by its position field), on which thread,
// by which function; and how many runs of each item fail first.
struct Runs {
    std::vector<int> order;
    std::vector<bool> on_caller;
    int dsp_runs = 0;
    int fail_first[4] = {};
    int runs_of[4] = {};
    pthread_t caller;
};
Runs runs;
std::mutex runsLock;  // with the workers running the items, runs are recorded from their threads

int arm(SegmentWorkItem* item) {
    std::lock_guard<std::mutex> hold(runsLock);
    const int id = item->position;
    runs.order.push_back(id);
    runs.on_caller.push_back(pthread_equal(pthread_self(), runs.caller) != 0);
    return runs.runs_of[id]++ < runs.fail_first[id] ? 0 : 1;
}
int dsp(SegmentWorkItem*) {
    std::lock_guard<std::mutex> hold(runsLock);
    runs.dsp_runs++;
    return 1;
}

class inline_run : public sched::partition {
protected:
    void SetUp() override {
        sched::partition::SetUp();
        runs = Runs{};
        runs.caller = pthread_self();
        for (int i = 0; i < 4; i++) items_[i].position = i;
        wp_.queueSize = 4;
        wp_.ptopofQueue = queue_;
        wp_.dspEnable = 1;  // ignored inline: every item takes the ARM function
        wp_.armSegmentFn = &arm;
        wp_.dspSegmentFn = &dsp;
        wp_.gpuSegmentFn = &dsp;
        ASSERT_EQ(dynamic_work_partition_init(&wp_), 1);
        for (SegmentWorkItem& item : items_) ASSERT_EQ(dynamic_work_partition_add(&wp_, &item), 1);
    }
    void TearDown() override {
        work_partition_set_inline(WORK_INLINE_OFF);
        sched::partition::TearDown();
    }
    SegmentWorkItem items_[4] = {};
    SegmentWorkItem* queue_[4] = {};
    WorkPartition wp_ = {};
};

TEST_F(inline_run, runs_every_item_on_the_caller_in_the_chosen_order) {
    const struct {
        WorkInlineMode mode;
        std::vector<int> order;
    } cases[] = {{WORK_INLINE_QUEUED, {0, 1, 2, 3}}, {WORK_INLINE_REVERSED, {3, 2, 1, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        runs.order.clear();
        runs.on_caller.clear();
        ASSERT_EQ(dynamic_work_partition_init(&wp_), 1);
        for (SegmentWorkItem& item : items_) ASSERT_EQ(dynamic_work_partition_add(&wp_, &item), 1);
        work_partition_set_inline(c.mode);
        EXPECT_EQ(dynamic_work_partition_execute(&wp_), 1);
        EXPECT_EQ(runs.order, c.order);
        EXPECT_EQ(runs.on_caller, std::vector<bool>(4, true));
        EXPECT_EQ(runs.dsp_runs, 0);
        EXPECT_EQ(dynamic_work_partition_deinit(&wp_), 1);
    }
}

TEST_F(inline_run, a_failed_item_is_run_once_more_and_a_second_failure_fails_the_whole) {
    runs.fail_first[1] = 1;  // the re-run succeeds
    runs.fail_first[2] = 2;  // the re-run fails as well
    work_partition_set_inline(WORK_INLINE_QUEUED);
    EXPECT_EQ(dynamic_work_partition_execute(&wp_), 0);
    // Item 2's failure does not stop item 3 from running.
    EXPECT_EQ(runs.order, (std::vector<int>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(dynamic_work_partition_deinit(&wp_), 1);

    runs = Runs{};
    runs.caller = pthread_self();
    runs.fail_first[3] = 1;
    ASSERT_EQ(dynamic_work_partition_init(&wp_), 1);
    for (SegmentWorkItem& item : items_) ASSERT_EQ(dynamic_work_partition_add(&wp_, &item), 1);
    EXPECT_EQ(dynamic_work_partition_execute(&wp_), 1);
    EXPECT_EQ(runs.order, (std::vector<int>{0, 1, 2, 3, 3}));
    EXPECT_EQ(dynamic_work_partition_deinit(&wp_), 1);
}

TEST_F(inline_run, off_again_the_workers_run_the_items) {
    work_partition_set_inline(WORK_INLINE_QUEUED);
    work_partition_set_inline(WORK_INLINE_OFF);
    EXPECT_EQ(work_partition_inline_mode(), WORK_INLINE_OFF);
    wp_.dspEnable = 0;
    EXPECT_EQ(dynamic_work_partition_execute(&wp_), 1);
    EXPECT_EQ(runs.order.size(), 4u);
    EXPECT_EQ(runs.on_caller, std::vector<bool>(4, false));
    EXPECT_EQ(dynamic_work_partition_deinit(&wp_), 1);
}

}  // namespace
