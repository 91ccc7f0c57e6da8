// 2x2 downsample and fold-back: hand-worked blocks against both versions, then the vector
// kernels against the scalar ones at pipeline and odd sizes, with inputs at a page end and
// outputs inside canary borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "denoise/denoise_kernels.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "wdn.h"

namespace {

// Index 0 picks the scalar table and any other index the vector one. The tests loop over 0 and 1
// so that one body checks both versions; impl_name must keep the same order, or a failure would be
// reported under the wrong version.
const DenoiseKernels* impl(int i) { return i == 0 ? denoise_kernels_c() : denoise_kernels_neon(); }
const char* impl_name(int i) { return i == 0 ? "scalar" : "vector"; }

// A value no mean can take: marks plane values a kernel must not write.
constexpr int16_t kUntouched = 0x5555;

// Each wanted mean equals (a + b + c + d + 2) >> 2. For 10, 11, 12, 12 the sum is 45, and 47 >> 2
// gives 11; for 0, 0, 0, 1 it is 3 >> 2 = 0; for 0, 255, 0, 255 it is 512 >> 2 = 128.
TEST(denoise_kernels, ds_2by2_worked_blocks) {
    struct Case {
        uint8_t a, b, c, d;
        int16_t want;
    };
    const Case cases[] = {
        {10, 11, 12, 12, 11}, {0, 0, 0, 2, 1} /* 0.5 rounds up */, {1, 1, 2, 2, 2} /* 1.5 rounds up */,
        {255, 255, 255, 255, 255}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}, {255, 255, 255, 254, 255}, {0, 255, 0, 255, 128},
    };
    for (int i = 0; i < 2; i++) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << impl_name(i) << " " << +k.a << "," << +k.b << "," << +k.c << "," << +k.d);
            const uint8_t src[4] = {k.a, k.b, k.c, k.d};
            // Both outputs start at the marker, so a mean that was not written shows up as 0x5555
            // instead of passing by chance, even where the wanted mean is 0.
            int16_t low = kUntouched, plane[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
            // The last two arguments are the full image width and height in pixels, unlike
            // ds_denoise below, which takes the number of blocks per row and of row pairs.
            impl(i)->ds_2by2(src, &low, plane, 2, 2);
            EXPECT_EQ(low, k.want);
            EXPECT_EQ(plane[0], k.want);
            EXPECT_EQ(plane[1], kUntouched);  // the right half of the row belongs to the detail bands
        }
    }
}

// The low-resolution copy and the plane's low-band region hold the same means; the plane's
// columns width/2..width-1 and an odd last column or row are left alone.
TEST(denoise_kernels, ds_2by2_outputs_and_untouched_plane) {
    // 6 x 5 image: three blocks per row pair, two row pairs; the fifth row has no pair.
    const std::vector<uint8_t> src = {
        0,  4,  8,  8,  200, 100,  //
        4,  0,  8,  9,  0,   0,    //
        1,  2,  3,  4,  5,   6,    //
        7,  8,  9,  10, 11,  12,   //
        99, 99, 99, 99, 99,  99,
    };
    // Worked from the image above: the first block is 0 + 4 + 4 + 0 = 8, and 10 >> 2 = 2; the
    // third is 200 + 100 + 0 + 0 = 300, and 302 >> 2 = 75; the last is 5 + 6 + 11 + 12 = 34, and
    // 36 >> 2 = 9.
    const int16_t want[2][3] = {{2, 8, 75}, {5, 7, 9}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(impl_name(i));
        // The packed copy holds 3 x 2 means, while the plane has the full 6 x 5 size of the image.
        // The same mean therefore sits at j * 3 + x in one and at j * 6 + x in the other.
        std::vector<int16_t> low(6, kUntouched), plane(30, kUntouched);
        impl(i)->ds_2by2(src.data(), low.data(), plane.data(), 6, 5);
        for (int j = 0; j < 2; j++) {
            for (int x = 0; x < 6; x++) {
                const int16_t expect = x < 3 ? want[j][x] : kUntouched;
                EXPECT_EQ(plane[j * 6 + x], expect) << "plane j=" << j << " x=" << x;
                if (x < 3) {
                    EXPECT_EQ(low[j * 3 + x], want[j][x]) << "copy j=" << j << " x=" << x;
                }
            }
        }
        // Two row pairs fill only plane rows 0 and 1, so everything from index 2 * 6 = 12 on must
        // still hold the marker.
        for (int p = 12; p < 30; p++) EXPECT_EQ(plane[p], kUntouched) << "plane row " << p / 6;
    }
}

