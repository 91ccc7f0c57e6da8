// The buffers the library keeps between calls: frames of other geometries one after another come
// out exactly as each does from a process that holds nothing, a frame no larger than one before it
// allocates nothing, a larger one grows what is held, a failing allocation while growing fails the
// frame (or only an item, which is run again) without leaking, and the release gives everything
// back. Under ASan a stale size shows as an overrun.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "manager/held_memory.h"
#include "platform/standin/ion_device_standin.h"
#include "tests/faults/call_faults.h"
#include "tests/support/frame_fixture.h"
#include "wdn.h"

namespace faults = wdn_test::faults;

namespace {

using wdn_test::Frame;

struct Geometry {
    const char* name;
    uint32_t w, h, format, complexity, segmentHeight, overlap;
};

// Small to large in each layout: the frame's size, its segments and its pipeline all change.
const Geometry kSmall{"small", 48, 64, 0, 1, 32, 8};
const Geometry kLarge{"large", 192, 160, 0, 1, 48, 16};
const Geometry kLargeHalf{"large half-resolution", 192, 160, 0, 0, 48, 16};
const Geometry kWideSeparate{"wide, separate planes", 320, 64, 1, 1, 32, 8};

Frame noisy(const Geometry& g) {
    Frame f(g.w, g.h, 0, g.format);
    f.req.segmentHeight = g.segmentHeight;
    f.req.overlapRows = g.overlap;
    f.req.lumaComplexity = f.req.chromaComplexity = g.complexity;
    auto r = wdn_test::rng(g.w * 7 + g.h + g.format);
    f.fill_noisy(r, 12);
    return f;
}

// The frame from a state that holds nothing.
Frame reference(const Geometry& g) {
    wdn_release_held_memory();
    Frame f = noisy(g);
    EXPECT_EQ(camera_denoising_manager(&f.req), 1) << g.name;
    wdn_release_held_memory();
    return f;
}

bool same_bytes(const Frame& a, const Frame& b) { return a.luma == b.luma && a.chroma == b.chroma && a.cb == b.cb; }

struct Step {
    int result;
    bool bytesRight;
    int64_t mallocs;
    int64_t leftOver;  // blocks allocated and not freed, less the growth of what is held
    wdn::HeldMemory held;
};

Step run(const Geometry& g, const Frame& expected) {
    Frame f = noisy(g);
    const wdn::HeldMemory before = wdn::held_memory();
    faults::reset_counts();
    Step s;
    s.result = camera_denoising_manager(&f.req);
    const faults::Counts c = faults::counts();
    faults::fail_nth(faults::kMalloc, 0);
    s.held = wdn::held_memory();
    s.bytesRight = same_bytes(f, expected);
    s.mallocs = c.calls[faults::kMalloc];
    s.leftOver = (c.blocksAllocated - c.blocksFreed) -
                 (static_cast<int64_t>(s.held.blocks) - static_cast<int64_t>(before.blocks));
    return s;
}

class HeldMemory : public ::testing::Test {
protected:
    void SetUp() override {
        ion_device_standin_enable(0);  // the CPU workers only: every item's buffers are the workers'
        wdn_release_held_memory();
    }
    void TearDown() override { wdn_release_held_memory(); }
};

TEST_F(HeldMemory, FramesOfOtherSizesReuseOrGrowWhatIsHeld) {
    const std::vector<Geometry> all{kSmall, kLarge, kLargeHalf, kWideSeparate};
    std::vector<Frame> expected;
    for (const Geometry& g : all) expected.push_back(reference(g));
    auto expected_of = [&](const Geometry& g) -> const Frame& {
        for (size_t i = 0; i < all.size(); i++)
            if (all[i].name == g.name) return expected[i];
        return expected[0];
    };
    // grows: the frame needs more than anything before it held.
    const struct {
        const Geometry& g;
        bool grows;
    } sequence[] = {
        {kSmall, true},     {kSmall, false}, {kLarge, true},        {kSmall, false},     {kLarge, false},
        {kLargeHalf, true}, {kLarge, false}, {kWideSeparate, true}, {kLargeHalf, false}, {kSmall, false},
    };
    size_t heldBytes = 0;
    for (const auto& step : sequence) {
        SCOPED_TRACE(step.g.name);
        const Step s = run(step.g, expected_of(step.g));
        EXPECT_EQ(s.result, 1);
        EXPECT_TRUE(s.bytesRight);
        EXPECT_EQ(s.leftOver, 0);
        if (step.grows) {
            EXPECT_GT(s.mallocs, 0);
            EXPECT_GT(s.held.bytes, heldBytes);
        } else {
            EXPECT_EQ(s.mallocs, 0);
            EXPECT_EQ(s.held.bytes, heldBytes);
        }
        heldBytes = s.held.bytes;
    }
    wdn_release_held_memory();
    const wdn::HeldMemory none = wdn::held_memory();
    EXPECT_EQ(none.blocks, 0u);
    EXPECT_EQ(none.bytes, 0u);
}

// Each allocation a larger frame makes to grow what a smaller one left fails in turn: a failure
// in the manager fails the frame and gives its buffers back; one in a worker fails that item,
// which the worker runs again. Either way nothing leaks and the next frame is right.
TEST_F(HeldMemory, FailingGrowthLeaksNothingAndTheNextFrameIsRight) {
    const Frame expected = reference(kLarge);
    run(kSmall, reference(kSmall));
    // What growing from the small frame to the large one allocates.
    const Step healthy = run(kLarge, expected);
    ASSERT_EQ(healthy.result, 1);
    ASSERT_GT(healthy.mallocs, 0);
    int failedFrames = 0;
    for (int64_t n = 1; n <= healthy.mallocs; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(healthy.mallocs));
        wdn_release_held_memory();
        run(kSmall, reference(kSmall));
        faults::reset_counts();
        faults::fail_nth(faults::kMalloc, n);
        Frame f = noisy(kLarge);
        const wdn::HeldMemory before = wdn::held_memory();
        const int result = camera_denoising_manager(&f.req);
        const faults::Counts c = faults::counts();
        const bool failed = faults::delivered();
        faults::fail_nth(faults::kMalloc, 0);
        const wdn::HeldMemory after = wdn::held_memory();
        EXPECT_TRUE(failed);
        EXPECT_TRUE(result == 0 || (result == 1 && same_bytes(f, expected))) << "result " << result;
        EXPECT_EQ(c.blocksAllocated - c.blocksFreed,
                  static_cast<int64_t>(after.blocks) - static_cast<int64_t>(before.blocks));
        failedFrames += result == 0;
        const Step next = run(kLarge, expected);
        EXPECT_EQ(next.result, 1);
        EXPECT_TRUE(next.bytesRight);
        EXPECT_EQ(next.leftOver, 0);
    }
    // The manager's own growth (its chroma planes, arrays and staging) fails the frame.
    EXPECT_GT(failedFrames, 0);
}

}  // namespace
