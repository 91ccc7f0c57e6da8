// A frame of test items for the scheduler: segment functions that record every run and fail on
// demand, the partition that queues them, a watchdog against hangs, and helpers that take a
// worker's thread away (through a failing wait) to exercise thread creation.
#ifndef WDN_TESTS_PARTITION_PARTITION_FIXTURE_H
#define WDN_TESTS_PARTITION_PARTITION_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "partition/worker.h"
#include "platform/standin/vorlink_standin.h"
#include "tests/partition/fault_injection.h"
#include "tests/support/log_capture.h"
#include "wdn.h"

namespace wdn_test::sched {

enum Fn { kArm = 0, kDsp = 1, kGpu = 2 };

// What happens to one item, and what happened.
struct ItemLog {
    int failingRuns = 0;      // runs that fail before one succeeds (2: the re-run fails too)
    int failResult = 0;       // the value a failing run returns
    int spinMicros = 0;       // busy time of each run
    bool dspAlwaysFails = false;
    const std::atomic<bool>* gate = nullptr;  // when set, each run first waits until it is open
    std::atomic<int> runs{0};
    std::atomic<int> successes{0};
    std::atomic<int> byFn[3] = {};
};

class Frame;
// The frame whose items the segment functions are running (one at a time per test).
inline std::atomic<Frame*>& current_frame() {
    static std::atomic<Frame*> frame{nullptr};
    return frame;
}

class Frame {
public:
    explicit Frame(int items, int dspEnable = 0, int gpuEnable = 0)
        : items_(static_cast<size_t>(items)), logs_(new ItemLog[static_cast<size_t>(items)]),
          queue_(static_cast<size_t>(items > 0 ? items : 1)) {
        wp_ = WorkPartition{};
        wp_.queueSize = static_cast<uint32_t>(queue_.size());
        wp_.ptopofQueue = queue_.data();
        wp_.dspEnable = dspEnable;
        wp_.gpuEnable = gpuEnable;
        wp_.armSegmentFn = &run<kArm>;
        wp_.dspSegmentFn = &run<kDsp>;
        wp_.gpuSegmentFn = &run<kGpu>;
    }
    ~Frame() {
        if (executed_) dynamic_work_partition_deinit(&wp_);
        if (current_frame().load() == this) current_frame().store(nullptr);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    ItemLog& log(size_t i) { return logs_[i]; }
    size_t size() const { return items_.size(); }
    WorkPartition& partition() { return wp_; }
    SegmentWorkItem* item(size_t i) { return &items_[i]; }

    // init and one add per item; false if any of them refuses.
    bool queue_all() {
        if (dynamic_work_partition_init(&wp_) != 1) return false;
        for (auto& item : items_)
            if (dynamic_work_partition_add(&wp_, &item) != 1) return false;
        return true;
    }
    // The execution, with the segment functions pointed at this frame.
    int execute() {
        current_frame().store(this);
        executed_ = true;
        return dynamic_work_partition_execute(&wp_);
    }
    int queue_and_execute() {
        if (!queue_all()) return -1;
        return execute();
    }
    int deinit() {
        executed_ = false;
        return dynamic_work_partition_deinit(&wp_);
    }
    // Every item ran to success exactly once, after as many failed runs as scripted.
    void expect_each_item_done_once() {
        for (size_t i = 0; i < size(); i++) {
            EXPECT_EQ(logs_[i].successes.load(), 1) << "item " << i;
            EXPECT_EQ(logs_[i].runs.load(), logs_[i].failingRuns + 1) << "item " << i;
        }
    }
    int runs_by(Fn fn) const {
        int n = 0;
        for (size_t i = 0; i < items_.size(); i++) n += logs_[i].byFn[fn].load();
        return n;
    }

private:
    template <Fn F>
    static int run(SegmentWorkItem* item) {
        Frame* frame = current_frame().load();
        ItemLog& log = frame->logs_[static_cast<size_t>(item - frame->items_.data())];
        const int run = log.runs.fetch_add(1);
        log.byFn[F]++;
        if (log.gate != nullptr)
            while (!log.gate->load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        if (log.spinMicros > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(log.spinMicros);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        if (run < log.failingRuns || (F == kDsp && log.dspAlwaysFails)) return log.failResult;
        log.successes++;
        return 1;
    }

    std::vector<SegmentWorkItem> items_;
    std::unique_ptr<ItemLog[]> logs_;
    std::vector<SegmentWorkItem*> queue_;
    WorkPartition wp_;
    bool executed_ = false;
};

// Aborts the test binary when a step takes longer than it possibly should: a hang is a failure,
// not a time-out of the whole suite.
class Watchdog {
public:
    explicit Watchdog(int seconds = 60) : thread_([this, seconds] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cond_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: test hung for %d s\n", seconds);
            std::abort();
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cond_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    bool done_ = false;
    std::thread thread_;
};

inline bool has_thread(int i) { return workerThreadPid[i].load() == getpid(); }

inline bool wait_until(bool (*predicate)(int), int arg, int seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!predicate(arg)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Takes the threads of the given workers away: each one's next wait for a command fails, which
// ends the thread. One execution hands every worker up to the last one an item, so each of them
// reports and waits again.
inline void end_worker_threads(const std::vector<int>& workers) {
    {
        // Threads created by the execution below would meet the failing wait at start-up already.
        Frame warmUp(WORKER_COUNT);
        ASSERT_EQ(warmUp.queue_and_execute(), 1);
        ASSERT_EQ(warmUp.deinit(), 1);
    }
    int last = 0;
    for (int w : workers) {
        fault::fail(fault::Call::CondWait, &workerRecords[w].wakeCond, fault::From::Workers, 1, EINVAL);
        last = w > last ? w : last;
    }
    Frame frame(last + 1);
    ASSERT_EQ(frame.queue_and_execute(), 1);
    for (int w : workers)
        ASSERT_TRUE(wait_until([](int i) { return !has_thread(i); }, w)) << "worker " << w << " kept its thread";
    ASSERT_EQ(frame.deinit(), 1);
}

// Test base: no failure rule, no stand-in record and no log line is carried from one test to
// the next.
class partition : public ::testing::Test {
protected:
    void SetUp() override {
        fault::clear();
        vorlink_standin_reset();
    }
    void TearDown() override {
        fault::clear();
        vorlink_standin_reset();
    }
    // Stand-in calls of one method index since the last reset.
    static int remote_calls(uint32_t method) {
        std::vector<VorlinkCall> calls(256);
        const size_t n = vorlink_standin_calls(calls.data(), calls.size());
        int count = 0;
        for (size_t i = 0; i < n && i < calls.size(); i++) count += calls[i].method == method;
        return count;
    }
    static std::string signal_line(pid_t before, pid_t now) {
        return "Signal Process, process ids " + std::to_string(before) + " " + std::to_string(now);
    }
    // The counts logged at completion, per worker.
    static std::vector<int> received_counts(const wdn_test::LogCapture& log) {
        std::vector<int> counts;
        for (const auto& line : log.lines()) {
            int worker = 0, count = 0;
            if (std::sscanf(line.text.c_str(), "Segment recd count i %d  count %d", &worker, &count) == 2)
                counts.push_back(count);
        }
        return counts;
    }
    Watchdog watchdog_{120};
};

}  // namespace wdn_test::sched

#endif
