// Rotated Haar 2-D transforms: worked examples, the forward plane against its per-coefficient
// definition, the inverse with vector and scalar row kernels alike, the round trip (off by at most
// 2, not 1), and sizes outside the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/cpu_select.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "wdn.h"

namespace {

using wdn_test::Canvas;
using wdn_test::PageEndBuffer;

int R(int v) { return (v * 23170 + 16384) >> 15; }

// Runs a body once with the scalar row kernels and once with the vector ones, then restores the
// choice the binary was started with.
class KernelChoice {
public:
    KernelChoice() : vector_(wdn_cpu_use_vector()) {}
    ~KernelChoice() { wdn_cpu_force_scalar(vector_ ? 0 : 1); }
    template <typename F>
    void each(F&& body) {
        wdn_cpu_force_scalar(1);
        body("scalar");
        wdn_cpu_force_scalar(0);
        body("vector");
    }

private:
    int vector_;
};

// dwt_haar_rot into guarded buffers: source and scratch end at a guard page, the plane sits in a
// canary border. Returns the plane.
std::vector<int16_t> forward(const std::vector<uint8_t>& image, uint32_t w, uint32_t h) {
    const size_t count = static_cast<size_t>(w) * h;
    PageEndBuffer<uint8_t> src(count);
    std::copy(image.begin(), image.end(), src.data());
    PageEndBuffer<int16_t> scratch(h);
    Canvas<int16_t> plane(count, 1, count);
    dwt_haar_rot(src.data(), plane.data(), w, h, scratch.data());
    EXPECT_TRUE(plane.border_intact()) << "forward wrote outside the plane";
    return std::vector<int16_t>(plane.data(), plane.data() + count);
}

// wavelet_transform_inverse_2d_rot_haar likewise, with a scratch of exactly max(4h, w) values.
std::vector<uint8_t> inverse(std::vector<int16_t> plane, uint32_t w, uint32_t h) {
    const size_t count = static_cast<size_t>(w) * h;
    PageEndBuffer<int16_t> coef(count);
    std::copy(plane.begin(), plane.end(), coef.data());
    PageEndBuffer<int16_t> scratch(std::max<size_t>(4 * static_cast<size_t>(h), w));
    Canvas<uint8_t> out(count, 1, count);
    wavelet_transform_inverse_2d_rot_haar(out.data(), coef.data(), w, h, scratch.data());
    EXPECT_TRUE(out.border_intact()) << "inverse wrote outside the output";
    return std::vector<uint8_t>(out.data(), out.data() + count);
}

TEST(haar_rot, WorkedExamples) {
    KernelChoice choice;
    choice.each([](const char* kernels) {
        SCOPED_TRACE(kernels);
        // A flat 8 x 4 image of 100: 199 in the low band (plane rows 0..3, columns 0..1), 0 elsewhere.
        const std::vector<uint8_t> flat(32, 100);
        std::vector<int16_t> want(32, 0);
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 2; k++) want[i * 4 + k] = 199;
        const std::vector<int16_t> plane = forward(flat, 8, 4);
        EXPECT_EQ(plane, want);
        EXPECT_EQ(inverse(plane, 8, 4), flat);

        // A 3-wide image of rows 10, 20, 30 (h = 4).
        const std::vector<uint8_t> ramp = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
        EXPECT_EQ(forward(ramp, 3, 4), (std::vector<int16_t>{30, 30, 0, 0, 59, 59, 0, 0, -10, -10, 0, 0}));

        // The block 244 125 / 133 253 comes back as 244 127 / 133 253: four roundings can add up
        // to 2. Repeated four times across to make the smallest width the inverse takes.
        std::vector<uint8_t> block, back;
        for (int row = 0; row < 2; row++)
            for (int rep = 0; rep < 4; rep++) {
                const uint8_t in[2][2] = {{244, 125}, {133, 253}};
                const uint8_t out[2][2] = {{244, 127}, {133, 253}};
                block.insert(block.end(), in[row], in[row] + 2);
                back.insert(back.end(), out[row], out[row] + 2);
            }
        EXPECT_EQ(inverse(forward(block, 8, 2), 8, 2), back);

        // One row of 50: the vertical pass pairs it with itself, R(2 * R(100)) = 100, and the
        // inverse's lone value gives R(2 * 100) = 141, which reconstructs as 100: doubled.
        const std::vector<uint8_t> row(8, 50);
        EXPECT_EQ(forward(row, 8, 1), (std::vector<int16_t>{100, 100, 100, 100, 0, 0, 0, 0}));
        EXPECT_EQ(inverse(forward(row, 8, 1), 8, 1), std::vector<uint8_t>(8, 100));
    });
}

