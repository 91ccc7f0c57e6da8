// Epsilon filter: hand-worked regions, neighbour exclusion at epsilon, the packed copy, and a
// stride wider than the region.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "denoise/denoise_kernels.h"
#include "tests/support/kernel_check.h"
#include "wdn.h"

namespace {

struct Region {
    uint32_t rows, cols;
    int32_t epsilon;
    std::vector<int16_t> in, want;
};

TEST(denoise_kernels, epsilon_filter_worked_regions) {
    const Region cases[] = {
        // Centre 100 with differences +10 (up), -20 (left), +300 (right), +5 (down): S = -5 -> 99.
        // Elsewhere 400 is too far from all its neighbours and stays.
        {3, 3, 204, {0, 110, 0, 80, 100, 400, 0, 105, 0}, {19, 87, 11, 66, 99, 400, 19, 83, 11}},
        // Every output comes from unfiltered values: a filter reading its own output would give
        // the centre 62 and the right-hand corners 1.
        {3, 3, 204, {0, 0, 0, 0, 100, 0, 0, 0, 0}, {0, 10, 0, 10, 60, 10, 0, 10, 0}},
        // Four differences of -10: S = -40, -3.5 rounds down to -4; each edge sees +10 once.
        {3, 3, 204, {90, 90, 90, 90, 100, 90, 90, 90, 90}, {90, 91, 90, 91, 96, 91, 90, 91, 90}},
        // Differences of exactly epsilon and beyond are excluded: the centre keeps 100.
        {3, 3, 204, {0, 304, 0, -104, 100, 304, 0, 305, 0}, {-10, 304, 0, -83, 100, 304, -10, 305, 0}},
        // A 1 x 1 region has no neighbours.
        {1, 1, 204, {1234}, {1234}},
        // Corners see two neighbours: S = -20 -> -2 at (0, 0); (1, 1) sees +10, +10 -> +2.
        {2, 2, 102, {100, 90, 90, 80}, {98, 90, 90, 82}},
        // A single row: the ends see one neighbour; 101 is more than epsilon 100 away.
        {1, 4, 100, {0, 50, 151, 150}, {5, 45, 151, 150}},
        // Values at both ends of the 16-bit range.
        {1, 3, 204, {32767, 32667, 32767}, {32757, 32687, 32757}},
        {1, 2, 204, {-32768, -32668}, {-32758, -32678}},
        // Differences beyond 16 bits are summed in 32 bits.
        {1, 2, 70000, {-32768, 32767}, {-26214, 26213}},
        // No difference is below a negative epsilon.
        {1, 2, -5, {0, 3}, {0, 3}},
    };
    for (const Region& r : cases) {
        SCOPED_TRACE(testing::Message() << r.rows << "x" << r.cols << " first " << r.in[0]);
        std::vector<int16_t> plane = r.in, scratch(r.in.size());
        epsilon_filter_smooth(scratch.data(), plane.data(), r.rows, r.cols, r.cols, r.epsilon);
        EXPECT_TRUE(wdn_test::same_region(plane.data(), r.cols, r.want.data(), r.cols, r.cols, r.rows));
    }
}

// The vector table hands out the same function; a stride wider than the region leaves the
// values beside it alone, and the scratch needs exactly rows * cols values.
TEST(denoise_kernels, epsilon_filter_wide_stride_and_exact_scratch) {
    ASSERT_EQ(denoise_kernels_neon()->epsilon_filter_smooth, &epsilon_filter_smooth);
    ASSERT_EQ(denoise_kernels_c()->epsilon_filter_smooth, &epsilon_filter_smooth);
    const uint32_t rows = 5, cols = 7;
    wdn_test::Canvas<int16_t> canvas(cols, rows, cols, 16);
    canvas.fill([](size_t x, size_t y) { return static_cast<int16_t>((x * 37 + y * 91) % 150); });
    std::vector<int16_t> packed(rows * cols), packed_scratch(rows * cols);
    for (uint32_t y = 0; y < rows; y++)
        for (uint32_t x = 0; x < cols; x++) packed[y * cols + x] = canvas.row(y)[x];
    epsilon_filter_smooth(packed_scratch.data(), packed.data(), rows, cols, cols, 102);

    wdn_test::PageEndBuffer<int16_t> scratch(rows * cols);
    epsilon_filter_smooth(scratch.data(), canvas.data(), rows, cols, static_cast<uint32_t>(canvas.stride()), 102);
    EXPECT_TRUE(wdn_test::same_region(canvas.data(), canvas.stride(), packed.data(), cols, cols, rows));
    EXPECT_TRUE(canvas.border_intact());
}

}  // namespace