// The correction e = denoised - copy is added to all four pixels of a block and the sum is clamped
// to 0..255. The last two cases fix the wrapping too: with e wrapped to 32767, pixel 0 gives 32767
// and clamps to 255, while pixel 2 wraps to -32767 and clamps to 0. A kernel using wider or
// saturating additions would fail them.
TEST(denoise_kernels, ds_denoise_worked_blocks) {
    struct Case {
        int16_t copy, denoised;
        uint8_t src[4], want[4];
    };
    const Case cases[] = {
        {100, 100, {250, 3, 0, 255}, {250, 3, 0, 255}},      // no correction
        {100, 110, {250, 3, 100, 0}, {255, 13, 110, 10}},    // +10 saturates at 255
        {100, 95, {250, 3, 100, 0}, {245, 0, 95, 0}},        // -5 saturates at 0
        {0, 300, {0, 1, 128, 255}, {255, 255, 255, 255}},    // correction above 255
        {255, -200, {255, 254, 1, 0}, {0, 0, 0, 0}},         // correction below -255
        // src + e is formed in 16 bits: 32767 + 1 wraps to -32768 and saturates to 0.
        {0, 32767, {0, 1, 2, 255}, {255, 0, 0, 0}},
        {1, -32768, {0, 255, 2, 3}, {255, 0, 0, 0}},         // e = -32769 wraps to +32767
    };
    for (int i = 0; i < 2; i++) {
        for (const Case& k : cases) {
            // The subtraction is done in int, so the trace shows e before any 16-bit wrap, for
            // example -32769 for the last case.
            SCOPED_TRACE(testing::Message() << impl_name(i) << " e=" << (k.denoised - k.copy));
            // No case wants a 7, so a pixel the kernel fails to write is caught.
            uint8_t dst[4] = {7, 7, 7, 7};
            const int16_t denoised[2] = {k.denoised, kUntouched};  // row stride 2 * halfWidth
            impl(i)->ds_denoise(k.src, &k.copy, denoised, dst, 1, 1);
            for (int p = 0; p < 4; p++) EXPECT_EQ(dst[p], k.want[p]) << "pixel " << p;
        }
    }
}

// In place, with an odd own-row count: the fifth row of a 4 x 5 block stays as it was.
TEST(denoise_kernels, ds_denoise_in_place_leaves_odd_row) {
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(impl_name(i));
        std::vector<uint8_t> frame = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 1, 2, 3, 4};
        // These values are deliberately not the means of the frame: the first block averages (10 +
        // 20 + 50 + 60 + 2) >> 2 = 35, but its copy is 50. The wanted pixels follow only if the
        // kernel takes the correction from the copy and not from the pixels.
        const int16_t copy[4] = {50, 60, 70, 80};
        // Rows are 2 * halfWidth = 4 values apart, with markers in the gap. The corrections are 57
        // - 50 = 7, 53 - 60 = -7, 70 - 70 = 0 and 90 - 80 = 10, so pixels 10 and 20 become 17 and
        // 27. Reading the second row at stride 2 would pick up markers and saturate the pixels.
        const int16_t denoised[8] = {57, 53, kUntouched, kUntouched, 70, 90, kUntouched, kUntouched};
        impl(i)->ds_denoise(frame.data(), copy, denoised, frame.data(), 2, 2);
        const std::vector<uint8_t> want = {17, 27, 23, 33, 57, 67, 63, 73, 90, 100, 120, 130, 130, 140, 160, 170, 1, 2, 3, 4};
        EXPECT_EQ(frame, want);
    }
}

