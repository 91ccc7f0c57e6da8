// Forward then inverse: the reconstruction error of every kind of coefficient, the census of
// the scaled edge pairs, and windows of the inverse against the whole inverse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/haar/haar_test_util.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "transform/haar_kernels.h"

namespace {

using wdn_test::both_dsps;
using wdn_test::first_mismatch;
using wdn_test::Output;

std::vector<uint8_t> random_image(uint64_t salt, size_t n) {
    auto rng = wdn_test::rng(salt);
    std::vector<uint8_t> v(n);
    // Mostly uniform, with runs of 255 so that the clamp of an odd-sum block's upper-left shows.
    for (auto& p : v) p = (rng() % 5 == 0) ? 255 : static_cast<uint8_t>(rng());
    return v;
}

// The first pixel that breaks the reconstruction rules, or empty:
//   2x2 block, even sum: exact; odd sum: upper-left one higher unless it is 255, the rest exact;
//   pair at an odd edge: each pixel within 1; the lone corner: exact.
std::string reconstruction_fault(const std::vector<uint8_t>& in, const std::vector<uint8_t>& out, uint32_t w,
                                 uint32_t h) {
    auto at = [w](const std::vector<uint8_t>& v, uint32_t x, uint32_t y) { return static_cast<int>(v[y * w + x]); };
    auto fault = [](uint32_t x, uint32_t y, int got, int want) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): got " + std::to_string(got) +
               ", from " + std::to_string(want);
    };
    for (uint32_t y = 0; y + 1 < h; y += 2) {
        for (uint32_t x = 0; x + 1 < w; x += 2) {
            const int sum = at(in, x, y) + at(in, x + 1, y) + at(in, x, y + 1) + at(in, x + 1, y + 1);
            const int a = at(in, x, y);
            const int want_a = (sum & 1) && a != 255 ? a + 1 : a;
            if (at(out, x, y) != want_a) return fault(x, y, at(out, x, y), a);
            for (auto [dx, dy] : {std::pair<uint32_t, uint32_t>{1, 0}, {0, 1}, {1, 1}})
                if (at(out, x + dx, y + dy) != at(in, x + dx, y + dy))
                    return fault(x + dx, y + dy, at(out, x + dx, y + dy), at(in, x + dx, y + dy));
        }
    }
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const bool odd_column = (w & 1) && x == w - 1;
            const bool odd_row = (h & 1) && y == h - 1;
            if (!odd_column && !odd_row) continue;
            const int diff = std::abs(at(out, x, y) - at(in, x, y));
            if (odd_column && odd_row ? diff != 0 : diff > 1) return fault(x, y, at(out, x, y), at(in, x, y));
        }
    }
    return "";
}

TEST(haar, reconstruction_error_rules) {
    const uint32_t sizes[][2] = {{16, 2}, {37, 23}, {36, 24}, {17, 3}, {1, 7}, {9, 1}, {1, 1}};
    uint64_t salt = 2000;
    for (const auto& impl : both_dsps()) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << impl.name << ", " << s[0] << "x" << s[1]);
            const uint32_t w = s[0], h = s[1];
            const auto image = random_image(++salt, static_cast<size_t>(w) * h);
            std::vector<int16_t> plane(image.size());
            std::vector<uint8_t> back(image.size(), 0x77);
            impl.dsp->dwt_haar2d(image.data(), plane.data(), w, h);
            impl.dsp->idwt_haar2d(plane.data(), back.data(), w, h, (h + 1) >> 1);
            EXPECT_EQ(reconstruction_fault(image, back, w, h), "");
        }
    }
}

struct Census {
    int first_off = 0, second_off = 0, both_off = 0, beyond_one = 0;
};

