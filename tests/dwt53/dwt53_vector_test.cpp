// The vector 5/3 kernels against the scalar references, value for value: seeded random lines
// and planes of every kind of size, outputs pre-filled and written inside a canary border,
// lines staged at the very end of a page so that reading past them faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/cpu_select.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "transform/dwt53_kernels.h"

namespace {

using wdn_test::Canvas;
using wdn_test::PageEndBuffer;

constexpr int16_t kUnwritten = 0x5a5a;

enum class Fill { Small, Pixels, Full, NearLimits, Alternating, Max, Min, Narrow, NarrowEdge, Outlier };

struct FillKind {
    Fill fill;
    const char* name;
};

const FillKind kFills[] = {
    {Fill::Small, "small"},          {Fill::Pixels, "0 or 255"}, {Fill::Full, "full range"},
    {Fill::NearLimits, "near limits"}, {Fill::Alternating, "+32767/-32768"},
    {Fill::Max, "all 32767"},        {Fill::Min, "all -32768"},
    {Fill::Narrow, "within +-2730"},  {Fill::NarrowEdge, "+-2730 or +-2731"},
    {Fill::Outlier, "pixels with rare outliers"},
};

int16_t draw(std::mt19937_64& g, Fill f, size_t i) {
    switch (f) {
        case Fill::Small: return static_cast<int16_t>(std::uniform_int_distribution<int>(-4080, 4080)(g));
        case Fill::Pixels: return static_cast<int16_t>((g() & 1) ? 255 : 0);
        case Fill::Full: return static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(g));
        case Fill::NearLimits: {
            static const int16_t v[] = {-32768, -32767, -32700, 32700, 32766, 32767};
            return v[g() % 6];
        }
        case Fill::Alternating: return static_cast<int16_t>((i & 1) ? -32768 : 32767);
        case Fill::Max: return 32767;
        case Fill::Min: return -32768;
        // The vector levels filter in 16 bits while every value of a block of lines lies within
        // +-2730 and in 32 bits otherwise: values on both sides of that limit, and blocks in
        // which a single value crosses it.
        case Fill::Narrow: return static_cast<int16_t>(std::uniform_int_distribution<int>(-2730, 2730)(g));
        case Fill::NarrowEdge: {
            static const int16_t v[] = {-2731, -2730, 2730, 2731, -2730, 2730, -2730, 2730};
            return v[g() % 8];
        }
        case Fill::Outlier:
            if (g() % 4000 == 0) return static_cast<int16_t>((g() & 1) ? 2731 : -20000);
            return static_cast<int16_t>(g() % 256);
    }
    return 0;
}

using wdn_test::first_difference;

// What a line kernel left behind: its output column(s) and the staged lines (guards included).
struct LineResult {
    std::vector<int16_t> out;    // out[m * lines + l]: output m of line l
    std::vector<int16_t> staged;
    bool border_intact = false;
};

// Runs a line kernel on `lines` staged lines of n samples each (taken from `samples`, guards
// pre-set to junk) placed at a page end, `misalign` bytes early. The outputs go down a column of
// a canvas, m-th output at row m; forward kernels get the canvas stride, inverse ones twice it.
LineResult run_line(Dwt53LineFn fn, bool inverse, uint32_t n, uint32_t lines, const std::vector<int16_t>& samples,
                    size_t misalign) {
    const size_t span = static_cast<size_t>(n) + 4;
    PageEndBuffer<int16_t> buf(span * lines, misalign);
    for (size_t i = 0; i < span * lines; i++) buf[i] = static_cast<int16_t>(-12345 + i);
    for (uint32_t l = 0; l < lines; l++)
        for (uint32_t i = 0; i < n; i++) buf[l * span + 2 + i] = samples[static_cast<size_t>(l) * n + i];
    Canvas<int16_t> dst(lines, n, lines + 5);
    dst.fill([](size_t, size_t) { return kUnwritten; });
    const uint32_t s = static_cast<uint32_t>(dst.stride());
    fn(dst.data(), buf.data(), n, inverse ? 2 * s : s);
    LineResult r;
    r.border_intact = dst.border_intact();
    for (uint32_t m = 0; m < n; m++)
        for (uint32_t l = 0; l < lines; l++) r.out.push_back(dst.row(m)[l]);
    r.staged.assign(buf.data(), buf.data() + span * lines);
    return r;
}

