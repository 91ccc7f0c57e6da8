// One frame with each of its platform calls failing in turn: every allocation, thread creation,
// mutex and condition-variable call, ION step and remote call the frame makes. After each faulted
// frame: the result is 0, or 1 with the frame complete (the right bytes); every heap block,
// descriptor and mapping the library took is given back or held for the next call (and then
// counted by held_memory); no thread is left over; the performance
// lock was taken and released once; chromaAborted is 0; and the next frame, on a healthy platform,
// succeeds with the right bytes.
//
// The walk runs twice: in a process whose workers and DSP session already exist (the steady
// state, where a frame of the same geometry allocates and maps nothing), and as the first frame
// of a fresh process (a forked child each time, holding nothing), where the worker threads are
// created, the buffers allocated, the DSP worker starts its module and the module is opened.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "manager/held_memory.h"
#include "platform/standin/ion_device_standin.h"
#include "platform/standin/perf_lock_standin.h"
#include "platform/standin/vorlink_standin.h"
#include "tests/faults/call_faults.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/process_probes.h"
#include "wdn.h"

namespace faults = wdn_test::faults;

namespace {

using faults::Kind;
using wdn_test::Frame;

// Four items (two luma segments, one Cb, one Cr) on the three workers with the DSP taking part:
// every worker runs, one gets a second item, and the chroma goes through all three chroma threads.
Frame test_frame() {
    Frame f(48, 64, 0, 0);
    f.req.segmentHeight = 32;
    f.req.overlapRows = 8;
    auto g = wdn_test::rng(7);
    f.fill_noisy(g, 12);
    return f;
}

using wdn_test::threads_now;

using wdn_test::threads_settled;

struct Outcome {
    int result = -1;
    bool bytesRight = false;
    std::string problems;  // empty when every check passed
};

void check(bool ok, const std::string& what, std::string& problems) {
    if (!ok) problems += what + "; ";
}

// Runs one frame (faulted when a failure is armed) and checks everything that must hold after it.
Outcome run_frame(const Frame& input, const Frame& expected, int threadsBefore) {
    Frame f = input;
    const PerfLockStandinStats lockBefore = perf_lock_standin_stats();
    const wdn::HeldMemory heldBefore = wdn::held_memory();
    faults::reset_counts();
    Outcome out;
    out.result = camera_denoising_manager(&f.req);
    const faults::Counts c = faults::counts();
    faults::fail_nth(faults::kMalloc, 0);
    const wdn::HeldMemory held = wdn::held_memory();
    const int64_t heldBlocks = static_cast<int64_t>(held.blocks) - static_cast<int64_t>(heldBefore.blocks);
    const int64_t heldMaps = static_cast<int64_t>(held.dspBuffers) - static_cast<int64_t>(heldBefore.dspBuffers);
    const int64_t dsp = static_cast<int64_t>(held.dspBuffers);
    const PerfLockStandinStats lockAfter = perf_lock_standin_stats();
    const IonStandinStats ion = ion_device_standin_stats();

    out.bytesRight = f.luma == expected.luma && f.chroma == expected.chroma;
    check(out.result == 0 || out.result == 1, "result " + std::to_string(out.result), out.problems);
    check(out.result != 1 || out.bytesRight, "result 1 with wrong bytes", out.problems);
    check(c.blocksAllocated - c.blocksFreed == heldBlocks,
          "heap blocks: " + std::to_string(c.blocksAllocated) + " allocated, " + std::to_string(c.blocksFreed) +
              " freed, " + std::to_string(heldBlocks) + " more held",
          out.problems);
    check(c.mappings - c.unmaps == heldMaps, "mappings: " + std::to_string(c.mappings) + " made, " +
                                                 std::to_string(c.unmaps) + " unmapped, " + std::to_string(heldMaps) +
                                                 " more held",
          out.problems);
    check(ion.live_handles == dsp && ion.live_device_fds == dsp && ion.live_share_fds == dsp,
          "ION: " + std::to_string(ion.live_handles) + " handles, " + std::to_string(ion.live_device_fds) +
              " device and " + std::to_string(ion.live_share_fds) + " buffer descriptors held",
          out.problems);
    check(ion.bad_requests == 0, "ION requests on wrong descriptors or handles", out.problems);
    check(lockAfter.acquired - lockBefore.acquired == 1 && lockAfter.released - lockBefore.released == 1 &&
              lockAfter.held == 0 && lockAfter.bad_releases == lockBefore.bad_releases,
          "performance lock not taken and released exactly once", out.problems);
    check(f.req.chromaAborted == 0, "chromaAborted is not 0", out.problems);
    check(global_abort == 0, "abort flag raised", out.problems);
    const int threads = threads_settled(threadsBefore);
    check(threads <= threadsBefore, std::to_string(threads) + " threads, " + std::to_string(threadsBefore) + " before",
          out.problems);
    return out;
}

// The whole walk from one process state. `fresh`: each step is the first frame of a forked child.
class Walk {
public:
    explicit Walk(bool fresh) : fresh_(fresh), input_(test_frame()), expected_(test_frame()) {}