TEST(denoise_kernels, ds_2by2_vector_matches_scalar) {
    // Widths sit on and beside multiples of 16 and 32 so that both whole vector groups and
    // leftover columns are run. Sizes with a zero or a single row or column hold no complete
    // block, and there nothing may be written.
    const uint32_t sizes[][2] = {
        {2, 2},   {4, 2},   {14, 2},  {16, 2},  {18, 4},   {30, 4},   {32, 2},    {34, 6},   {48, 2},
        {62, 4},  {64, 2},  {66, 2},  {96, 2},  {98, 8},   {1, 1},    {3, 3},     {17, 5},   {33, 7},
        {0, 4},   {4, 0},   {4, 1},   {1, 4},   {126, 10}, {4000, 2}, {4000, 544},
    };
    auto rng = wdn_test::rng(41);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 7);
    int round = 0;
    for (const auto& s : sizes) {
        // Integer division drops an odd last column or row: 17 x 5 gives 8 x 2 means.
        const uint32_t w = s[0], h = s[1], hw = w / 2, hh = h / 2;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const size_t n = static_cast<size_t>(w) * h;
        wdn_test::PageEndBuffer<uint8_t> src(n, round % 4);
        for (size_t p = 0; p < n; p++) {
            // Two of the eight draws force a pixel to 0 or 255, so sums near both ends of the
            // range turn up far more often than with uniform bytes.
            const int e = pick(rng);
            src[p] = static_cast<uint8_t>(e == 0 ? 0 : e == 1 ? 255 : byte(rng));
        }
        // The scalar result starts from the marker as well. Comparing the whole plane then checks
        // both the means and the places that must stay untouched.
        std::vector<int16_t> want_low(static_cast<size_t>(hw) * hh, kUntouched), want_plane(n, kUntouched);
        ds_2by2_c(src.data(), want_low.data(), want_plane.data(), w, h);

        // Outputs start 0..3 values off alignment, with canaries around them.
        wdn_test::GuardedLine<int16_t> low(want_low.size(), round % 4);
        wdn_test::GuardedLine<int16_t> plane(n, (round + 1) % 4);
        // Only the plane needs the marker fill: the kernel covers every value of the packed copy,
        // but leaves most of the plane alone, and those values must equal the marker in
        // want_plane.
        std::fill(plane.data(), plane.data() + n, kUntouched);
        denoise_kernels_neon()->ds_2by2(src.data(), low.data(), plane.data(), w, h);
        // The buffers are compared as a single row of values, so no stride comes into play and 0
        // is passed for both.
        EXPECT_TRUE(wdn_test::same_region(low.data(), 0, want_low.data(), 0, want_low.size(), 1));
        EXPECT_TRUE(wdn_test::same_region(plane.data(), 0, want_plane.data(), 0, n, 1));
        EXPECT_TRUE(low.guards_intact());
        EXPECT_TRUE(plane.guards_intact());
        round++;
    }
}

