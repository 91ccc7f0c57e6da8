// The scheduler's behaviour on working threads: thread reuse, hand-out, the DSP worker's
// fallbacks, the worker kinds, and the bounded re-run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/partition/partition_fixture.h"

namespace fault = wdn_test::fault;
namespace sched = wdn_test::sched;

namespace {

using sched::Frame;
using sched::kArm;
using sched::kDsp;
using sched::kGpu;
using sched::partition;

// Brings every worker to a known state: a thread, wound down, DSP session closed.
void settle_workers() {
    {
        // Three items are the fewest that reach all three workers; with the DSP enabled worker 0
        // also opens a session, which deinit closes.
        Frame frame(3, 1);
        ASSERT_EQ(frame.queue_and_execute(), 1);
        ASSERT_EQ(frame.deinit(), 1);
    }
    // Reset last, so that the calls made by the settling frame do not count in the test that
    // follows.
    fault::clear();
    vorlink_standin_reset();
}

TEST_F(partition, threads_are_created_once_per_process) {
    const pid_t pid = getpid();
    // Threads outlive a test, so how many exist here depends on what ran earlier in the process.
    // The expected creations are therefore worked out from the records that have no thread, in
    // record order.
    std::vector<const void*> missing;
    for (int i = 0; i < WORKER_COUNT; i++)
        if (!sched::has_thread(i)) missing.push_back(&workerRecords[i]);
    {
        Frame frame(6);
        ASSERT_EQ(frame.queue_and_execute(), 1);
        frame.expect_each_item_done_once();
        EXPECT_EQ(fault::created_args(), missing);
        for (int i = 0; i < WORKER_COUNT; i++) EXPECT_TRUE(sched::has_thread(i)) << i;
    }
    fault::clear();
    // Watches the condition variables during the second frame: the existing threads wait on them,
    // so they must not be initialised again.
    for (int i = 0; i < WORKER_COUNT; i++) fault::watch(fault::Call::CondInit, &workerRecords[i].wakeCond);
    wdn_test::LogCapture log;
    Frame frame(6);
    ASSERT_EQ(frame.queue_and_execute(), 1);
    frame.expect_each_item_done_once();
    EXPECT_TRUE(fault::created_args().empty());
    for (int i = 0; i < WORKER_COUNT; i++) EXPECT_EQ(fault::count(fault::Call::CondInit, &workerRecords[i].wakeCond), 0);
    EXPECT_EQ(log.count(signal_line(pid, pid)), 1);
    EXPECT_EQ(log.count("All segments received \n"), 1);
}

// With fewer items than workers, the workers beyond the item count must get no command and take no
// part in the wind-down.
TEST_F(partition, one_or_two_items_involve_only_the_first_workers) {
    for (int n : {1, 2}) {
        ASSERT_NO_FATAL_FAILURE(settle_workers());
        Frame frame(n, 1);
        ASSERT_EQ(frame.queue_and_execute(), 1);
        frame.expect_each_item_done_once();
        EXPECT_EQ(frame.log(0).byFn[kDsp].load(), 1);
        if (n == 2) { EXPECT_EQ(frame.log(1).byFn[kArm].load(), 1); }
        EXPECT_EQ(remote_calls(1), 1) << "init before the DSP item";
        // For n = 1 this covers workers 1 and 2. The settling frame had wound them down, so RESET
        // shows that the execution resets the records it does not use.
        for (int k = n; k < WORKER_COUNT; k++) {
            EXPECT_EQ(workerRecords[k].state, WORKER_STATE_RESET) << k;
            EXPECT_EQ(workerRecords[k].command, WORKER_CMD_NONE) << k;
        }
        ASSERT_EQ(frame.deinit(), 1);
        for (int k = 0; k < WORKER_COUNT; k++)
            EXPECT_EQ(workerRecords[k].state, k < n ? WORKER_STATE_WOUND_DOWN : WORKER_STATE_RESET) << n << " " << k;
        EXPECT_EQ(remote_calls(3), 1) << "the DSP worker closes its session at wind-down";
    }
}

TEST_F(partition, zipcall_start_failure_runs_arm_until_the_next_execution) {
    // The zipcall start is made once, when the worker's thread begins, so testing its failure
    // needs a new thread for record 0.
    ASSERT_NO_FATAL_FAILURE(sched::end_worker_threads({0}));
    vorlink_standin_reset();
    // 0x55 is the 85 of the log line below. The failure applies to one call only.
    vorlink_standin_fail_method(0, VORLINK_FAIL_ONCE, 0, 0x55);
    {
        wdn_test::LogCapture log;
        Frame frame(6, 1);
        ASSERT_EQ(frame.queue_and_execute(), 1);
        frame.expect_each_item_done_once();
        EXPECT_EQ(frame.runs_by(kDsp), 0);
        EXPECT_EQ(workerRecords[0].kind, WORKER_KIND_ARM);
        EXPECT_EQ(log.count("DSP zipcall start failed 85\n"), 1);
        EXPECT_EQ(remote_calls(0), 1);
        // After the failed start no DSP session is opened, and worker 0 runs as an ARM worker for
        // the whole execution.
        EXPECT_EQ(remote_calls(1), 0);
        ASSERT_EQ(frame.deinit(), 1);
    }
    vorlink_standin_reset();
    Frame frame(6, 1);
    ASSERT_EQ(frame.queue_and_execute(), 1);
    frame.expect_each_item_done_once();
    // Only item 0 is sure to reach worker 0. Who takes the later ones depends on timing, so the
    // DSP count has just a lower bound.
    EXPECT_GE(frame.runs_by(kDsp), 1);
    EXPECT_EQ(workerRecords[0].kind, WORKER_KIND_DSP);
    // The thread is the one from the failed execution. It opens a session without repeating the
    // start, so the fallback to ARM did not outlast that execution.
    EXPECT_EQ(remote_calls(0), 0) << "no second zipcall start";
    EXPECT_EQ(remote_calls(1), 1);
}

TEST_F(partition, failed_dsp_item_runs_again_on_arm) {
    ASSERT_NO_FATAL_FAILURE(settle_workers());
    wdn_test::LogCapture log;
    Frame frame(6, 1);
    // Every item would fail on the DSP, so a worker 0 that wrongly stayed on the DSP after item 0
    // would show up whichever item it took next. The results alternate between 0 and -1; item 0,
    // the one that does reach the DSP, fails with 0.
    for (size_t i = 0; i < frame.size(); i++) {
        frame.log(i).dspAlwaysFails = true;
        frame.log(i).failResult = i % 2 ? -1 : 0;
    }
    ASSERT_EQ(frame.queue_and_execute(), 1);
    for (size_t i = 0; i < frame.size(); i++) EXPECT_EQ(frame.log(i).successes.load(), 1) << i;
    // Worker 0 ran item 0 on the DSP, then again on ARM, and stays ARM for the execution.
    EXPECT_EQ(frame.log(0).byFn[kDsp].load(), 1);
    EXPECT_EQ(frame.log(0).byFn[kArm].load(), 1);
    // One DSP run and six ARM runs make seven runs for six items, the extra one being the re-run
    // of item 0.
    EXPECT_EQ(frame.runs_by(kDsp), 1);
    EXPECT_EQ(frame.runs_by(kArm), 6);
    EXPECT_EQ(workerRecords[0].kind, WORKER_KIND_ARM);
    // received equals sent: six hand-outs, six DONEs, the failed run not counted.
    const std::vector<int> counts = received_counts(log);
    ASSERT_EQ(counts.size(), 3u);
    // The failed run must not be counted as received: with 7 instead of 6 the totals of hand-outs
    // and reports would no longer match.
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 6);
    EXPECT_EQ(log.count("All segments received \n"), 1);
    EXPECT_EQ(remote_calls(1), 1);
    EXPECT_EQ(remote_calls(3), 1) << "the session is closed after the failed DSP item";
    ASSERT_EQ(frame.deinit(), 1);
    EXPECT_EQ(remote_calls(3), 1) << "and not again at wind-down";
}