std::string describe_line_mismatch(const LineResult& got, const LineResult& want, uint32_t lines) {
    std::ostringstream os;
    const long o = first_difference(got.out.data(), want.out.data(), want.out.size());
    if (o >= 0)
        os << "output " << o / lines << " of line " << o % lines << ": " << got.out[o] << " instead of " << want.out[o];
    const long s = first_difference(got.staged.data(), want.staged.data(), want.staged.size());
    if (s >= 0) os << " staged value " << s << ": " << got.staged[s] << " instead of " << want.staged[s];
    return os.str();
}

// Line lengths: the shortest lines, each side of the 16-sample vector step, the pipeline's
// level sizes (widths 2000, 1000, 500; heights 272, 136, 68) and a full frame width.
const uint32_t kLengths[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   9,   15,  16,   17,   18,   19,   31,  32,
                             33, 34, 47, 63, 64, 65, 68, 136, 272, 273, 500, 1000, 1001, 2000, 2001, 4000};

struct LineKernel {
    const char* name;
    Dwt53LineFn ref, vec;
    bool inverse;
    uint32_t lines;
};

std::vector<LineKernel> line_kernels() {
    const Dwt53Kernels* c = dwt53_kernels_c();
    const Dwt53Kernels* v = dwt53_kernels_neon();
    return {{"forward_line", c->forward_line, v->forward_line, false, 1},
            {"forward_2lines", c->forward_2lines, v->forward_2lines, false, 2},
            {"inverse_line", c->inverse_line, v->inverse_line, true, 1},
            {"inverse_2lines", c->inverse_2lines, v->inverse_2lines, true, 2}};
}

TEST(dwt53, line_kernels_match_reference) {
    auto g = wdn_test::rng(201);
    for (const LineKernel& k : line_kernels()) {
        for (uint32_t n : kLengths) {
            for (const FillKind& f : kFills) {
                for (size_t misalign : {0, 2}) {
                    std::vector<int16_t> samples(static_cast<size_t>(n) * k.lines);
                    for (size_t i = 0; i < samples.size(); i++) samples[i] = draw(g, f.fill, i);
                    const LineResult want = run_line(k.ref, k.inverse, n, k.lines, samples, misalign);
                    const LineResult got = run_line(k.vec, k.inverse, n, k.lines, samples, misalign);
                    SCOPED_TRACE(std::string(k.name) + " n=" + std::to_string(n) + " " + f.name +
                                 " misalign=" + std::to_string(misalign));
                    ASSERT_TRUE(want.border_intact);
                    ASSERT_TRUE(got.border_intact);
                    ASSERT_EQ(describe_line_mismatch(got, want, k.lines), "");
                }
            }
        }
    }
}

