// Every way the entry point can refuse or fail a frame: the message, result 0, the performance
// lock released exactly once, chromaAborted 0 afterwards, and the caller's planes untouched.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/standin/perf_lock_standin.h"
#include "tests/manager/call_wraps.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using wdn_test::Frame;

// One row of the table that RefusesCleanly runs. A row spoils a valid request through mutate, or
// makes a wrapped call fail through inject, and gives the log text that must result.
struct ExitCase {
    const char* name;
    uint32_t format;
    // Runs before the reference copy of the frame is taken, so whatever it changes counts as the
    // starting state.
    std::function<void(Frame&)> mutate;
    // Runs after arm_wraps, which would otherwise clear the settings it makes.
    std::function<void(wdn_test::CallWraps&)> inject;
    // Matched as a part of a log line, so it may be just the fragment that tells this refusal from
    // the others.
    std::string message;
    bool reachesQueue;  // items were queued before the failure
};

// Test names and failure messages show the case's name, not the record's bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

void no_injection(wdn_test::CallWraps&) {}
void no_change(Frame&) {}

const ExitCase kExits[] = {
    {"subsampling3", 0, [](Frame& f) { f.req.subsampling = 3; }, no_injection,
     "Error wrong subsampling format passed, H1V1 needs small change in code, buffer allocation part  3", false},
    {"planeFormat2", 0, [](Frame& f) { f.req.planeFormat = 2; }, no_injection,
     "Error wrong plane format passed 2", false},
    {"segmentHeight0", 0, [](Frame& f) { f.req.segmentHeight = 0; }, no_injection, "segmentHeight 0", false},
    {"segmentHeightOdd", 1, [](Frame& f) { f.req.segmentHeight = 63; }, no_injection, "segmentHeight 63", false},
    {"width0", 0, [](Frame& f) { f.req.width = 0; }, no_injection, "width 0", false},
    {"height0", 1, [](Frame& f) { f.req.height = 0; }, no_injection, "height 0", false},
    {"overlapAboveSegment", 0, [](Frame& f) { f.req.overlapRows = 40; f.req.segmentHeight = 32; }, no_injection,
     "overlapRows 40", false},
    {"overlapOdd", 1, [](Frame& f) { f.req.overlapRows = 7; }, no_injection, "overlapRows 7", false},
    {"chromaWidth17", 0, [](Frame& f) { f.req.width = 35; }, no_injection,
     "chroma width 17 is below the minimum of 18", false},
    {"chromaHeight17", 1, [](Frame& f) { f.req.height = 35; }, no_injection,
     "chroma height 17 is below the minimum of 18", false},
    {"chromaTooNarrow", 0, [](Frame& f) { f.req.width = 32; }, no_injection,
     "chroma width 16 is below the minimum of 18", false},
    {"segmentTooShort", 0, [](Frame& f) { f.req.segmentHeight = 30; f.req.overlapRows = 0; }, no_injection,
     "works on 8 rows", false},
    {"hugeFrame", 0, [](Frame& f) { f.req.width = 65536; f.req.height = 32768; }, no_injection,
     "width x height 2147483648", false},
    {"hugeWorkingImage", 1, [](Frame& f) { f.req.width = 1u << 20; f.req.height = 64; f.req.segmentHeight = 2048; }, no_injection,
     "width x (segmentHeight + 2 x overlapRows)", false},
    {"hugeStaging", 1,
     [](Frame& f) { f.req.width = 32768; f.req.height = 32768; f.req.segmentHeight = 8192; f.req.overlapRows = 8192; },
     no_injection, "overlap staging 3221225472 exceeds 2^31 bytes", false},
    {"nullLumaPlane", 0, [](Frame& f) { f.req.lumaPlane = nullptr; }, no_injection, "lumaPlane is NULL", false},
    {"nullLumaParams", 1, [](Frame& f) { f.req.lumaParams = nullptr; }, no_injection, "lumaParams is NULL", false},
    {"nullChromaPlane", 0, [](Frame& f) { f.req.chromaPlane = nullptr; }, no_injection, "chromaPlane is NULL", false},
    {"nullCbPlane", 1, [](Frame& f) { f.req.cbPlane = nullptr; }, no_injection, "cbPlane is NULL", false},
    {"nullChromaParams", 0, [](Frame& f) { f.req.chromaParams = nullptr; }, no_injection, "chromaParams is NULL", false},
    {"cbPlaneAllocation", 0, no_change, [](wdn_test::CallWraps& w) { w.failMallocAt = 1; },
     "Cb plane allocation or Cr plane allocation failed", false},
    {"crPlaneAllocation", 0, no_change, [](wdn_test::CallWraps& w) { w.failMallocAt = 2; },
     "Cb plane allocation or Cr plane allocation failed", false},
    {"separateThread", 0, no_change, [](wdn_test::CallWraps& w) { w.failSeparateThread = true; },
     "Separate planes failed", false},
    {"queueAllocation", 0, no_change, [](wdn_test::CallWraps& w) { w.failMallocAt = 3; },
     "workparam.ptopofQueue Heap Memory allocation failed", false},
    {"itemAllocation", 1, no_change, [](wdn_test::CallWraps& w) { w.failMallocAt = 2; },
     "workparam.ptopofQueue Heap Memory allocation failed", false},
    {"topStagingAllocation", 0, no_change, [](wdn_test::CallWraps& w) { w.failMallocAt = 5; },
     "workparam.ptopofQueue Heap Memory allocation failed", false},
    {"bottomStagingAllocation", 1, no_change, [](wdn_test::CallWraps& w) { w.failMallocAt = 4; },
     "workparam.ptopofQueue Heap Memory allocation failed", false},
    {"elevenSegments", 0,
     [](Frame& f) {
         f = Frame(96, 352, 0, f.format);
         f.req.segmentHeight = 32;
         f.req.overlapRows = 8;
     },
     no_injection,
     "dynamic_work_partition_init failed", false},
    {"firstAdd", 0, no_change, [](wdn_test::CallWraps& w) { w.failAddAt = 1; }, "dynamic_work_partition_add failed", true},
    {"chromaAdd", 1, no_change, [](wdn_test::CallWraps& w) { w.failAddAt = 3; }, "dynamic_work_partition_add failed", true},
    {"execute", 0, no_change, [](wdn_test::CallWraps& w) { w.execute = wdn_test::ExecuteMode::Fail; },
     "dynamic_work_partition_execute failed", true},
    // Execution is skipped here so that the frame stays as it was; the join thread that did start
    // writes back the unchanged chroma.
    {"firstJoinThread", 0, no_change,
     [](wdn_test::CallWraps& w) { w.failJoinThread = 1; w.execute = wdn_test::ExecuteMode::SkipSucceed; },
     "Join planes failed", true},
    {"secondJoinThread", 0, no_change,
     [](wdn_test::CallWraps& w) { w.failJoinThread = 2; w.execute = wdn_test::ExecuteMode::SkipSucceed; },
     "Join planes failed", true},
};

