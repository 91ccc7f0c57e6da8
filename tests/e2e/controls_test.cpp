// The shrinkage controls a frame's tuning blocks produce, as the vector edge-weighting kernel
// receives them from the pipeline (the kernel is wrapped at link time and recorded).
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <tuple>

#include "common/cpu_select.h"
#include "tests/support/call_wrap.h"
#include "tests/support/frame_fixture.h"

namespace {

using Controls = std::tuple<int32_t, uint32_t, int32_t, int32_t, int32_t>;  // F, E, T, D, G
std::mutex mutex;
std::multiset<Controls> seen;

}  // namespace

namespace {

void hook_edge_weighting(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride, int32_t flatWeight,
                         uint32_t edgeLimit, int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(Controls{flatWeight, edgeLimit, threshold, diagonalThreshold, edgeGain});
    }
    wdn_test::wrap::real_edge_weighting(plane, width, height, stride, flatWeight, edgeLimit, threshold,
                                        diagonalThreshold, edgeGain);
}

#if defined(WDN_HAVE_NEON)
// Every level is shrunk a band of rows at a time (level 0 in the plane's quadrant layout, levels
// 1 to 3 with their lower bands in a store of their own): each level's controls are recorded
// once per item, from the band that starts at row 0.
void hook_edge_weighting_rows_neon(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                   int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                   int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow, uint32_t endRow) {
    if (firstRow == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(Controls{flatWeight, edgeLimit, threshold, diagonalThreshold, edgeGain});
    }
    wdn_test::wrap::real_edge_weighting_rows_neon(plane, width, height, stride, flatWeight, edgeLimit, threshold,
                                                  diagonalThreshold, edgeGain, firstRow, endRow);
}
void hook_edge_weighting_split_rows_neon(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t width,
                                         uint32_t height, uint32_t stride, int32_t flatWeight, uint32_t edgeLimit,
                                         int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain,
                                         uint32_t firstRow, uint32_t endRow) {
    if (firstRow == 0) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert(Controls{flatWeight, edgeLimit, threshold, diagonalThreshold, edgeGain});
    }
    wdn_test::wrap::real_edge_weighting_split_rows_neon(plane, lower, lowerStride, width, height, stride, flatWeight,
                                                        edgeLimit, threshold, diagonalThreshold, edgeGain, firstRow,
                                                        endRow);
}
#endif

struct Install {
    Install() {
        wdn_test::wrap::on_edge_weighting(&hook_edge_weighting);
#if defined(WDN_HAVE_NEON)
        wdn_test::wrap::on_edge_weighting_rows_neon(&hook_edge_weighting_rows_neon);
        wdn_test::wrap::on_edge_weighting_split_rows_neon(&hook_edge_weighting_split_rows_neon);
#endif
    }
};
const Install install;

}  // namespace

namespace {

// Band thresholds of 3 and diagonal thresholds of 2 at every level: luma T 3, D 2, edgeLimit 15,
// gain (32768 - 6554) / 15 = 1747; chroma edgeLimit 23, gain 32768 / 23 = 1424.
TEST(Controls, ExampleValuesReachTheKernel) {
#if !defined(WDN_HAVE_NEON)
    GTEST_SKIP() << "built without the vector kernels, which are the ones recorded";
#endif
    // With --cpu=c the pipeline calls the scalar kernel, which the wrap does not see.
    if (!wdn_cpu_use_vector()) GTEST_SKIP() << "the scalar kernels are forced; the vector ones are recorded";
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