TEST(denoise_kernels, ds_denoise_vector_matches_scalar) {
    // Sizes are blocks per row by row pairs, so {9, 3} stands for an 18 x 6 pixel image. The zero
    // sizes check that an empty row or an empty image is accepted.
    const uint32_t sizes[][2] = {
        {1, 1},  {2, 1},  {3, 1},  {4, 2},   {7, 2},   {8, 1},   {9, 3},   {15, 1},  {16, 2},  {17, 1},
        {23, 2}, {24, 1}, {25, 2}, {31, 1},  {32, 2},  {33, 3},  {47, 2},  {0, 5},   {5, 0},   {250, 3},
        {2000, 272},
    };
    auto rng = wdn_test::rng(42);
    std::uniform_int_distribution<int> byte(0, 255), noise(-48, 48), full(-32768, 32767), pick(0, 7);
    const int16_t edges[] = {-32768, -32767, 32767, 0, 255, -255};
    int round = 0;
    for (const auto& s : sizes) {
        for (bool saturating : {false, true}) {
            for (bool in_place : {false, true}) {
                const uint32_t hw = s[0], hr = s[1];
                SCOPED_TRACE(testing::Message() << hw << "x" << hr << (saturating ? " saturating" : " small")
                                                << (in_place ? " in place" : ""));
                const size_t pixels = static_cast<size_t>(4) * hw * hr, halves = static_cast<size_t>(hw) * hr;
                // The last row stops after its hw values instead of running to the full stride, so
                // a read past them leaves the buffer: 9 x 3 needs 2 * 18 + 9 = 45 values. The case
                // hr == 0 is split off because hr - 1 would wrap around in unsigned arithmetic.
                const size_t denoised_len = hr == 0 ? 0 : (static_cast<size_t>(hr) - 1) * 2 * hw + hw;
                wdn_test::PageEndBuffer<uint8_t> src(pixels, round % 4);
                wdn_test::PageEndBuffer<int16_t> copy(halves, 2 * (round % 2));
                wdn_test::PageEndBuffer<int16_t> denoised(denoised_len, 2 * ((round + 1) % 2));
                for (size_t p = 0; p < pixels; p++) {
                    const int e = pick(rng);
                    src[p] = static_cast<uint8_t>(e == 0 ? 0 : e == 1 ? 255 : byte(rng));
                }
                // The copy holds random values in the range of a mean, unrelated to the pixels of
                // src, so a kernel that worked out its own means would be caught here.
                for (size_t p = 0; p < halves; p++) copy[p] = static_cast<int16_t>(byte(rng));
                for (size_t p = 0; p < denoised_len; p++) {
                    // Only the first hw columns of a denoised row have a matching copy value; the
                    // gap columns reuse the row's last one to keep the index in range. With hw =
                    // 3, p = 11 is row 1, column 5, which is clamped to column 2 and reads
                    // copy[5].
                    const int16_t base = copy[(p / (2 * hw)) * hw + std::min<size_t>(p % (2 * hw), hw - 1)];
                    // The saturating inputs take an extreme value in a quarter of the draws and
                    // any 16-bit value otherwise, so both the subtraction and the addition can
                    // wrap. The small inputs keep the correction within -48..48.
                    denoised[p] = saturating ? static_cast<int16_t>(pick(rng) < 2 ? edges[pick(rng) % 6] : full(rng))
                                             : static_cast<int16_t>(base + noise(rng));
                }
                std::vector<uint8_t> want(pixels, 0x77);
                // The reference runs from one buffer to another in both modes, so the in-place
                // vector run must match a result that could not be affected by overwritten input.
                ds_denoise_c(src.data(), copy.data(), denoised.data(), want.data(), hw, hr);

                wdn_test::GuardedLine<uint8_t> dst(pixels, round % 4);
                if (in_place) {
                    std::copy(src.data(), src.data() + pixels, dst.data());
                    denoise_kernels_neon()->ds_denoise(dst.data(), copy.data(), denoised.data(), dst.data(), hw, hr);
                } else {
                    denoise_kernels_neon()->ds_denoise(src.data(), copy.data(), denoised.data(), dst.data(), hw, hr);
                }
                ASSERT_TRUE(wdn_test::same_region(dst.data(), 0, want.data(), 0, pixels, 1));
                ASSERT_TRUE(dst.guards_intact());
                round++;
            }
        }
    }
}