class ManagerExit : public ::testing::TestWithParam<ExitCase> {};

// The order of the set-up matters: valid defaults, then mutate, the reference copy, arming, inject
// and the call. The wrappers are disarmed before the checks, which read the records they left.
TEST_P(ManagerExit, RefusesCleanly) {
    const ExitCase& c = GetParam();
    // These defaults are accepted as they stand, so each row fails only for what it changes. 128
    // luma rows at segmentHeight 64 give two luma segments, and 64 chroma rows give one band. The
    // queue order is then luma, Cb, Cr, luma, which makes the third add in the chromaAdd row the
    // Cr item.
    Frame frame(96, 128, 0, c.format);
    // A fixed seed repeats the same frame on each run, and noise gives the denoiser something to
    // change, so planes that stay equal mean something.
    auto g = wdn_test::rng(7);
    frame.fill_noisy(g, 10);
    frame.req.segmentHeight = 64;
    frame.req.overlapRows = 16;
    frame.req.chromaAborted = 5;  // any value: the library must leave 0
    c.mutate(frame);
    // Taken after mutate because a row may replace the frame altogether.
    const Frame before = frame;

    // The counters outlive a single test, so they are cleared for the exact counts below to hold.
    perf_lock_standin_reset();
    wdn_test::LogCapture log;
    // Armed only once the frame copy and log capture exist, so that set-up work cannot use up the
    // malloc count.
    wdn_test::arm_wraps();
    c.inject(wdn_test::wraps());
    const int result = camera_denoising_manager(&frame.req);
    wdn_test::disarm_wraps();

    EXPECT_EQ(result, 0);
    // Exactly one line may carry the text: a failure reported twice on its way out fails the test
    // as well.
    EXPECT_EQ(log.count_containing(c.message), 1) << "expected message: " << c.message;
    EXPECT_EQ(log.find(c.message).prio, 6);
    EXPECT_EQ(log.find(c.message).tag, "orvix-DENOISE");
    EXPECT_EQ(frame.req.chromaAborted, 0);
    const PerfLockStandinStats lock = perf_lock_standin_stats();
    // One acquisition is expected even when the request itself is refused, so the entry point has
    // to take the lock before it checks the arguments, and each early return has to give it back.
    EXPECT_EQ(lock.acquired, 1);
    EXPECT_EQ(lock.released, 1);
    EXPECT_EQ(lock.bad_releases, 0);
    EXPECT_EQ(lock.held, 0);
    EXPECT_EQ(lock.last_duration_ms, 1000);
    // No item's result may reach the planes. The execute and join rows stop the work in the
    // wrapper, and the rows that fail an add must return before the work is run.
    EXPECT_EQ(frame.luma, before.luma);
    EXPECT_EQ(frame.chroma, before.chroma);
    EXPECT_EQ(frame.cb, before.cb);
    // Holds for firstAdd too, whose single item was refused, because the wrapper records an item
    // before it fails the add.
    EXPECT_EQ(!wdn_test::wraps().queued.empty(), c.reachesQueue);
    // Queued items are wound down before their buffers go; refusals never reach the workers.
    EXPECT_EQ(wdn_test::wraps().deinitCalls, c.reachesQueue ? 1 : 0);
}