// The line kernels filter a line in 16 bits only when all of its values lie within +-2730: a
// line of values near that limit with a single value just outside it, at the first value, at
// either side of the 64-value blocks the check tests, in the last full vector and as the last
// value, which the check takes alone and the last vector step still reads, and in line A or
// line B of the two-line kernels. The 16-bit filters would give that value's neighbourhood
// wrong, so any missed value shows.
TEST(dwt53, line_kernels_with_one_value_outside_the_narrow_limit) {
    auto g = wdn_test::rng(204);
    const uint32_t n = 209;  // 26 vectors and 1 single value
    for (const LineKernel& k : line_kernels()) {
        for (uint32_t at : {0u, 63u, 64u, 130u, 192u, 200u, 207u, 208u}) {
            for (uint32_t line = 0; line < k.lines; line++) {
                for (int16_t outside : {int16_t{2731}, int16_t{-2731}, int16_t{32767}, int16_t{-32768}}) {
                    std::vector<int16_t> samples(static_cast<size_t>(n) * k.lines);
                    for (size_t i = 0; i < samples.size(); i++)
                        samples[i] = static_cast<int16_t>((g() & 1) ? 2730 - (g() % 4) : -2730 + (g() % 4));
                    samples[static_cast<size_t>(line) * n + at] = outside;
                    const LineResult want = run_line(k.ref, k.inverse, n, k.lines, samples, 0);
                    const LineResult got = run_line(k.vec, k.inverse, n, k.lines, samples, 0);
                    SCOPED_TRACE(std::string(k.name) + " value " + std::to_string(outside) + " at " + std::to_string(at) +
                                 " of line " + std::to_string(line));
                    ASSERT_TRUE(got.border_intact);
                    ASSERT_EQ(describe_line_mismatch(got, want, k.lines), "");
                }
            }
        }
    }
}

// Each kernel that takes two lines gives exactly what two one-line calls give, line B's outputs
// one value further on.
TEST(dwt53, two_line_kernels_equal_two_single_calls) {
    auto g = wdn_test::rng(202);
    const Dwt53Kernels* tables[] = {dwt53_kernels_c(), dwt53_kernels_neon()};
    for (const Dwt53Kernels* t : tables) {
        const struct {
            Dwt53LineFn one, two;
            bool inverse;
        } pairs[] = {{t->forward_line, t->forward_2lines, false}, {t->inverse_line, t->inverse_2lines, true}};
        for (const auto& p : pairs) {
            for (uint32_t n : kLengths) {
                std::vector<int16_t> samples(2 * static_cast<size_t>(n));
                for (size_t i = 0; i < samples.size(); i++) samples[i] = draw(g, Fill::Full, i);
                const LineResult both = run_line(p.two, p.inverse, n, 2, samples, 0);
                const std::vector<int16_t> a(samples.begin(), samples.begin() + n), b(samples.begin() + n, samples.end());
                const LineResult ra = run_line(p.one, p.inverse, n, 1, a, 0);
                const LineResult rb = run_line(p.one, p.inverse, n, 1, b, 0);
                for (uint32_t m = 0; m < n; m++) {
                    ASSERT_EQ(both.out[2 * m], ra.out[m]) << "line A, output " << m << " of " << n;
                    ASSERT_EQ(both.out[2 * m + 1], rb.out[m]) << "line B, output " << m << " of " << n;
                }
            }
        }
    }
}

// An odd pairStride puts odd samples at (p + 1) / 2 + j p: the vector kernel follows it too.
// (Two lines would collide there, line B's odd samples on line A's even ones, so the two-line
// kernel is only defined for the even pairStride the 2-D levels pass.)
TEST(dwt53, inverse_line_kernel_with_odd_pair_stride) {
    auto g = wdn_test::rng(203);
    for (uint32_t n : {3u, 17u, 40u, 101u}) {
        for (uint32_t p : {3u, 7u}) {
            std::vector<int16_t> line(n + 4);
            for (auto& x : line) x = draw(g, Fill::Full, 0);
            std::vector<int16_t> line2 = line;
            std::vector<int16_t> want(static_cast<size_t>(n) * p + p, kUnwritten), got = want;
            dwt53_kernels_c()->inverse_line(want.data(), line.data(), n, p);
            dwt53_kernels_neon()->inverse_line(got.data(), line2.data(), n, p);
            const long d = first_difference(got.data(), want.data(), want.size());
            ASSERT_EQ(d, -1) << "n=" << n << " p=" << p << " at " << d;
        }
    }
}