// The forms without the packed copy: the means into the plane alone are exactly ds_2by2's plane
// (columns past width/2 untouched), and the fold-back with each block's own mean is exactly
// ds_denoise given the means of the same pixels as its copy; scalar and vector, in place and
// not, at odd and pipeline sizes.
TEST(denoise_kernels, forms_without_copy_match_the_copying_kernels) {
    const uint32_t sizes[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 2},  {7, 1},  {8, 2},   {9, 3},    {15, 2},
                                 {16, 1}, {17, 2}, {24, 1}, {33, 3}, {0, 3}, {3, 0}, {250, 3}, {2000, 264}};
    auto rng = wdn_test::rng(43);
    std::uniform_int_distribution<int> byte(0, 255), noise(-48, 48), full(-32768, 32767), pick(0, 7);
    int round = 0;
    for (const auto& s : sizes) {
        for (bool saturating : {false, true}) {
            // Both dimensions are even here, so every pixel belongs to a block and the fold-back
            // writes the whole image.
            const uint32_t hw = s[0], hr = s[1], w = 2 * hw, h = 2 * hr;
            SCOPED_TRACE(testing::Message() << hw << "x" << hr << (saturating ? " saturating" : ""));
            const size_t pixels = static_cast<size_t>(w) * h;
            wdn_test::PageEndBuffer<uint8_t> src(pixels, round % 4);
            for (size_t p = 0; p < pixels; p++) {
                const int e = pick(rng);
                src[p] = static_cast<uint8_t>(e == 0 ? 0 : e == 1 ? 255 : byte(rng));
            }
            std::vector<int16_t> copy(static_cast<size_t>(hw) * hr, kUntouched), want_plane(pixels, kUntouched);
            // One scalar call supplies both references: the plane that ds_2by2_plane must
            // reproduce, and the exact block means that ds_denoise_own_means has to work out for
            // itself. With those means as its copy, ds_denoise_c gives the wanted pixels.
            ds_2by2_c(src.data(), copy.data(), want_plane.data(), w, h);
            for (int i = 0; i < 2; i++) {
                wdn_test::GuardedLine<int16_t> plane(pixels, (round + i) % 4);
                std::fill(plane.data(), plane.data() + pixels, kUntouched);
                impl(i)->ds_2by2_plane(src.data(), plane.data(), w, h);
                EXPECT_TRUE(wdn_test::same_region(plane.data(), 0, want_plane.data(), 0, pixels, 1)) << impl_name(i);
                EXPECT_TRUE(plane.guards_intact()) << impl_name(i);
            }

            // The denoised means sit in the plane's low-band region (stride w).
            std::vector<int16_t> denoised(pixels, kUntouched);
            // Only the low-band region is filled; the other values keep the marker, which would
            // disturb the pixels if a kernel stepped through the rows at hw instead of w.
            for (uint32_t j = 0; j < hr; j++)
                for (uint32_t x = 0; x < hw; x++)
                    denoised[static_cast<size_t>(j) * w + x] =
                        saturating ? static_cast<int16_t>(full(rng))
                                   : static_cast<int16_t>(copy[static_cast<size_t>(j) * hw + x] + noise(rng));
            std::vector<uint8_t> want(pixels, 0x77);
            ds_denoise_c(src.data(), copy.data(), denoised.data(), want.data(), hw, hr);
            for (int i = 0; i < 2; i++) {
                for (bool in_place : {false, true}) {
                    wdn_test::GuardedLine<uint8_t> dst(pixels, (round + i) % 4);
                    if (in_place) {
                        std::copy(src.data(), src.data() + pixels, dst.data());
                        // In place, the mean of a block must be formed from all four of its pixels
                        // before any of them is overwritten; otherwise the correction would be
                        // taken from values already changed.
                        impl(i)->ds_denoise_own_means(dst.data(), denoised.data(), dst.data(), hw, hr);
                    } else {
                        std::fill(dst.data(), dst.data() + pixels, uint8_t{0x77});
                        impl(i)->ds_denoise_own_means(src.data(), denoised.data(), dst.data(), hw, hr);
                    }
                    EXPECT_TRUE(wdn_test::same_region(dst.data(), 0, want.data(), 0, pixels, 1))
                        << impl_name(i) << (in_place ? " in place" : "");
                    EXPECT_TRUE(dst.guards_intact()) << impl_name(i);
                }
            }
            round++;
        }
    }
}

