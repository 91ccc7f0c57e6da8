// The shrinkage controls a frame's tuning blocks produce, as the vector edge-weighting kernel
// receives them from the pipeline (the kernel is wrapped at link time and recorded).
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <tuple>

#include "tests/support/frame_fixture.h"

namespace {

using Controls = std::tuple<int32_t, uint32_t, int32_t, int32_t, int32_t>;  // F, E, T, D, G
std::mutex mutex;
std::multiset<Controls> seen;

}  // namespace

extern "C" void __real_edge_weighting(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                      int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                      int32_t diagonalThreshold, int32_t edgeGain);

extern "C" __attribute__((visibility("default"))) void __wrap_edge_weighting(
    int16_t* plane, uint32_t width, uint32_t height, uint32_t stride, int32_t flatWeight,
    uint32_t edgeLimit, int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(Controls{flatWeight, edgeLimit, threshold, diagonalThreshold, edgeGain});
    }
    __real_edge_weighting(plane, width, height, stride, flatWeight, edgeLimit, threshold,
                          diagonalThreshold, edgeGain);
}

namespace {

// Band thresholds of 3 and diagonal thresholds of 2 at every level: luma T 3, D 2, edgeLimit 15,
// gain (32768 - 6554) / 15 = 1747; chroma edgeLimit 23, gain 32768 / 23 = 1424.
TEST(Controls, ExampleValuesReachTheKernel) {
#if !defined(WDN_HAVE_NEON)
    GTEST_SKIP() << "built without the vector kernels, which are the ones recorded";
#endif
    wdn_test::Frame f(128, 256, 0, 0);
    f.req.segmentHeight = 64;
    f.lumaParams = wdn_test::params_all(3, 2);
    f.chromaParams = wdn_test::params_all(3, 2);
    auto g = wdn_test::rng(4);
    f.fill_noisy(g, 8);
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.clear();
    }
    ASSERT_EQ(camera_denoising_manager(&f.req), 1);
    std::lock_guard<std::mutex> lock(mutex);
    const Controls luma{6554, 15, 3, 2, 1747};
    const Controls chroma{0, 23, 3, 2, 1424};
    EXPECT_EQ(std::set<Controls>(seen.begin(), seen.end()), (std::set<Controls>{luma, chroma}));
    // Four levels per item: four luma segments, and two Cb and two Cr segments.
    EXPECT_EQ(seen.count(luma), 4u * 4u);
    EXPECT_EQ(seen.count(chroma), 4u * 4u);
}

}  // namespace
