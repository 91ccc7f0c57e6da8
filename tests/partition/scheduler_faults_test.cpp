// The scheduler and the workers when threading calls fail: every failure is logged, reported by
// the result, hangs nothing, and leaves the partition usable for the next frame.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/partition/partition_fixture.h"

namespace fault = wdn_test::fault;
namespace sched = wdn_test::sched;

namespace {

using fault::Call;
using fault::From;
using sched::Frame;
using sched::partition;

// A frame that runs normally, with every item done once: the scheduler recovered.
void expect_next_frame_runs(int dspEnable = 0) {
    // Seven items are more than the three workers, so the frame needs hand-outs after the first
    // reports as well as the first round.
    Frame frame(7, dspEnable);
    EXPECT_EQ(frame.queue_and_execute(), 1);
    frame.expect_each_item_done_once();
    EXPECT_EQ(frame.deinit(), 1);
}

// Gives every worker a thread and winds it down before a failure is armed, so that thread creation
// does not mix with the calls under test. A failed ASSERT here only leaves this function; callers
// wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void warm_up() {
    Frame frame(3);
    ASSERT_EQ(frame.queue_and_execute(), 1);
    ASSERT_EQ(frame.deinit(), 1);
}

// Every row makes one threading call of the scheduler's own thread fail. The execution must return
// 0 with a single log line, keep all worker threads alive, and leave no command behind that would
// start an item later.
TEST_F(partition, scheduler_side_failures_end_the_execution_cleanly) {
    struct Case {
        const char* name;
        Call call;
        const void* object;
        int nth;
        int error;
        const char* message;
        size_t firstItemFailures;  // failing runs of item 0, to reach a re-run
    };
    // nth picks the call on that object: the first lock of dispatchLock starts the execution, the
    // second belongs to a hand-out. The number in each message is the injected error, 22 for
    // EINVAL and 1 for EPERM.
    const Case cases[] = {
        {"lock dispatch", Call::MutexLock, &dispatchLock, 1, EINVAL, "Mutex lock failed 22\n", 0},
        {"lock completion", Call::MutexLock, &completionLock, 1, EINVAL, "Mutex lock failed 22\n", 0},
        {"hand-out lock", Call::MutexLock, &dispatchLock, 2, EINVAL, "Mutex lock failed 22\n", 0},
        {"unlock dispatch", Call::MutexUnlock, &dispatchLock, 1, EPERM, "Mutex unlock failed 1\n", 0},
        {"main wait", Call::CondTimedWait, &workerEvent, 1, EINVAL, "Cond wait failed 22\n", 0},
        {"first hand-out signal", Call::CondSignal, &workerRecords[0].wakeCond, 1, EINVAL, "Signal set failed 22\n", 0},
        {"re-run signal", Call::CondSignal, &workerRecords[0].wakeCond, 2, EINVAL, "Signal set failed 22\n", 1},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(warm_up());
        wdn_test::LogCapture log;
        {
            Frame frame(7);
            // With one failing run, item 0 comes back to worker 0 for its re-run. Its first
            // hand-out is signal 1 on that record's wakeCond and the re-run is signal 2, the one
            // that fails in the last row.
            frame.log(0).failingRuns = static_cast<int>(c.firstItemFailures);
            ASSERT_TRUE(frame.queue_all());
            // Armed just before execute, so that neither the warm-up nor the queueing can use up
            // the failure.
            fault::fail(c.call, c.object, From::Caller, c.nth, c.error);
            EXPECT_EQ(frame.execute(), 0) << c.name;
            EXPECT_EQ(log.count(c.message), 1) << c.name;
            // No item runs twice, and none is still running once the execution has returned.
            for (size_t i = 0; i < frame.size(); i++)
                EXPECT_LE(frame.log(i).successes.load(), 1) << c.name << " item " << i;
            for (int k = 0; k < WORKER_COUNT; k++) {
                // The frame goes out of scope at the end of this block. A record still at
                // WORKER_CMD_RUN could send a worker into items that no longer exist.
                EXPECT_NE(workerRecords[k].command, WORKER_CMD_RUN) << c.name << " worker " << k;
                EXPECT_TRUE(sched::has_thread(k)) << c.name << " worker " << k;
            }
            EXPECT_EQ(frame.deinit(), 1) << c.name;
        }
        expect_next_frame_runs();
    }
}

