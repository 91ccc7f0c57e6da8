// Hand-worked values of the Haar transform: every coefficient kind (2x2 block, pair at an odd
// column, pair in an odd last row, lone corner) and its inverse, with clamping and 16-bit wrap.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "common/cpu_select.h"
#include "tests/haar/haar_test_util.h"
#include "transform/haar_kernels.h"
#include "wdn.h"

namespace {

using wdn_test::both_dsps;
using wdn_test::first_mismatch;

// A 3x3 image holds one of each coefficient kind. Its plane (Wl = Hl = 2) reads:
//   row 0: block low, column-pair low, block horizontal
//   row 1: last-row low, corner, last-row horizontal
//   row 2: block vertical, column-pair vertical, block diagonal
using Grid = std::array<int, 9>;

// Repeats a 3x3 grid into a (2n + 1) x (2m + 1) one: its column pair n times across, its row pair
// m times down, keeping the last column and row once. Applies to images and planes alike,
// because each plane column and row of the grid stands for one kind of column or row.
template <typename T>
std::vector<T> tile(const Grid& g, int n, int m, bool plane) {
    const int w = 2 * n + 1;
    std::vector<T> out;
    auto emit_row = [&](int y) {
        if (plane) {
            // A plane row: n values of column 0, the odd column once, n values of column 2.
            for (int i = 0; i < n; i++) out.push_back(static_cast<T>(g[3 * y]));
            out.push_back(static_cast<T>(g[3 * y + 1]));
            for (int i = 0; i < n; i++) out.push_back(static_cast<T>(g[3 * y + 2]));
        } else {
            for (int i = 0; i < n; i++) {
                out.push_back(static_cast<T>(g[3 * y]));
                out.push_back(static_cast<T>(g[3 * y + 1]));
            }
            out.push_back(static_cast<T>(g[3 * y + 2]));
        }
    };
    if (plane) {
        // Upper half: m block rows then the last-row row; lower half: m block rows.
        for (int j = 0; j < m; j++) emit_row(0);
        emit_row(1);
        for (int j = 0; j < m; j++) emit_row(2);
    } else {
        for (int j = 0; j < m; j++) {
            emit_row(0);
            emit_row(1);
        }
        emit_row(2);
    }
    EXPECT_EQ(out.size(), static_cast<size_t>(w) * (2 * m + 1));
    return out;
}

// Sizes: the bare 3x3 grid, and 35 columns (two 8-pair vector steps plus a scalar pair) by 5 rows.
constexpr int kTilings[][2] = {{1, 1}, {17, 2}};

struct ForwardCase {
    const char* what;
    Grid image;
    Grid plane;
    Grid back;  // forward then inverse
};

// 1/sqrt(2) scaled pairs: 100 over 50 gives 106 and 35; 0 over 2 gives 1 and -1; 400 -> 283;
// 510 -> 361. Back: 106/35 -> 100, 50; 1/-1 -> 0, 1 (one pixel off); 283 -> 200; 361 -> 255.
const ForwardCase kForward[] = {
    {"odd-sum block, pairs 100|50 and 0|2, corner 77",
     {10, 11, 100, 12, 12, 50, 0, 2, 77},
     {23, 106, 0, 1, 77, -1, -1, 35, 0},
     {11, 11, 100, 12, 12, 50, 0, 1, 77}},
    {"block 255 0 0 0 (upper-left comes back through the clamp), pairs 0|2 and 100|50",
     {255, 0, 0, 0, 0, 2, 100, 50, 255},
     {128, 1, 128, 106, 255, 35, 128, -1, 128},
     {255, 0, 0, 0, 0, 1, 100, 50, 255}},
    {"flat 200",
     {200, 200, 200, 200, 200, 200, 200, 200, 200},
     {400, 283, 0, 283, 200, 0, 0, 0, 0},
     {200, 200, 200, 200, 200, 200, 200, 200, 200}},
    {"flat 255 (largest low band values)",
     {255, 255, 255, 255, 255, 255, 255, 255, 255},
     {510, 361, 0, 361, 255, 0, 0, 0, 0},
     {255, 255, 255, 255, 255, 255, 255, 255, 255}},
    {"flat 0",
     {0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

struct InverseCase {
    const char* what;
    Grid plane;
    Grid pixels;
};

const InverseCase kInverse[] = {
    {"low band 600, no detail: clamped to 255", {600, 600, 0, 600, 600, 0, 0, 0, 0}, {255, 255, 255, 255, 255, 255, 255, 255, 255}},
    {"low band -10, no detail: clamped to 0", {-10, -10, 0, -10, -10, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    // -16384 + -16385 wraps to 32767 (255 after rounding and clamping, where the exact sum gives 0);
    // -16384 - -16385 = 1 gives 1 for a block and 1 for a scaled pair; the corner clamps 300.
    {"sums wrap to 16 bits",
     {-16384, -16384, 0, -16384, 300, -16385, -16385, -16385, 0},
     {255, 255, 255, 1, 1, 1, 255, 1, 255}},
    // 32767 + 1 wraps to -32768 (0 where the exact sum gives 255), 32767 - 1 gives 255; a corner
    // below zero clamps to 0.
    {"wrap to -32768 and a negative corner",
     {32767, 32767, 0, 32767, -5, 1, 1, 1, 0},
     {0, 0, 0, 255, 255, 255, 0, 255, 0}},
};

TEST(haar, forward_worked_examples) {
    for (const auto& impl : both_dsps()) {
        for (const auto& c : kForward) {
            for (const auto& t : kTilings) {
                SCOPED_TRACE(testing::Message() << impl.name << ", " << c.what << ", tiling " << t[0] << "x" << t[1]);
                const uint32_t w = 2 * t[0] + 1, h = 2 * t[1] + 1;
                const auto image = tile<uint8_t>(c.image, t[0], t[1], false);
                const auto want = tile<int16_t>(c.plane, t[0], t[1], true);
                std::vector<int16_t> plane(image.size(), 0x7777);
                impl.dsp->dwt_haar2d(image.data(), plane.data(), w, h);
                EXPECT_EQ(first_mismatch(plane.data(), want.data(), plane.size(), w), "");

                const auto back = tile<uint8_t>(c.back, t[0], t[1], false);
                std::vector<uint8_t> out(image.size(), 0x77);
                impl.dsp->idwt_haar2d(want.data(), out.data(), w, h, (h + 1) >> 1);
                EXPECT_EQ(first_mismatch(out.data(), back.data(), out.size(), w), "");
            }
        }
    }
}

TEST(haar, inverse_worked_examples) {
    for (const auto& impl : both_dsps()) {
        for (const auto& c : kInverse) {
            for (const auto& t : kTilings) {
                SCOPED_TRACE(testing::Message() << impl.name << ", " << c.what << ", tiling " << t[0] << "x" << t[1]);
                const uint32_t w = 2 * t[0] + 1, h = 2 * t[1] + 1;
                const auto plane = tile<int16_t>(c.plane, t[0], t[1], true);
                const auto want = tile<uint8_t>(c.pixels, t[0], t[1], false);
                std::vector<uint8_t> out(plane.size(), 0x77);
                impl.dsp->idwt_haar2d(plane.data(), out.data(), w, h, (h + 1) >> 1);
                EXPECT_EQ(first_mismatch(out.data(), want.data(), out.size(), w), "");
            }
        }
    }
}

// Width 17: 9 low-band and 8 horizontal values per row; the ninth low-band and vertical value come
// from the last pixel column alone. Height 5: three upper rows, the third from the last pixel row
// alone, and two lower rows. So the horizontal band is one column short and the vertical band one
// row short of the low band.
TEST(haar, odd_size_band_layout) {
    const uint32_t w = 17, h = 5, wl = 9, hl = 3;
    std::vector<uint8_t> image(w * h, 0);
    image[0 * w + 16] = 100;  // last column, rows 0 and 1: the pair 100 over 50
    image[1 * w + 16] = 50;
    image[4 * w + 2] = 100;  // last row, columns 2 and 3: the pair 100, 50
    image[4 * w + 3] = 50;
    image[4 * w + 16] = 9;  // the corner
    image[2 * w + 0] = 4;   // a block in rows 2, 3: a = 4, b = c = d = 0
    for (const auto& impl : both_dsps()) {
        SCOPED_TRACE(impl.name);
        std::vector<int16_t> plane(w * h, 0x7777);
        impl.dsp->dwt_haar2d(image.data(), plane.data(), w, h);
        std::vector<int16_t> want(w * h, 0);
        want[0 * w + (wl - 1)] = 106;       // low band, last column, row 0
        want[(hl + 0) * w + (wl - 1)] = 35;  // vertical detail, last column, row 0
        want[2 * w + 1] = 106;               // low band, last row, pair 1
        want[2 * w + wl + 1] = 35;           // horizontal detail, last row, pair 1
        want[2 * w + (wl - 1)] = 9;          // corner
        want[1 * w + 0] = 2;                 // block (4 + 1) >> 1 in all four bands
        want[1 * w + wl] = 2;
        want[(hl + 1) * w + 0] = 2;
        want[(hl + 1) * w + wl] = 2;
        EXPECT_EQ(first_mismatch(plane.data(), want.data(), plane.size(), w), "");
    }
}

TEST(haar, table_follows_cpu_choice) {
    const int was_vector = wdn_cpu_use_vector();
    EXPECT_EQ(haar_kernels_c()->dwt_haar2d, &dwt_haar2d_norot_c);
    EXPECT_EQ(haar_kernels_c()->idwt_haar2d, &idwt_haar2d_norot_c);
    wdn_cpu_force_scalar(1);
    EXPECT_EQ(haar_kernels(), haar_kernels_c());
    wdn_cpu_force_scalar(0);
#if defined(WDN_HAVE_NEON)
    EXPECT_EQ(haar_kernels(), haar_kernels_neon());
    EXPECT_NE(haar_kernels_neon(), haar_kernels_c());
    EXPECT_EQ(haar_kernels_neon()->dwt_haar2d, &dwt_haar2d_norot_asm);
    EXPECT_EQ(haar_kernels_neon()->idwt_haar2d, &idwt_haar2d_norot_asm);
#else
    EXPECT_EQ(haar_kernels(), haar_kernels_c());
    EXPECT_EQ(haar_kernels_neon(), haar_kernels_c());
#endif
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

// The exported names give the reference's values whether or not the vector kernels are built.
TEST(haar, exported_names_match_reference) {
    const uint32_t w = 21, h = 7;
    std::vector<uint8_t> image(w * h);
    for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<int16_t> ref(w * h, 1), got(w * h, 2);
    dwt_haar2d_norot_c(image.data(), ref.data(), w, h);
    dwt_haar2d_norot_asm(image.data(), got.data(), w, h);
    EXPECT_EQ(first_mismatch(got.data(), ref.data(), ref.size(), w), "");
    std::vector<uint8_t> back_ref(w * h, 1), back_got(w * h, 2);
    idwt_haar2d_norot_c(ref.data(), back_ref.data(), w, h, (h + 1) >> 1);
    idwt_haar2d_norot_asm(ref.data(), back_got.data(), w, h, (h + 1) >> 1);
    EXPECT_EQ(first_mismatch(back_got.data(), back_ref.data(), back_ref.size(), w), "");
}

}  // namespace