// What a 2-D level left behind: the plane's region, the scratch plane, and the canary check.
struct LevelResult {
    std::vector<int16_t> region, scratch;
    bool border_intact = false;
};

struct Region {
    uint32_t width, height, stride_extra;
    size_t border;  // an odd border starts the region off 16-byte alignment
};

LevelResult run_level(Dwt53LevelFn fn, const Region& r, const std::vector<int16_t>& input) {
    const uint32_t w = r.width, h = r.height;
    Canvas<int16_t> plane(w, h, w + r.stride_extra, r.border);
    plane.fill([&](size_t x, size_t y) { return input[y * w + x]; });
    PageEndBuffer<int16_t> scratch(static_cast<size_t>(w) * h);
    PageEndBuffer<int16_t> lines(2 * (static_cast<size_t>(std::max(w, h)) + 4));
    fn(scratch.data(), plane.data(), h, w, static_cast<uint32_t>(plane.stride()), lines.data());
    LevelResult res;
    res.border_intact = plane.border_intact();
    for (uint32_t y = 0; y < h; y++) res.region.insert(res.region.end(), plane.row(y), plane.row(y) + w);
    res.scratch.assign(scratch.data(), scratch.data() + scratch.size());
    return res;
}

std::string describe_level_mismatch(const LevelResult& got, const LevelResult& want, uint32_t w, uint32_t h) {
    std::ostringstream os;
    const long p = first_difference(got.region.data(), want.region.data(), want.region.size());
    if (p >= 0)
        os << "plane (x " << p % w << ", y " << p / w << "): " << got.region[p] << " instead of " << want.region[p];
    const long s = first_difference(got.scratch.data(), want.scratch.data(), want.scratch.size());
    if (s >= 0)
        os << " scratch (row " << s / h << ", " << s % h << "): " << got.scratch[s] << " instead of " << want.scratch[s];
    return os.str();
}

struct LevelKernel {
    const char* name;
    Dwt53LevelFn ref, vec;
};

std::vector<LevelKernel> level_kernels() {
    const Dwt53Kernels* c = dwt53_kernels_c();
    const Dwt53Kernels* v = dwt53_kernels_neon();
    return {{"forward_2d", c->forward_2d, v->forward_2d},
            {"inverse_2d_2lines", c->inverse_2d_2lines, v->inverse_2d_2lines},
            {"inverse_2d", c->inverse_2d, v->inverse_2d}};
}

// Regions: the smallest ones, sides each way of the 16-sample vector step, odd and even line
// counts (pairs, a lone last line), a stride larger than the width, a misaligned start, the
// pipeline's segment and its level sizes.
const Region kRegions[] = {
    {1, 1, 0, 32},      {1, 5, 1, 32},      {5, 1, 0, 33},    {2, 2, 0, 32},    {3, 3, 0, 32},
    {4, 3, 2, 32},      {3, 4, 0, 33},      {2, 7, 0, 32},    {2, 16, 0, 33},   {16, 2, 1, 32},
    {3, 8, 0, 32},      {8, 3, 0, 33},      {8, 8, 0, 32},    {17, 9, 3, 33},   {16, 16, 0, 32},
    {19, 8, 0, 33},     {20, 8, 0, 32},     {8, 21, 1, 32},   {18, 17, 0, 32},  {21, 19, 0, 33},
    {26, 27, 2, 32},    {33, 31, 5, 33},    {40, 24, 0, 32},  {64, 65, 1, 33},  {500, 68, 3, 32},
    {1000, 136, 0, 33}, {2000, 272, 2, 32}, {4000, 544, 0, 32},
};