// Every one of the 65536 pairs (p, q) at an odd edge, through forward and inverse: as the last
// column of an odd width (p above q) and as the last row of an odd height (p left of q). The
// first pixel comes back one off in 5627 pairs, the second in 5627 others, never both.
TEST(haar, edge_pair_census) {
    for (const auto& impl : both_dsps()) {
        for (bool column : {true, false}) {
            SCOPED_TRACE(testing::Message() << impl.name << (column ? ", odd column" : ", odd last row"));
            // Column: 17 x 131072, one pair per row pair in column 16. Row: 131072 x 3, all pairs
            // in the last row, so the vector steps carry them.
            const uint32_t w = column ? 17 : 131072, h = column ? 131072 : 3;
            std::vector<uint8_t> image(static_cast<size_t>(w) * h, 0);
            for (uint32_t i = 0; i < 65536; i++) {
                const uint8_t p = static_cast<uint8_t>(i >> 8), q = static_cast<uint8_t>(i);
                if (column) {
                    image[(2 * i) * w + 16] = p;
                    image[(2 * i + 1) * w + 16] = q;
                } else {
                    image[2 * w + 2 * i] = p;
                    image[2 * w + 2 * i + 1] = q;
                }
            }
            std::vector<int16_t> plane(image.size());
            std::vector<uint8_t> back(image.size());
            impl.dsp->dwt_haar2d(image.data(), plane.data(), w, h);
            impl.dsp->idwt_haar2d(plane.data(), back.data(), w, h, (h + 1) >> 1);
            Census c;
            for (uint32_t i = 0; i < 65536; i++) {
                const size_t ip = column ? (2 * i) * w + 16 : 2 * w + 2 * i;
                const size_t iq = column ? (2 * i + 1) * w + 16 : 2 * w + 2 * i + 1;
                const int dp = std::abs(back[ip] - image[ip]), dq = std::abs(back[iq] - image[iq]);
                c.first_off += dp == 1 && dq == 0;
                c.second_off += dp == 0 && dq == 1;
                c.both_off += dp != 0 && dq != 0;
                c.beyond_one += dp > 1 || dq > 1;
            }
            EXPECT_EQ(c.first_off, 5627);
            EXPECT_EQ(c.second_off, 5627);
            EXPECT_EQ(c.both_off, 0);
            EXPECT_EQ(c.beyond_one, 0);
        }
    }
}

struct Window {
    uint32_t width, height;  // the transformed image
    uint32_t offset;         // O: first coefficient row of the window, in both halves
    uint32_t rows;           // R: output rows, from pixel row 2 * O
};

// A window of the inverse (coef O rows into the plane, lowerOffset = (height + 1) >> 1) gives
// rows 2O .. 2O + R - 1 of the whole inverse, writes exactly R rows and reads no coefficient past
// the plane. Shapes as the pipeline makes them: first, last and middle segments of a working
// image, an odd width, and an odd height whose window ends on the lone last row.
TEST(haar, inverse_window_matches_whole_inverse) {
    const Window windows[] = {
        {40, 48, 0, 40},   // first segment: no top overlap
        {40, 48, 4, 40},   // last segment: (48 - 40) >> 1
        {40, 48, 2, 40},   // middle segment: (48 - 40) >> 2
        {33, 20, 3, 14},   // odd width
        {36, 21, 4, 13},   // odd height, the window ending on the last pixel row
        {4000, 576, 32, 512},
    };
    uint64_t salt = 3000;
    for (const auto& impl : both_dsps()) {
        for (const Window& win : windows) {
            SCOPED_TRACE(testing::Message() << impl.name << ", " << win.width << "x" << win.height << ", O "
                                            << win.offset << ", R " << win.rows);
            const size_t n = static_cast<size_t>(win.width) * win.height;
            const uint32_t hl = (win.height + 1) >> 1;
            const auto image = random_image(++salt, n);
            wdn_test::PageEndBuffer<int16_t> plane(n);
            impl.dsp->dwt_haar2d(image.data(), plane.data(), win.width, win.height);
            std::vector<uint8_t> whole(n);
            impl.dsp->idwt_haar2d(plane.data(), whole.data(), win.width, win.height, hl);

            const size_t out_n = static_cast<size_t>(win.rows) * win.width;
            Output<uint8_t> out(out_n, 0, 0x5a);
            impl.dsp->idwt_haar2d(plane.data() + static_cast<size_t>(win.offset) * win.width, out.data(), win.width,
                                  win.rows, hl);
            EXPECT_EQ(first_mismatch(out.data(), whole.data() + 2 * static_cast<size_t>(win.offset) * win.width, out_n,
                                     win.width),
                      "");
            EXPECT_EQ(out.untouched_outside(), "");
        }
    }
}

}  // namespace