    void run() {
        const uint32_t openedBefore = vorlink_standin_open_count();
        wdn_release_held_memory();  // the ION stand-in starts afresh below
        ion_device_standin_reset();
        ion_device_standin_enable(1);
        vorlink_standin_reset();
        std::vector<int64_t> perKind = healthy_counts();
        for (int k = 0; k < faults::kKindCount; k++)
            std::printf("%s: %lld calls\n", faults::name(static_cast<Kind>(k)), static_cast<long long>(perKind[k]));
        int64_t steps = 0;
        for (int k = 0; k < faults::kKindCount; k++) {
            const Kind kind = static_cast<Kind>(k);
            for (int64_t n = 1; n <= perKind[k]; n++, steps++) {
                SCOPED_TRACE(std::string(faults::name(kind)) + " call " + std::to_string(n) + " of " +
                             std::to_string(perKind[k]) + (fresh_ ? " (first frame of a process)" : ""));
                step(kind, n);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
        std::printf("%lld faulted frames\n", static_cast<long long>(steps));
        EXPECT_GT(perKind[faults::kRemoteInvoke], 0);
        if (fresh_) {
            EXPECT_GT(perKind[faults::kMalloc], 0);
            EXPECT_GT(perKind[faults::kIonIoctl], 0);
        } else {
            // A frame of the geometry before it reuses what that frame allocated and mapped.
            EXPECT_EQ(perKind[faults::kMalloc], 0);
            EXPECT_EQ(perKind[faults::kMmap], 0);
            EXPECT_EQ(perKind[faults::kIonIoctl], 0);
        }
        // A process that has not opened the module yet opens it in its first frame.
        if (fresh_ && openedBefore == 0) {
            EXPECT_GT(perKind[faults::kRemoteOpen], 0);
        }
    }

private:
    // The reference bytes (a healthy frame) and the calls of each kind a healthy frame makes.
    std::vector<int64_t> healthy_counts() {
        std::vector<int64_t> counts(faults::kKindCount, 0);
        if (!fresh_) {
            Frame f = input_;
            EXPECT_EQ(camera_denoising_manager(&f.req), 1);  // workers and DSP session now exist
            expected_ = f;
            threads_ = threads_settled(0);
            Frame g = input_;
            faults::reset_counts();
            EXPECT_EQ(camera_denoising_manager(&g.req), 1);
            const faults::Counts c = faults::counts();
            for (int k = 0; k < faults::kKindCount; k++) counts[k] = c.calls[k];
            return counts;
        }
        // In a child: the first frame of a process, its counts and its bytes, sent back through a pipe.
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            wdn_release_held_memory();  // what the parent holds is not this process's first frame's
            Frame f = input_;
            faults::reset_counts();
            const int result = camera_denoising_manager(&f.req);
            const faults::Counts c = faults::counts();
            const int threads = threads_settled(0);
            bool ok = write(fds[1], &result, sizeof result) == sizeof result &&
                      write(fds[1], &threads, sizeof threads) == sizeof threads &&
                      write(fds[1], c.calls, sizeof c.calls) == sizeof c.calls &&
                      write(fds[1], f.luma.data(), f.luma.size()) == static_cast<ssize_t>(f.luma.size()) &&
                      write(fds[1], f.chroma.data(), f.chroma.size()) == static_cast<ssize_t>(f.chroma.size());
            _exit(ok ? 0 : 1);
        }
        close(fds[1]);
        int result = 0;
        int64_t calls[faults::kKindCount];
        bool ok = read_all(fds[0], &result, sizeof result) && read_all(fds[0], &threads_, sizeof threads_) &&
                  read_all(fds[0], calls, sizeof calls) &&
                  read_all(fds[0], expected_.luma.data(), expected_.luma.size()) &&
                  read_all(fds[0], expected_.chroma.data(), expected_.chroma.size());
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(ok && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "healthy first frame in a child";
        EXPECT_EQ(result, 1);
        for (int k = 0; k < faults::kKindCount; k++) counts[k] = calls[k];
        return counts;
    }

    static bool read_all(int fd, void* p, size_t n) {
        auto* b = static_cast<uint8_t*>(p);
        while (n > 0) {
            const ssize_t r = read(fd, b, n);
            if (r <= 0) return false;
            b += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    // The faulted frame, then a healthy one; both checked.
    std::string faulted_then_healthy(Kind kind, int64_t n, int* result) {
        faults::fail_nth(kind, n);
        const Outcome faulted = run_frame(input_, expected_, threads_);
        *result = faulted.result;
        std::string problems;
        if (!faulted.problems.empty()) problems += "faulted frame: " + faulted.problems;
        const Outcome healthy = run_frame(input_, expected_, threads_);
        if (!healthy.problems.empty()) problems += "next frame: " + healthy.problems;
        if (healthy.result != 1 || !healthy.bytesRight) problems += "next frame did not succeed with the right bytes; ";
        const int threads = threads_settled(threads_);
        if (threads != threads_)
            problems += "after the next frame " + std::to_string(threads) + " threads, " + std::to_string(threads_) +
                        " expected; ";
        return problems;
    }

    void step(Kind kind, int64_t n) {
        int result = -1;
        if (!fresh_) {
            const std::string problems = faulted_then_healthy(kind, n, &result);
            EXPECT_EQ(problems, "");
            return;
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            wdn_release_held_memory();
            const std::string problems = faulted_then_healthy(kind, n, &result);
            const bool ok = write(fds[1], problems.data(), problems.size()) == static_cast<ssize_t>(problems.size());
            _exit(ok ? 0 : 1);
        }
        close(fds[1]);
        std::string problems;
        char buf[512];
        ssize_t r;
        while ((r = read(fds[0], buf, sizeof buf)) > 0) problems.append(buf, static_cast<size_t>(r));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with status " << status;
        EXPECT_EQ(problems, "");
    }

    bool fresh_;
    Frame input_;
    Frame expected_;
    int threads_ = 0;
};

TEST(faults, each_call_of_a_steady_frame_fails_in_turn) { Walk(false).run(); }

TEST(faults, each_call_of_a_first_frame_fails_in_turn) { Walk(true).run(); }

}  // namespace