// The fold-back over rows one byte longer than their blocks (an odd plane width): row pair j of
// a stride-(2 hw + 1) image gives what the packed kernel gives on that row pair alone, and the
// extra byte of every row is neither read into a block nor written; both forms, both versions.
TEST(denoise_kernels, fold_back_with_an_odd_row_stride) {
    const uint32_t sizes[][2] = {{1, 1}, {3, 2}, {4, 1}, {8, 3}, {9, 2}, {17, 1}, {33, 4}, {683, 3}};
    auto rng = wdn_test::rng(44);
    std::uniform_int_distribution<int> byte(0, 255), noise(-60, 60);
    int round = 0;
    for (const auto& s : sizes) {
        // The stride applies to the pixel rows and to the denoised rows alike, while the copy
        // stays packed at hw values per row. For hw = 3 the rows are 7 long, with the seventh byte
        // outside every block.
        const uint32_t hw = s[0], hr = s[1], stride = 2 * hw + 1;
        SCOPED_TRACE(testing::Message() << hw << "x" << hr << " stride " << stride);
        const size_t pixels = static_cast<size_t>(stride) * 2 * hr;
        std::vector<uint8_t> src(pixels);
        for (uint8_t& v : src) v = static_cast<uint8_t>(byte(rng));
        std::vector<int16_t> copy(static_cast<size_t>(hw) * hr), denoised(pixels, kUntouched);
        for (int16_t& v : copy) v = static_cast<int16_t>(byte(rng));
        for (uint32_t j = 0; j < hr; j++)
            for (uint32_t i = 0; i < hw; i++) denoised[j * stride + i] = static_cast<int16_t>(copy[j * hw + i] + noise(rng));
        for (bool own_means : {false, true}) {
            // Each row pair alone, packed, through the packed kernels.
            std::vector<uint8_t> want = src;
            // The expected image starts as the source and only the 2 * hw block bytes of each row
            // are replaced, so the extra byte of each row is expected to keep its source value.
            for (uint32_t j = 0; j < hr; j++) {
                // The packed kernels assume rows of exactly 2 * hw bytes, so each row pair is
                // gathered without its extra bytes, processed as an image of one row pair, and
                // spread back at the odd stride.
                std::vector<uint8_t> pair(4 * hw), out(4 * hw);
                std::vector<int16_t> low(2 * hw, kUntouched);
                for (uint32_t dy = 0; dy < 2; dy++)
                    std::copy_n(src.data() + (2 * j + dy) * stride, 2 * hw, pair.data() + dy * 2 * hw);
                // Row j of the denoised values starts at j * stride, not at 2 * j * stride: there
                // is one row of means for each pair of pixel rows.
                std::copy_n(denoised.data() + j * stride, hw, low.data());
                if (own_means)
                    ds_denoise_own_means_c(pair.data(), low.data(), out.data(), hw, 1);
                else
                    ds_denoise_c(pair.data(), copy.data() + j * hw, low.data(), out.data(), hw, 1);
                for (uint32_t dy = 0; dy < 2; dy++)
                    std::copy_n(out.data() + dy * 2 * hw, 2 * hw, want.data() + (2 * j + dy) * stride);
            }
            // With a null copy ds_fold_back is expected to match the own-means kernel; with a copy
            // it is expected to match ds_denoise.
            const int16_t* lowCopy = own_means ? nullptr : copy.data();
            for (int i = 0; i < 2; i++) {
                for (bool in_place : {false, true}) {
                    wdn_test::GuardedLine<uint8_t> dst(pixels, (round++) % 4);
                    // The output starts as the source even when the kernel reads from src, because
                    // the extra bytes are compared as well and must equal the source bytes kept in
                    // want.
                    std::copy(src.begin(), src.end(), dst.data());
                    impl(i)->ds_fold_back(in_place ? dst.data() : src.data(), lowCopy, denoised.data(), dst.data(),
                                          hw, hr, stride);
                    EXPECT_TRUE(wdn_test::same_region(dst.data(), 0, want.data(), 0, pixels, 1))
                        << impl_name(i) << (own_means ? " own means" : " copy") << (in_place ? " in place" : "");
                    EXPECT_TRUE(dst.guards_intact()) << impl_name(i);
                }
            }
        }
    }
}

}  // namespace