// The case name becomes part of the test name, so googletest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Exits, ManagerExit, ::testing::ValuesIn(kExits),
                         [](const ::testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

// The performance lock is requested with the three resource codes, and a healthy call after
// every kind of failure succeeds.
TEST(ManagerLock, RequestsTheResourcesAndRecoversAfterFailures) {
    Frame frame(96, 128, 0, 0);
    frame.req.segmentHeight = 64;
    perf_lock_standin_reset();
    wdn_test::arm_wraps();
    // Execution stays real here, unlike in the secondJoinThread row, so the planes may change;
    // this test checks just the results and the lock.
    wdn_test::wraps().failJoinThread = 2;
    EXPECT_EQ(camera_denoising_manager(&frame.req), 0);
    wdn_test::disarm_wraps();
    // The same request is used again. failJoinThread is still 2 in the records, but a disarmed
    // wrapper ignores it.
    EXPECT_EQ(camera_denoising_manager(&frame.req), 1);
    const PerfLockStandinStats lock = perf_lock_standin_stats();
    // The counters were reset once, before both calls, so the failed call and the good one add one
    // each.
    EXPECT_EQ(lock.acquired, 2);
    EXPECT_EQ(lock.released, 2);
    EXPECT_EQ(lock.last_count, 3);
    // Compared by position, so the order of the codes counts as well as their values.
    EXPECT_EQ(lock.last_list[0], 0x702);
    EXPECT_EQ(lock.last_list[1], 0x20F);
    EXPECT_EQ(lock.last_list[2], 0x30F);
}

// Requests the header documents as accepted, at the edges of the range.
TEST(ManagerRange, AcceptsTheEdgesOfTheRange) {
    struct Geometry { uint32_t w, h, sub, n, o, flags; };
    // In the first row chroma is 36 / 2 = 18 wide, the minimum named by the chromaTooNarrow
    // message. In the second, 320 / 32 gives the ten segments. The last cuts 72 luma rows into
    // four segments of 18.
    const Geometry cases[] = {
        {36, 36, 0, 64, 0, 0},      // smallest chroma width, one segment
        {64, 320, 0, 32, 8, 0},     // exactly ten segments
        {40, 40, 2, 40, 40, 0},     // overlap equal to the segment height
        {64, 72, 1, 18, 0, 0},      // segments of exactly the minimum rows
    };
    for (const auto& c : cases) {
        Frame frame(c.w, c.h, c.sub, 0);
        frame.req.segmentHeight = c.n;
        frame.req.overlapRows = c.o;
        frame.req.processFlags = c.flags;
        // The geometry is added to the message because the loop sets no trace to show which row
        // failed.
        EXPECT_EQ(camera_denoising_manager(&frame.req), 1) << c.w << "x" << c.h << " N " << c.n << " O " << c.o;
    }
    // Luma left alone: its plane and tuning block are not needed.
    Frame chromaOnly(64, 64, 0, 1);
    // With this flag the luma plane is not processed, so the null pointers that the nullLumaPlane
    // and nullLumaParams rows see refused are accepted here.
    chromaOnly.req.processFlags = 1;
    chromaOnly.req.lumaPlane = nullptr;
    chromaOnly.req.lumaParams = nullptr;
    EXPECT_EQ(camera_denoising_manager(&chromaOnly.req), 1);
}

}  // namespace

// A successful call: interleaved chroma winds the workers down once, while the join threads run;
// separate planes leave them as they are.
TEST(ManagerWindDown, OnlyInterleavedChromaWindsDownOnSuccess) {
    for (uint32_t format : {0u, 1u}) {
        SCOPED_TRACE("planeFormat " + std::to_string(format));
        Frame frame(96, 128, 0, format);
        frame.req.segmentHeight = 64;
        auto g = wdn_test::rng(4);
        frame.fill_noisy(g, 8);
        // Nothing is set to fail; the wrappers are armed just to count. They count on this thread
        // alone, so the wind-down seen here is one made by the calling thread.
        wdn_test::arm_wraps();
        const int result = camera_denoising_manager(&frame.req);
        const int executes = wdn_test::wraps().executeCalls, deinits = wdn_test::wraps().deinitCalls;
        wdn_test::disarm_wraps();
        ASSERT_EQ(result, 1);
        EXPECT_EQ(executes, 1);
        // This differs from the failure path, where the chromaAdd row expects one wind-down for
        // separate planes too.
        EXPECT_EQ(deinits, format == 0 ? 1 : 0);
    }
}

// No request at all: refused with a message before anything is taken, the lock included.
TEST(ManagerExit, NullRequestIsRefused) {
    wdn_test::LogCapture log;
    const PerfLockStandinStats before = perf_lock_standin_stats();
    EXPECT_EQ(camera_denoising_manager(nullptr), 0);
    const PerfLockStandinStats after = perf_lock_standin_stats();
    EXPECT_EQ(log.count("camera_denoising_manager: Denoise Object is NULL\n"), 1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(after.acquired, before.acquired);
    EXPECT_EQ(after.held, 0);
}