TEST_F(partition, unreadable_queue_entry_ends_the_execution) {
    struct Case {
        size_t nullAt;
        const char* message;
    };
    // The first three entries are read before any is handed out, so a null at 2 means that items 0
    // and 1 do not run either. With a null at 5, items 0 to 4 each run once and item 5 never does.
    // Only the messages for the first three carry the index.
    for (const Case& c : {Case{0, "Error while reading from queue 0 \n"}, Case{2, "Error while reading from queue 2 \n"},
                          Case{5, "Error while reading from queue \n"}}) {
        wdn_test::LogCapture log;
        {
            Frame frame(6);
            ASSERT_TRUE(frame.queue_all());
            // Cleared after queueing, so actualSize still counts the entry and the scheduler meets
            // the null in the middle of its reads.
            frame.partition().ptopofQueue[c.nullAt] = nullptr;
            EXPECT_EQ(frame.execute(), 0);
            EXPECT_EQ(log.count(c.message), 1) << c.message;
            // A bad entry among the first three stops the execution before any hand-out; a later
            // one after the items before it, which have all finished by the time it returns.
            for (size_t i = 0; i < frame.size(); i++)
                EXPECT_EQ(frame.log(i).runs.load(), c.nullAt >= 3 && i < c.nullAt ? 1 : 0) << c.message << " item " << i;
            for (int k = 0; k < WORKER_COUNT; k++) EXPECT_NE(workerRecords[k].command, WORKER_CMD_RUN) << k;
            EXPECT_EQ(frame.deinit(), 1);
        }
        expect_next_frame_runs();
    }
}

// Here the failing call is made by a worker, whose thread then ends. Whether the execution
// succeeds depends on whether the report was stored before the failure: a stored report is
// collected even if its signal was lost.
TEST_F(partition, worker_side_failures_end_only_that_thread) {
    struct Case {
        const char* name;
        Call call;
        const void* object;
        int error;
        const char* message;
        int result;  // of the execution in which the worker's thread ends
    };
    const Case cases[] = {
        // The report is lost: the execution cannot complete and says so.
        {"lock completion", Call::MutexLock, &completionLock, EINVAL, "Mutex lock failed 22\n", 0},
        // The report was made before the thread ended: the item is collected.
        {"signal report", Call::CondSignal, &workerEvent, EINVAL, "Signal set failed 22\n", 1},
        {"unlock completion", Call::MutexUnlock, &completionLock, EPERM, "Mutex unlock failed 1\n", 1},
        {"wait for command", Call::CondWait, &workerRecords[0].wakeCond, EINVAL, "Mutex cond wait failed 22\n", 1},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(warm_up());
        wdn_test::LogCapture log;
        {
            // A single item involves worker 0 alone, so the failure can only end the thread of
            // record 0.
            Frame frame(1);
            ASSERT_TRUE(frame.queue_all());
            fault::fail(c.call, c.object, From::Workers, 1, c.error);
            EXPECT_EQ(frame.execute(), c.result) << c.name;
            // The item's work succeeds in every row, also in the one with result 0, where only the
            // report is lost.
            EXPECT_EQ(frame.log(0).successes.load(), 1) << c.name;
            // The thread may end after execute has returned, as when its next wait for a command
            // fails, so its end has to be waited for before the checks that rely on it.
            ASSERT_TRUE(sched::wait_until([](int i) { return !sched::has_thread(i); }, 0)) << c.name;
            EXPECT_EQ(log.count(c.message), 1) << c.name;
            if (c.result == 0) { EXPECT_EQ(log.count("Worker thread 0 ended \n"), 1) << c.name; }
            EXPECT_EQ(frame.deinit(), 1) << c.name << ": the wind-down skips the worker without a thread";
        }
        // The next execution gives record 0, and only record 0, a new thread.
        fault::clear();
        // The threads of records 1 and 2 are still alive and may be waiting on these condition
        // variables. Initialising one again while it is in use is undefined, so the repair must
        // leave both alone.
        fault::watch(Call::CondInit, &workerRecords[1].wakeCond);
        fault::watch(Call::CondInit, &workerRecords[2].wakeCond);
        expect_next_frame_runs(1);
        EXPECT_EQ(fault::created_args(), std::vector<const void*>{&workerRecords[0]}) << c.name;
        EXPECT_EQ(fault::count(Call::CondInit, &workerRecords[1].wakeCond), 0);
        EXPECT_EQ(fault::count(Call::CondInit, &workerRecords[2].wakeCond), 0);
    }
}