// The rotated plane from its definition, one coefficient at a time: plane row i is source column
// pair i (lows, then highs), plane column k row pair k (lows, then highs); a lone last column or
// row is paired with itself.
std::vector<int16_t> forward_by_definition(const std::vector<uint8_t>& x, uint32_t w, uint32_t h) {
    const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    auto horizontal = [&](uint32_t r, uint32_t i) {
        const uint8_t* row = &x[static_cast<size_t>(r) * w];
        if (i < cw) return R(row[2 * i] + (2 * i + 1 < w ? row[2 * i + 1] : row[2 * i]));
        const uint32_t j = i - cw;
        return R(row[2 * j] - row[2 * j + 1]);
    };
    std::vector<int16_t> plane(static_cast<size_t>(w) * h);
    for (uint32_t i = 0; i < w; i++)
        for (uint32_t k = 0; k < h; k++) {
            int v;
            if (k < ch) {
                const int p = horizontal(2 * k, i);
                v = R(p + (2 * k + 1 < h ? horizontal(2 * k + 1, i) : p));
            } else {
                const uint32_t j = k - ch;
                v = R(horizontal(2 * j, i) - horizontal(2 * j + 1, i));
            }
            plane[static_cast<size_t>(i) * h + k] = static_cast<int16_t>(v);
        }
    return plane;
}

std::vector<uint8_t> random_image(uint32_t w, uint32_t h, uint64_t salt) {
    auto g = wdn_test::rng(salt);
    std::vector<uint8_t> image(static_cast<size_t>(w) * h);
    for (auto& p : image) {
        const unsigned r = static_cast<unsigned>(g() % 8);
        p = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(g());
    }
    return image;
}

