// The 5/3 levels walked by rows against the whole-region levels: the forward walk's plane rows
// and lower store hold the quadrant layout that forward_2d leaves, and the inverse walk rebuilds
// what inverse_2d_2lines rebuilds from that layout, value for value, for the scalar and the
// vector kernels alike. Regions of every kind of size (the smallest, odd, under and over a
// vector's 8 columns), both walks cut into bands of several lengths, plane and lower store
// inside canary borders, the work area at a page end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "transform/dwt53_kernels.h"
#include "transform/dwt53_rows_neon.h"

namespace {

using wdn_test::Canvas;
using wdn_test::PageEndBuffer;

struct Size {
    uint32_t w, h;
};

const Size kSizes[] = {{1, 1},  {2, 2},  {1, 5},   {5, 1},   {3, 3},   {3, 4},   {4, 3},    {4, 5},
                       {5, 4},  {5, 5},  {7, 9},   {8, 8},   {9, 7},   {15, 16}, {16, 15},  {17, 17},
                       {24, 3}, {3, 24}, {33, 18}, {63, 41}, {64, 40}, {130, 9}, {1001, 21}};

enum class Fill { Pixels, Narrow, Full, Extremes, MixedRows };

struct FillKind {
    Fill fill;
    const char* name;
};

// Level inputs as the pipeline makes them, values under and over the vector row filters' 16-bit
// limit, values that saturate the filters, and rows of small values among rows of large ones
// (the vertical filters may take 16 bits only where all the rows they read allow it).
const FillKind kFills[] = {{Fill::Pixels, "0..255"},
                           {Fill::Narrow, "within +-2730"},
                           {Fill::Full, "full range"},
                           {Fill::Extremes, "+-32767"},
                           {Fill::MixedRows, "rows of 0..255 or full range"}};

int16_t draw(std::mt19937_64& g, Fill f) {
    switch (f) {
        case Fill::Pixels:
            return static_cast<int16_t>(g() % 256);
        case Fill::Narrow:
            return static_cast<int16_t>(std::uniform_int_distribution<int>(-2730, 2730)(g));
        case Fill::Full:
            return static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(g));
        case Fill::Extremes:
            return (g() & 1) ? int16_t{32767} : int16_t{-32768};
        case Fill::MixedRows:
            break;  // drawn a row at a time by random_region
    }
    return 0;
}

struct Kernel {
    const Dwt53Kernels* table;
    const char* name;
};

const Kernel kKernels[] = {{dwt53_kernels_c(), "scalar"}, {dwt53_kernels_neon(), "vector"}};

// A region of w x h values in a plain array of stride w.
std::vector<int16_t> random_region(const Size& s, Fill f, std::mt19937_64& g) {
    std::vector<int16_t> v(static_cast<size_t>(s.w) * s.h);
    for (size_t y = 0; y < s.h; y++) {
        const Fill row_fill = f != Fill::MixedRows ? f : g() % 4 == 0 ? Fill::Full : Fill::Pixels;
        for (size_t x = 0; x < s.w; x++) v[y * s.w + x] = draw(g, row_fill);
    }
    return v;
}

// The whole-region level of the scalar reference, in place on a plain array of stride w.
void whole_level(Dwt53LevelFn fn, std::vector<int16_t>& region, const Size& s) {
    std::vector<int16_t> scratch(region.size() + 1), line(2 * (std::max(s.w, s.h) + 4) + 8);
    fn(scratch.data(), region.data(), s.h, s.w, s.w, line.data());
}

// Band lengths of a forward walk: one step at a time, a few steps, and the whole level at once.
const uint32_t kBands[] = {1, 2, 3, 8, 1u << 20};

// The bound that picks a row's arithmetic sees every value of the row and nothing past it: one
// value over a limit, anywhere in rows of every length (under one vector, inside the vector turns,
// in the last, overlapping group), turns that arithmetic off; values at the limits leave it on.
TEST(dwt53, row_bound_sees_every_value_of_the_row) {
    using wdn::dwt53::kNarrowLimit;
    using wdn::dwt53::kTightLimit;
    struct Case {
        int value;
        bool narrow, tight;
    };
    const Case cases[] = {
        {kTightLimit, true, true},       {-kTightLimit, true, true},       {kTightLimit + 1, true, false},
        {-kTightLimit - 1, true, false}, {kNarrowLimit, true, false},      {-kNarrowLimit, true, false},
        {kNarrowLimit + 1, false, false}, {-kNarrowLimit - 1, false, false}, {32767, false, false},
        {-32768, false, false},
    };
    for (size_t n = 1; n <= 72; n++) {
        for (size_t at = 0; at < n; at++) {
            for (const Case& c : cases) {
                // Small values, and past the row's end values that would count if they were read.
                std::vector<int16_t> row(n + 16, -32768);
                for (size_t i = 0; i < n; i++) row[i] = static_cast<int16_t>(static_cast<int>(i * 37 % 201) - 100);
                row[at] = static_cast<int16_t>(c.value);
                const wdn::dwt53::RowBound b = wdn::dwt53::row_bound(row.data(), n);
                ASSERT_EQ(b.narrow, c.narrow) << "length " << n << ", " << c.value << " at " << at;
                ASSERT_EQ(b.tight, c.tight) << "length " << n << ", " << c.value << " at " << at;
            }
        }
    }
}