TEST_F(partition, worker_kinds_follow_the_enables) {
    struct Case {
        int dspEnable, gpuEnable;
        int32_t kinds[3];
        bool gpuLine;
    };
    // The enabled kinds fill the workers from 0 up in the order DSP, GPU, and ARM takes the rest.
    // With the DSP off the GPU moves to worker 0, and the line naming GPU thread 1 is then not
    // logged. Only the value 1 enables a kind: {2, 1} gives the same workers as {0, 1}.
    const Case cases[] = {
        {1, 1, {WORKER_KIND_DSP, WORKER_KIND_GPU, WORKER_KIND_ARM}, true},
        {0, 1, {WORKER_KIND_GPU, WORKER_KIND_ARM, WORKER_KIND_ARM}, false},
        {1, 0, {WORKER_KIND_DSP, WORKER_KIND_ARM, WORKER_KIND_ARM}, false},
        {0, 0, {WORKER_KIND_ARM, WORKER_KIND_ARM, WORKER_KIND_ARM}, false},
        {2, 1, {WORKER_KIND_GPU, WORKER_KIND_ARM, WORKER_KIND_ARM}, false},
        {1, 2, {WORKER_KIND_DSP, WORKER_KIND_ARM, WORKER_KIND_ARM}, false},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(settle_workers());
        wdn_test::LogCapture log;
        // Running twice shows that the kinds hold for reused threads too. The GPU line comes once
        // per execution, hence the 2 below.
        for (int execution = 0; execution < 2; execution++) {
            Frame frame(3, c.dspEnable, c.gpuEnable);
            ASSERT_EQ(frame.queue_and_execute(), 1);
            frame.expect_each_item_done_once();
            // Item i went to worker i in the first hand-out.
            for (int k = 0; k < WORKER_COUNT; k++) {
                EXPECT_EQ(workerRecords[k].kind, c.kinds[k]) << c.dspEnable << c.gpuEnable << " worker " << k;
                const sched::Fn fn = c.kinds[k] == WORKER_KIND_DSP ? kDsp : c.kinds[k] == WORKER_KIND_GPU ? kGpu : kArm;
                EXPECT_EQ(frame.log(static_cast<size_t>(k)).byFn[fn].load(), 1) << c.dspEnable << c.gpuEnable << " worker " << k;
            }
            ASSERT_EQ(frame.deinit(), 1);
        }
        EXPECT_EQ(log.count("GPU thread 1 started"), c.gpuLine ? 2 : 0) << c.dspEnable << c.gpuEnable;
    }
}

