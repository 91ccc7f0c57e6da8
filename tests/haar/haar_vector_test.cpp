// The vector kernels against the scalar references, value for value: sizes from 1x1 to a frame
// segment, odd and unaligned, inputs ending at an inaccessible page, outputs inside canaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/haar/haar_test_util.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "transform/haar_kernels.h"

namespace {

using wdn_test::first_mismatch;
using wdn_test::Output;

struct Size {
    uint32_t width, height;
};

// Minimum sizes of the contract (16 x 2), widths around the 16-pixel step and its tails, around
// the 64-pixel group of four steps (exactly one group; one group and a pixel-pair tail), odd
// sizes, sizes under the contract (down to 1 x 1), and frame-segment sizes.
const Size kForwardSizes[] = {
    {16, 2}, {17, 2}, {16, 3}, {17, 3}, {18, 4}, {31, 5}, {32, 2}, {33, 7}, {34, 6}, {48, 9}, {63, 11},
    {64, 2}, {71, 3}, {80, 4},
    {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {1, 5}, {7, 3}, {15, 15}, {15, 2},
    {4000, 544}, {2000, 272}, {4001, 545}, {2001, 3},
};

// Pixels: uniform, or only the extremes 0 and 255 (largest sums and differences).
std::vector<uint8_t> pixels(std::mt19937_64& rng, size_t n, bool extremes) {
    std::vector<uint8_t> v(n);
    for (auto& p : v) p = extremes ? ((rng() & 1) ? 255 : 0) : static_cast<uint8_t>(rng());
    return v;
}

TEST(haar, forward_vector_matches_scalar) {
    uint64_t salt = 0;
    for (const Size& s : kForwardSizes) {
        const size_t n = static_cast<size_t>(s.width) * s.height;
        for (size_t misalign : {0, 2}) {
            for (bool extremes : {false, true}) {
                SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << ", start " << misalign
                                                << " bytes off, " << (extremes ? "0/255" : "uniform") << " pixels");
                auto rng = wdn_test::rng(++salt);
                const auto values = pixels(rng, n, extremes);
                wdn_test::PageEndBuffer<uint8_t> src(n, misalign);
                std::copy(values.begin(), values.end(), src.data());
                Output<int16_t> ref(n, misalign, 0x1111), vec(n, misalign, 0x2222);
                haar_kernels_c()->dwt_haar2d(src.data(), ref.data(), s.width, s.height);
                haar_kernels_neon()->dwt_haar2d(src.data(), vec.data(), s.width, s.height);
                ASSERT_EQ(first_mismatch(vec.data(), ref.data(), n, s.width), "");
                EXPECT_EQ(ref.untouched_outside(), "");
                EXPECT_EQ(vec.untouched_outside(), "");
            }
        }
    }
}

// The row entries of both tables, called for each coefficient row in turn, write the plane that
// the whole-image reference writes.
TEST(haar, forward_rows_build_the_whole_plane) {
    uint64_t salt = 100;
    for (const Size& s : kForwardSizes) {
        if (s.height < 2) continue;
        const size_t n = static_cast<size_t>(s.width) * s.height, w = s.width;
        auto rng = wdn_test::rng(++salt);
        const auto src = pixels(rng, n, salt % 2 == 0);
        std::vector<int16_t> want(n, 0x3333);
        haar_kernels_c()->dwt_haar2d(src.data(), want.data(), s.width, s.height);
        for (const auto& named : wdn_test::both_dsps()) {
            SCOPED_TRACE(testing::Message() << named.name << " " << s.width << "x" << s.height);
            std::vector<int16_t> got(n, 0x4444);
            const size_t hl = (s.height + 1) >> 1;
            for (size_t r = 0; r < s.height / 2u; r++)
                named.dsp->fwd_row_pair(src.data() + 2 * r * w, src.data() + (2 * r + 1) * w, got.data() + r * w,
                                        got.data() + (hl + r) * w, s.width);
            if (s.height & 1) named.dsp->fwd_last_row(src.data() + (s.height - 1) * w, got.data() + (hl - 1) * w, s.width);
            ASSERT_EQ(first_mismatch(got.data(), want.data(), n, s.width), "");
        }
    }
}

struct InverseShape {
    uint32_t width, rows, lower_offset;
};

// Rows of coefficients the inverse needs from coef onward: (rows + 1) >> 1 upper rows, and
// rows >> 1 lower rows from lower_offset (an odd last row uses no lower row).
size_t plane_rows(const InverseShape& s) {
    const size_t upper = (s.rows + 1) >> 1;
    const size_t lower = s.rows >> 1 ? s.lower_offset + (s.rows >> 1) : 0;
    return upper > lower ? upper : lower;
}

std::vector<InverseShape> inverse_shapes() {
    std::vector<InverseShape> shapes;
    // Whole-image inverses of every forward size (lowerOffset = (rows + 1) >> 1).
    for (const Size& s : kForwardSizes) shapes.push_back({s.width, s.height, (s.height + 1) >> 1});
    // Windows: a last segment of a 576-row working image (512 own rows, 32 rows in), a middle one,
    // lower bands overlapping the upper ones, and lower bands on the upper rows themselves.
    shapes.push_back({4000, 512, 288});
    shapes.push_back({2000, 256, 144});
    shapes.push_back({17, 7, 5});
    shapes.push_back({33, 9, 3});
    shapes.push_back({20, 6, 0});
    shapes.push_back({1, 3, 4});
    return shapes;
}

// Coefficients: the whole 16-bit range (with values where sums wrap), or the forward range,
// each sprinkled with boundary values.
std::vector<int16_t> coefficients(std::mt19937_64& rng, size_t n, bool full_range) {
    static const int16_t kFullEdges[] = {32767, -32768, -32767, 16384, -16384, -16385, 8191, -8192, 0, 255, 256};
    static const int16_t kForwardEdges[] = {0, 255, -255, 361, -361, 510, 180, -180, 1, -1};
    std::uniform_int_distribution<int> full(-32768, 32767), forward(-600, 600);
    std::vector<int16_t> v(n);
    for (auto& c : v) {
        const bool edge = (rng() & 7) == 0;
        if (full_range)
            c = edge ? kFullEdges[rng() % (sizeof kFullEdges / sizeof kFullEdges[0])] : static_cast<int16_t>(full(rng));
        else
            c = edge ? kForwardEdges[rng() % (sizeof kForwardEdges / sizeof kForwardEdges[0])] : static_cast<int16_t>(forward(rng));
    }
    return v;
}

TEST(haar, inverse_vector_matches_scalar) {
    uint64_t salt = 1000;
    for (const InverseShape& s : inverse_shapes()) {
        const size_t in = plane_rows(s) * s.width;
        const size_t out = static_cast<size_t>(s.rows) * s.width;
        for (size_t misalign : {0, 2}) {
            for (bool full_range : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << s.width << ", rows " << s.rows << ", lowerOffset "
                                                << s.lower_offset << ", start " << misalign << " bytes off, "
                                                << (full_range ? "full-range" : "forward-range") << " coefficients");
                auto rng = wdn_test::rng(++salt);
                const auto values = coefficients(rng, in, full_range);
                wdn_test::PageEndBuffer<int16_t> coef(in, misalign);
                std::copy(values.begin(), values.end(), coef.data());
                Output<uint8_t> ref(out, misalign, 0x11), vec(out, misalign, 0x22);
                haar_kernels_c()->idwt_haar2d(coef.data(), ref.data(), s.width, s.rows, s.lower_offset);
                haar_kernels_neon()->idwt_haar2d(coef.data(), vec.data(), s.width, s.rows, s.lower_offset);
                ASSERT_EQ(first_mismatch(vec.data(), ref.data(), out, s.width), "");
                EXPECT_EQ(ref.untouched_outside(), "");
                EXPECT_EQ(vec.untouched_outside(), "");
            }
        }
    }
}

}  // namespace
