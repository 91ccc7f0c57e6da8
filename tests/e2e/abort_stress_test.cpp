// Interleaved frames while another thread raises the abort flag at random moments: every call
// returns 1 with chromaAborted 0, and each half of the chroma plane (the two join threads' bands)
// holds either the denoised or the original bytes, never anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/support/frame_fixture.h"

namespace {

using wdn_test::Frame;

TEST(AbortStress, RandomAbortsLeaveWholeBands) {
#if defined(__arm__)
    const int frames = 40;  // under the emulator
#else
    const int frames = 200;
#endif
    Frame original(96, 160, 0, 0);
    original.req.segmentHeight = 64;
    auto g = wdn_test::rng(31);
    original.fill_noisy(g, 12);
    Frame reference = original;
    ASSERT_EQ(camera_denoising_manager(&reference.req), 1);

    const size_t half = size_t(original.hc / 2) * original.wc * 2;
    std::atomic<bool> stop{false};
    std::thread aborter([&] {
        auto r = wdn_test::rng(32);
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(r() % 400));
            wdn_abort();
        }
    });
    int skippedBands = 0;
    for (int i = 0; i < frames; i++) {
        Frame f = original;
        ASSERT_EQ(camera_denoising_manager(&f.req), 1);
        ASSERT_EQ(f.req.chromaAborted, 0);
        ASSERT_EQ(f.luma, reference.luma) << "luma never depends on the abort";
        for (size_t band = 0; band < 2; band++) {
            const size_t begin = band * half, end = band ? f.chroma.size() : half;
            const bool denoised = std::equal(f.chroma.begin() + begin, f.chroma.begin() + end,
                                             reference.chroma.begin() + begin);
            const bool untouched = std::equal(f.chroma.begin() + begin, f.chroma.begin() + end,
                                              original.chroma.begin() + begin);
            ASSERT_TRUE(denoised || untouched) << "frame " << i << " band " << band;
            skippedBands += !denoised;
        }
    }
    stop = true;
    aborter.join();
    wdn_abort_done();
    EXPECT_GT(skippedBands, 0) << "no abort ever reached a chroma thread";
}

}  // namespace