std::string size_name(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

TEST(haar_rot, ForwardPlaneFollowsItsDefinition) {
    // From the limits (w >= 1, h >= 4) up: odd widths and heights, heights that are no multiple of
    // four (the last rows go through the single-row kernel), widths around the eight-pair step,
    // a frame-sized strip; and heights 1..3, below the limit, which the forward also handles.
    const uint32_t sizes[][2] = {{1, 4},  {2, 4},   {3, 4},   {8, 4},   {9, 5},    {16, 6},  {17, 7},
                                 {33, 8}, {35, 13}, {64, 17}, {100, 37}, {4000, 9}, {5, 1},  {7, 2},
                                 {31, 3}};
    KernelChoice choice;
    for (const auto& s : sizes) {
        const uint32_t w = s[0], h = s[1];
        const std::vector<uint8_t> image = random_image(w, h, w * 131 + h);
        const std::vector<int16_t> want = forward_by_definition(image, w, h);
        choice.each([&](const char* kernels) {
            SCOPED_TRACE(size_name(w, h) + " " + kernels);
            const std::vector<int16_t> got = forward(image, w, h);
            const auto m = std::mismatch(want.begin(), want.end(), got.begin());
            if (m.first != want.end()) {
                const size_t i = static_cast<size_t>(m.first - want.begin());
                ADD_FAILURE() << "first mismatch at plane row " << i / h << ", column " << i % h << ": expected "
                              << *m.first << ", got " << *m.second;
            }
        });
    }
}

TEST(haar_rot, InverseAgreesAcrossKernelsAndRoundTripsWithinTwo) {
    // Even widths from 8 (the limit), halves that are and are not multiples of four, odd and even
    // heights from 1; widths 2..6, below the limit, which the inverse also handles.
    const uint32_t sizes[][2] = {{8, 1},  {8, 4},  {10, 3},  {16, 5},  {18, 8},   {24, 7}, {34, 9},
                                 {40, 16}, {642, 33}, {2, 4}, {4, 3}, {6, 5}, {4000, 6},
                                 {4000, 544}, {2000, 272}};
    KernelChoice choice;
    for (const auto& s : sizes) {
        const uint32_t w = s[0], h = s[1];
        const std::vector<uint8_t> image = random_image(w, h, w * 977 + h);
        const std::vector<int16_t> plane = forward_by_definition(image, w, h);
        // Any plane, not only a forward's, reconstructs the same with either set of kernels.
        auto g = wdn_test::rng(w * 7 + h);
        std::vector<int16_t> wild(plane.size());
        for (auto& v : wild) v = static_cast<int16_t>(g());

        std::vector<uint8_t> back[2], wild_back[2];
        int run = 0;
        choice.each([&](const char* kernels) {
            SCOPED_TRACE(size_name(w, h) + " " + kernels);
            back[run] = inverse(plane, w, h);
            wild_back[run] = inverse(wild, w, h);
            run++;
        });
        SCOPED_TRACE(size_name(w, h));
        EXPECT_EQ(back[0], back[1]);
        EXPECT_EQ(wild_back[0], wild_back[1]);

        // Paired rows come back within 2. The lone last row of an odd height does not: the
        // forward scales it by sqrt(2) (L = R(2x)) and the inverse again (R(2L)), so it returns
        // about doubled; only even heights are inverses of each other.
        int worst = 0;
        size_t worst_at = 0;
        for (size_t i = 0; i < static_cast<size_t>(w) * (h & ~1u); i++) {
            const int e = std::abs(static_cast<int>(back[0][i]) - image[i]);
            if (e > worst) {
                worst = e;
                worst_at = i;
            }
        }
        EXPECT_LE(worst, 2) << "at row " << worst_at / w << ", column " << worst_at % w;
        // On a random image a few samples in a thousand come back off by 2 (blocks like 244 125 /
        // 133 253), the rest within 1: a plane of segment size shows the share.
        if (size_t(w) * h >= 100000) {
            size_t off2 = 0;
            for (size_t i = 0; i < static_cast<size_t>(w) * (h & ~1u); i++)
                off2 += std::abs(static_cast<int>(back[0][i]) - image[i]) == 2;
            const double share = double(off2) / (double(w) * (h & ~1u));
            EXPECT_GT(share, 0.0015) << 100 * share << " % off by 2";  // 0.30 % measured
            EXPECT_LT(share, 0.0045) << 100 * share << " % off by 2";
        }
    }
}

TEST(haar_rot, InverseOfAnOddWidthTouchesNothing) {
    // An odd width has no int16 staging that fits the w * h byte output: the call leaves the output
    // and the plane as they were.
    const uint32_t w = 9, h = 4;
    std::vector<int16_t> plane(w * h, 77);
    Canvas<uint8_t> out(w * h, 1, w * h);
    std::vector<int16_t> scratch(4 * h, 0);
    std::vector<int16_t> plane_copy = plane;
    wavelet_transform_inverse_2d_rot_haar(out.data(), plane.data(), w, h, scratch.data());
    EXPECT_EQ(plane, plane_copy);
    EXPECT_TRUE(std::all_of(out.data(), out.data() + w * h, [](uint8_t b) { return b == 0x99; }));
    EXPECT_TRUE(out.border_intact());
}

TEST(haar_rot, EmptySizesWriteNothing) {
    const uint32_t sizes[][2] = {{0, 4}, {5, 0}, {0, 0}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(size_name(s[0], s[1]));
        uint8_t src[8] = {};
        int16_t scratch[32] = {};
        Canvas<int16_t> plane(8, 1, 8);
        dwt_haar_rot(src, plane.data(), s[0], s[1], scratch);
        EXPECT_TRUE(std::all_of(plane.data(), plane.data() + 8, [](int16_t v) { return v == int16_t(0x9999); }));
        Canvas<uint8_t> out(8, 1, 8);
        wavelet_transform_inverse_2d_rot_haar(out.data(), plane.data(), s[0], s[1], scratch);
        EXPECT_TRUE(std::all_of(out.data(), out.data() + 8, [](uint8_t b) { return b == 0x99; }));
        EXPECT_TRUE(plane.border_intact());
        EXPECT_TRUE(out.border_intact());
    }
}

}  // namespace