TEST(dwt53, level_kernels_match_reference) {
    auto g = wdn_test::rng(204);
    for (const LevelKernel& k : level_kernels()) {
        for (const Region& r : kRegions) {
            const bool big = static_cast<size_t>(r.width) * r.height > 100000;
            for (const FillKind& f : kFills) {
                // The large regions get the fills that matter most; the rest get every fill.
                if (big && f.fill != Fill::Small && f.fill != Fill::NearLimits && f.fill != Fill::Outlier) continue;
                std::vector<int16_t> input(static_cast<size_t>(r.width) * r.height);
                for (size_t i = 0; i < input.size(); i++) input[i] = draw(g, f.fill, i);
                const LevelResult want = run_level(k.ref, r, input);
                const LevelResult got = run_level(k.vec, r, input);
                SCOPED_TRACE(std::string(k.name) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                             " " + f.name);
                ASSERT_TRUE(want.border_intact);
                ASSERT_TRUE(got.border_intact);
                ASSERT_EQ(describe_level_mismatch(got, want, r.width, r.height), "");
            }
        }
    }
}

// The pipeline's use: levels 1 to 3 of a 4000 x 544 segment in one plane of stride 4000, then
// the inverse levels 3 to 1, vector and scalar side by side after every call.
TEST(dwt53, pipeline_level_chain_matches_reference) {
    auto g = wdn_test::rng(205);
    const uint32_t w0 = 4000, h0 = 544;
    const uint32_t w[] = {2000, 1000, 500}, h[] = {272, 136, 68};
    std::vector<int16_t> plane_c(static_cast<size_t>(w0) * h0 + 16);
    for (auto& v : plane_c) v = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 4080)(g));
    std::vector<int16_t> plane_v = plane_c;
    std::vector<int16_t> scratch_c(static_cast<size_t>(w0) * h0 / 2), scratch_v = scratch_c;
    std::vector<int16_t> lines_c((w0 + 4) * 4), lines_v = lines_c;
    const Dwt53Kernels* c = dwt53_kernels_c();
    const Dwt53Kernels* v = dwt53_kernels_neon();
    for (int k = 0; k < 3; k++) {
        c->forward_2d(scratch_c.data(), plane_c.data(), h[k], w[k], w0, lines_c.data());
        v->forward_2d(scratch_v.data(), plane_v.data(), h[k], w[k], w0, lines_v.data());
        const long d = first_difference(plane_v.data(), plane_c.data(), plane_c.size());
        ASSERT_EQ(d, -1) << "forward level " << k + 1 << " at x " << d % w0 << ", y " << d / w0;
    }
    for (int k = 2; k >= 0; k--) {
        c->inverse_2d_2lines(scratch_c.data(), plane_c.data(), h[k], w[k], w0, lines_c.data());
        v->inverse_2d_2lines(scratch_v.data(), plane_v.data(), h[k], w[k], w0, lines_v.data());
        const long d = first_difference(plane_v.data(), plane_c.data(), plane_c.size());
        ASSERT_EQ(d, -1) << "inverse level " << k + 1 << " at x " << d % w0 << ", y " << d / w0;
    }
}

// The table in use follows the kernel choice, and no entry of either table is empty.
TEST(dwt53, table_follows_kernel_choice) {
    const int was_vector = wdn_cpu_use_vector();
    for (const Dwt53Kernels* t : {dwt53_kernels_c(), dwt53_kernels_neon()}) {
        EXPECT_TRUE(t->forward_2d && t->forward_line && t->forward_2lines && t->inverse_2d_2lines &&
                    t->inverse_2d && t->inverse_line && t->inverse_2lines);
    }
    wdn_cpu_force_scalar(1);
    EXPECT_EQ(dwt53_kernels(), dwt53_kernels_c());
    wdn_cpu_force_scalar(0);
    EXPECT_EQ(dwt53_kernels(), wdn_cpu_use_vector() ? dwt53_kernels_neon() : dwt53_kernels_c());
#if defined(WDN_HAVE_NEON)
    EXPECT_NE(dwt53_kernels_neon(), dwt53_kernels_c());
    EXPECT_NE(dwt53_kernels_neon()->forward_line, dwt53_kernels_c()->forward_line);
#endif
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

}  // namespace