// Creation stops at the first failure: record 0 has a thread, record 1 was tried, record 2 was
// not. The next execution must fill only the two gaps, because a second thread on record 0 would
// compete with the first for its commands.
TEST_F(partition, thread_creation_failing_part_way_keeps_one_thread_per_record) {
    // Without this the threads left by earlier tests would be reused and no creation would take
    // place.
    ASSERT_NO_FATAL_FAILURE(sched::end_worker_threads({0, 1, 2}));
    fault::clear();
    wdn_test::LogCapture log;
    {
        fault::fail(Call::Create, nullptr, From::Caller, 2, EAGAIN);
        Frame frame(5, 1);
        ASSERT_TRUE(frame.queue_all());
        EXPECT_EQ(frame.execute(), 0);
        // rc 11 is EAGAIN, and i 1 is the record whose creation failed, the second one.
        EXPECT_EQ(log.count("Thread Create failed rc 11 i 1\n"), 1);
        // The list holds attempts, so record 1 appears although its creation failed.
        EXPECT_EQ(fault::created_args(), (std::vector<const void*>{&workerRecords[0], &workerRecords[1]}));
        EXPECT_TRUE(sched::has_thread(0));
        EXPECT_FALSE(sched::has_thread(1));
        EXPECT_FALSE(sched::has_thread(2));
        // Record 0 did get its thread, yet no item may start before all the threads exist.
        EXPECT_EQ(frame.runs_by(sched::kArm) + frame.runs_by(sched::kDsp), 0);
        EXPECT_EQ(frame.deinit(), 1) << "the wind-down waits for no worker without a thread";
    }
    // Clears the earlier attempts too, so the list checked below holds only those of the second
    // execution.
    fault::clear();
    fault::watch(Call::CondInit, &workerRecords[0].wakeCond);
    Frame frame(5, 1);
    EXPECT_EQ(frame.queue_and_execute(), 1);
    frame.expect_each_item_done_once();
    EXPECT_EQ(fault::created_args(), (std::vector<const void*>{&workerRecords[1], &workerRecords[2]}));
    EXPECT_EQ(fault::count(Call::CondInit, &workerRecords[0].wakeCond), 0) << "record 0's thread waits on it";
    EXPECT_EQ(frame.log(0).byFn[sched::kDsp].load(), 1) << "record 0's thread serves the DSP item";
}

TEST_F(partition, wind_down_failures_keep_the_queue) {
    struct Case {
        Call call;
        const void* object;
        const char* message;
    };
    const Case cases[] = {
        {Call::MutexLock, &dispatchLock, "Mutex lock failed 22\n"},
        {Call::CondSignal, &workerRecords[1].wakeCond, "Signal set failed 22\n"},
        {Call::CondTimedWait, &workerEvent, "Cond wait failed 22\n"},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(warm_up());
        wdn_test::LogCapture log;
        // Four items give every worker one in the first round, so worker 1 takes part in the
        // wind-down and its signal can fail.
        Frame frame(4);
        ASSERT_EQ(frame.queue_and_execute(), 1);
        // Armed only after the execution, which uses the same lock and the same event and would
        // otherwise meet the failure first.
        fault::fail(c.call, c.object, From::Caller, 1, EINVAL);
        EXPECT_EQ(frame.deinit(), 0) << c.message;
        EXPECT_EQ(log.count(c.message), 1);
        EXPECT_EQ(frame.partition().actualSize, 4u) << "the queue is left as it was";
        // The failure applies to one call, so repeating deinit completes the wind-down. Only then
        // does the queue drop from 4 entries to 0.
        EXPECT_EQ(frame.deinit(), 1);
        EXPECT_EQ(frame.partition().actualSize, 0u);
    }
    expect_next_frame_runs();
}

}  // namespace