// Holds the first three items until the scheduler waits for the first time.
std::atomic<bool> firstItemsGate{false};

// Stands for a scheduler that is slow to wake: it looks only once every worker has reported.
int wait_for_every_report(pthread_cond_t*, pthread_mutex_t* mutex, const timespec*) {
    // Opening the gate here, and not earlier, guarantees that no item finishes before the
    // scheduler has begun its first wait.
    firstItemsGate.store(true);
    for (;;) {
        // Like a condition wait, this is entered with the mutex held and returns with it held. It
        // must let go in between, or the workers could not store their reports. The real calls are
        // used directly, past the test's wrappers.
        fault::real_mutex_unlock(mutex);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fault::real_mutex_lock(mutex);
        bool all = true;
        // Read under the lock the workers report under. One DONE is not enough: the test needs all
        // three reports pending at the same wake-up.
        for (int k = 0; k < WORKER_COUNT; k++) all = all && workerRecords[k].state == WORKER_STATE_DONE;
        if (all) return 0;
    }
}

TEST_F(partition, reports_that_pile_up_get_one_hand_out_per_wake_up) {
    ASSERT_NO_FATAL_FAILURE(settle_workers());
    wdn_test::LogCapture log;
    Frame frame(6);
    // The gate is shared by the whole process and stays open after a run, so a repeated run has to
    // close it first.
    firstItemsGate.store(false);
    for (size_t i = 0; i < 3; i++) frame.log(i).gate = &firstItemsGate;
    ASSERT_TRUE(frame.queue_all());
    // Replaces only the scheduler's first wait; the later ones are real.
    fault::replace_next_wait(&workerEvent, &completionLock, wait_for_every_report);
    ASSERT_EQ(frame.execute(), 1);
    frame.expect_each_item_done_once();
    // Items 0 to 2 went to workers 0 to 2, one each. Worker 0 then received items 3, 4 and 5 as
    // well, which makes 4 + 1 + 1 = 6, although workers 1 and 2 had also reported by the first
    // wake-up.
    EXPECT_EQ(received_counts(log), (std::vector<int>{4, 1, 1}));
}