TEST(dwt53, forward_rows_hold_the_whole_level_in_plane_and_lower_store) {
    auto g = wdn_test::rng(61);
    for (const Size& s : kSizes)
        for (const FillKind& f : kFills) {
            const std::vector<int16_t> input = random_region(s, f.fill, g);
            std::vector<int16_t> want = input;
            whole_level(dwt53_kernels_c()->forward_2d, want, s);
            const uint32_t hl = (s.h + 1) >> 1, hh = s.h >> 1, steps = hl;
            for (const Kernel& k : kKernels)
                for (uint32_t band : kBands) {
                    Canvas<int16_t> plane(s.w, s.h, s.w + 3);
                    plane.fill([&](size_t x, size_t y) { return input[y * s.w + x]; });
                    // The lower store takes only the lower rows; the plane's own lower rows are
                    // left as they were (they are read, never written).
                    Canvas<int16_t> lower(s.w, hh, s.w + 1);
                    PageEndBuffer<int16_t> work(DWT53_ROWS_WORK_VALUES(s.w));
                    for (uint32_t s0 = 0; s0 < steps; s0 += band)
                        k.table->forward_rows(plane.data(), lower.data(), static_cast<uint32_t>(lower.stride()), s.h,
                                              s.w, static_cast<uint32_t>(plane.stride()), work.data(), s0, s0 + band);
                    SCOPED_TRACE(testing::Message() << k.name << " " << s.w << "x" << s.h << ", " << f.name
                                                    << ", bands of " << band << " steps");
                    EXPECT_TRUE(wdn_test::same_region(plane.data(), plane.stride(), want.data(), s.w, s.w, hl));
                    EXPECT_TRUE(
                        wdn_test::same_region(lower.data(), lower.stride(), want.data() + hl * s.w, s.w, s.w, hh));
                    EXPECT_TRUE(
                        wdn_test::same_region(plane.row(hl), plane.stride(), input.data() + hl * s.w, s.w, s.w, hh));
                    EXPECT_TRUE(plane.border_intact());
                    EXPECT_TRUE(lower.border_intact());
                }
        }
}

TEST(dwt53, inverse_rows_rebuild_the_whole_level_from_plane_and_lower_store) {
    auto g = wdn_test::rng(62);
    for (const Size& s : kSizes) {
        for (const FillKind& f : kFills) {
            // Any values in the quadrant layout: shrinkage and smoothing leave the forward
            // level's coefficients anything at all.
            std::vector<int16_t> layout = random_region(s, f.fill, g);
            std::vector<int16_t> want = layout;
            whole_level(dwt53_kernels_c()->inverse_2d_2lines, want, s);
            const uint32_t hl = (s.h + 1) >> 1, hh = s.h >> 1;
            for (const Kernel& k : kKernels)
                for (uint32_t band : kBands) {
                    Canvas<int16_t> plane(s.w, s.h, s.w + 3);
                    // The plane's lower rows are not the walk's input: junk there must not show.
                    plane.fill([&](size_t x, size_t y) { return y < hl ? layout[y * s.w + x] : int16_t{0x3c3c}; });
                    Canvas<int16_t> lower(s.w, hh, s.w + 5);
                    lower.fill([&](size_t x, size_t y) { return layout[(hl + y) * s.w + x]; });
                    PageEndBuffer<int16_t> work(DWT53_ROWS_WORK_VALUES(s.w));
                    // Bands from the bottom up, each ending where the one before it started.
                    for (uint32_t e = hl; e > 0;) {
                        const uint32_t first = e > band ? e - band : 0;
                        k.table->inverse_rows(plane.data(), lower.data(), static_cast<uint32_t>(lower.stride()), s.h,
                                              s.w, static_cast<uint32_t>(plane.stride()), work.data(), first, e);
                        e = first;
                    }
                    SCOPED_TRACE(testing::Message() << k.name << " " << s.w << "x" << s.h << ", " << f.name
                                                    << ", bands of " << band << " steps");
                    EXPECT_TRUE(wdn_test::same_region(plane.data(), plane.stride(), want.data(), s.w, s.w, s.h));
                    EXPECT_TRUE(
                        wdn_test::same_region(lower.data(), lower.stride(), layout.data() + hl * s.w, s.w, s.w, hh));
                    EXPECT_TRUE(plane.border_intact());
                    EXPECT_TRUE(lower.border_intact());
                }
        }
    }
}

}  // namespace