// An item gets two runs at most. When the second fails too, the execution still finishes the other
// items before it returns 0.
TEST_F(partition, item_failing_its_rerun_fails_the_execution_once_the_rest_is_done) {
    struct Case {
        int items, dspEnable;
        size_t failing;
        bool onDsp;  // the first run is the DSP worker's
    };
    // The failing item is in turn one handed out after the first round, the DSP worker's first
    // item, the only item, and one of the first round on an ARM worker.
    const Case cases[] = {{6, 0, 4, false}, {6, 1, 0, true}, {1, 0, 0, false}, {5, 1, 2, false}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(settle_workers());
        wdn_test::LogCapture log;
        {
            Frame frame(c.items, c.dspEnable);
            // Two failing runs use up the first run and the re-run. In the DSP row the first of
            // them is on the DSP and the second on ARM, so byFn holds 1 and 1 instead of 0 and 2.
            frame.log(c.failing).failingRuns = 2;
            frame.log(c.failing).dspAlwaysFails = c.onDsp;
            ASSERT_EQ(frame.queue_and_execute(), 0) << "items " << c.items << " failing " << c.failing;
            for (size_t i = 0; i < frame.size(); i++) {
                EXPECT_EQ(frame.log(i).successes.load(), i == c.failing ? 0 : 1) << i;
                EXPECT_EQ(frame.log(i).runs.load(), i == c.failing ? 2 : 1) << i;
            }
            if (c.onDsp) { EXPECT_EQ(frame.log(c.failing).byFn[kDsp].load(), 1); }
            EXPECT_EQ(frame.log(c.failing).byFn[kArm].load(), c.onDsp ? 1 : 2);
            EXPECT_EQ(log.count_containing("Segment failed again on re-run"), 1);
            EXPECT_EQ(log.count("All segments received \n"), 0);
            for (int k = 0; k < WORKER_COUNT; k++) EXPECT_EQ(workerRecords[k].command, WORKER_CMD_NONE) << k;
            EXPECT_EQ(frame.deinit(), 1);
        }
        // The same set-up without failures must succeed, so a lost item leaves no mark on the next
        // execution.
        Frame next(c.items, c.dspEnable);
        EXPECT_EQ(next.queue_and_execute(), 1);
        next.expect_each_item_done_once();
    }
}

// An empty queue counts as success, and must be recognised before any thread is created, signalled
// or waited for.
TEST_F(partition, nothing_queued_returns_at_once) {
    fault::watch(fault::Call::CondTimedWait, &workerEvent);
    wdn_test::LogCapture log;
    Frame frame(0);
    ASSERT_TRUE(frame.queue_all());
    EXPECT_EQ(frame.execute(), 1);
    EXPECT_EQ(frame.deinit(), 1);
    // Calling deinit again on a queue that is already empty succeeds too.
    EXPECT_EQ(dynamic_work_partition_deinit(&frame.partition()), 1);
    EXPECT_TRUE(fault::created_args().empty());
    EXPECT_EQ(fault::count(fault::Call::CondTimedWait, &workerEvent), 0);
    EXPECT_EQ(log.count_containing("Signal Process"), 0);
}

}  // namespace
