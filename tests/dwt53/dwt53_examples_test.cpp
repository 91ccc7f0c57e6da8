// Hand-worked values of the 5/3 analysis and synthesis, run through the scalar references and
// the vector kernels alike: lines, short lines, saturation, and a small 2-D region.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "transform/dwt53_kernels.h"

namespace {

struct Table {
    const char* name;
    const Dwt53Kernels* dsp;
};

std::vector<Table> tables() { return {{"scalar", dwt53_kernels_c()}, {"vector", dwt53_kernels_neon()}}; }

// Runs a line kernel on one staged line and returns its n outputs, read down a column of
// stride 3 (forward) or pairStride 6 (inverse), so that sample / coefficient m is out[3m].
std::vector<int16_t> run_line(Dwt53LineFn fn, bool inverse, const std::vector<int16_t>& samples,
                              std::vector<int16_t>* staged = nullptr) {
    const uint32_t n = static_cast<uint32_t>(samples.size());
    std::vector<int16_t> line(n + 4, -999);
    for (uint32_t i = 0; i < n; i++) line[2 + i] = samples[i];
    std::vector<int16_t> dst(3 * n + 3, -999);
    fn(dst.data(), line.data(), n, inverse ? 6 : 3);
    std::vector<int16_t> out(n);
    for (uint32_t m = 0; m < n; m++) out[m] = dst[3 * m];
    if (staged) *staged = line;
    return out;
}

// Interleaves a line's bands the way the inverse expects them: low k at 2k, high k at 2k + 1.
std::vector<int16_t> interleave(const std::vector<int16_t>& low, const std::vector<int16_t>& high) {
    std::vector<int16_t> y(low.size() + high.size());
    for (size_t k = 0; k < low.size(); k++) y[2 * k] = low[k];
    for (size_t k = 0; k < high.size(); k++) y[2 * k + 1] = high[k];
    return y;
}

std::vector<int16_t> concat(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<int16_t> r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

struct ForwardCase {
    const char* what;
    std::vector<int16_t> x, low, high;
};

TEST(dwt53, forward_line_examples) {
    const ForwardCase cases[] = {
        {"constant 100", {100, 100, 100, 100, 100, 100, 100, 100}, {141, 141, 141, 141}, {0, 0, 0, 0}},
        {"ramp, last high-pass sees x[8] = x[6]", {0, 10, 20, 30, 40, 50, 60, 70}, {0, 28, 57, 88}, {0, 0, 0, 7}},
        {"impulse at 3", {0, 0, 0, 100, 0, 0, 0, 0}, {0, 35, 35, 0}, {0, 71, 0, 0}},
        {"three samples", {5, 200, 5}, {145, 145}, {138}},
        {"saturating", {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}, {32767, 32767, 32767, 32767}, {0, 0, 0, 0}},
        {"odd length: one more low-pass", {0, 10, 20, 30, 40}, {0, 28, 57}, {0, 0}},
        // Two samples mirror about both ends: x[-2] = x[2] = x0, x[-1] = x[3] = x1, so
        // low = (11586 (x0 + x1) + 8192) >> 14 and high = (23170 (x1 - x0) + 16384) >> 15.
        {"two samples", {100, 50}, {106}, {-35}},
        // A lone sample repeats on both sides: low = (23172 x + 8192) >> 14, no high-pass.
        {"one sample", {100}, {141}, {}},
        {"one sample, saturating", {-32768}, {-32768}, {}},
    };
    for (const Table& t : tables()) {
        for (const ForwardCase& c : cases) {
            SCOPED_TRACE(std::string(t.name) + ": " + c.what);
            EXPECT_EQ(run_line(t.dsp->forward_line, false, c.x), concat(c.low, c.high));
        }
    }
}

TEST(dwt53, forward_line_writes_mirrored_guards_and_keeps_samples) {
    const std::vector<int16_t> x = {0, 10, 20, 30, 40, 50, 60, 70};
    const std::vector<int16_t> expect = {20, 10, 0, 10, 20, 30, 40, 50, 60, 70, 60, 50};
    const std::vector<int16_t> pair = {7, -3};
    const std::vector<int16_t> expect_pair = {7, -3, 7, -3, 7, -3};
    for (const Table& t : tables()) {
        SCOPED_TRACE(t.name);
        std::vector<int16_t> staged;
        run_line(t.dsp->forward_line, false, x, &staged);
        EXPECT_EQ(staged, expect);
        run_line(t.dsp->forward_line, false, pair, &staged);
        EXPECT_EQ(staged, expect_pair);
    }
}

struct InverseCase {
    const char* what;
    std::vector<int16_t> low, high, x;
};

TEST(dwt53, inverse_line_examples) {
    const InverseCase cases[] = {
        {"low 141, high 0", {141, 141, 141, 141}, {0, 0, 0, 0}, {100, 100, 100, 100, 100, 100, 100, 100}},
        {"n = 2, a = 100, b = 0", {100}, {0}, {71, 71}},
        {"n = 2, a = 100, b = 50", {100}, {50}, {35, 106}},
        {"n = 2, a = 0, b = 100", {0}, {100}, {-71, 71}},
        {"lone low-pass at k = 1", {0, 100, 0, 0}, {0, 0, 0, 0}, {0, 35, 71, 35, 0, 0, 0, 0}},
        {"lone high-pass at k = 1", {0, 0, 0, 0}, {0, 100, 0, 0}, {0, -18, -35, 106, -35, -18, 0, 0}},
        {"saturation", {0, 0, 0, 0}, {32767, -32768, 32767, -32768}, {-23169, 32767, 0, -32768, 0, 32767, 0, -32768}},
        {"five samples, not exactly back", {11, 53, 11}, {-4, -4}, {11, 20, 40, 20, 11}},
        {"ramp comes back", {0, 28, 57, 88}, {0, 0, 0, 7}, {0, 10, 20, 30, 40, 50, 60, 70}},
        {"three samples come back", {145, 145}, {138}, {5, 200, 5}},
        // A lone low-pass value has no high-pass neighbours: (23170 a + 16384) >> 15.
        {"one value", {141}, {}, {100}},
    };
    for (const Table& t : tables()) {
        for (const InverseCase& c : cases) {
            SCOPED_TRACE(std::string(t.name) + ": " + c.what);
            EXPECT_EQ(run_line(t.dsp->inverse_line, true, interleave(c.low, c.high)), c.x);
        }
    }
}

// The inverse kernels write the guards one after another from the line as it stands: for n = 2,
// y[-2] = y[2] reads the guard y[n] before y[n] = y[0] overwrites it, so it keeps the value the
// buffer held there (here 77 for line A, 55 for line B), and y[n + 1] = y[-1] = y[1].
TEST(dwt53, inverse_two_value_line_guards_follow_write_order) {
    for (const Table& t : tables()) {
        SCOPED_TRACE(t.name);
        std::vector<int16_t> one = {-9, -9, 100, 50, 77, -9};
        std::vector<int16_t> dst(8, -1);
        t.dsp->inverse_line(dst.data(), one.data(), 2, 2);
        EXPECT_EQ(one, (std::vector<int16_t>{77, 50, 100, 50, 100, 50}));
        EXPECT_EQ(dst[0], 35);
        EXPECT_EQ(dst[1], 106);

        std::vector<int16_t> two = {-9, -9, 100, 50, 77, -9, -9, -9, 0, 100, 55, -9};
        t.dsp->inverse_2lines(dst.data(), two.data(), 2, 4);
        EXPECT_EQ(two, (std::vector<int16_t>{77, 50, 100, 50, 100, 50, 55, 100, 0, 100, 0, 100}));
        EXPECT_EQ(dst[0], 35);
        EXPECT_EQ(dst[1], -71);
        EXPECT_EQ(dst[2], 106);
        EXPECT_EQ(dst[3], 71);
    }
}

// Odd pairStride: even sample j at dst[j * p], odd sample j at dst[(p + 1) / 2 + j * p].
TEST(dwt53, inverse_line_odd_pair_stride_positions) {
    for (const Table& t : tables()) {
        SCOPED_TRACE(t.name);
        std::vector<int16_t> line = {0, 0, 141, 0, 141, 0, 0, 0};
        std::vector<int16_t> dst(8, -1);
        t.dsp->inverse_line(dst.data(), line.data(), 4, 3);
        EXPECT_EQ(dst, (std::vector<int16_t>{100, -1, 100, 100, -1, 100, -1, -1}));
    }
}

// The 4 x 3 region in a plane of stride 6; columns 4 and 5 must keep their values.
TEST(dwt53, region_4x3_forward_and_back) {
    const std::vector<int16_t> input = {1, 2, 3, 4, 77, 88, 5, 6, 7, 8, 77, 88, 9, 10, 11, 12, 77, 88};
    const std::vector<int16_t> bands = {1, 7, 0, 1, 77, 88, 18, 22, 0, 1, 77, 88, 0, 0, 0, 0, 77, 88};
    const std::vector<int16_t> rebuilt = {1, 2, 4, 4, 77, 88, 5, 6, 7, 8, 77, 88, 9, 10, 11, 12, 77, 88};
    for (const Table& t : tables()) {
        SCOPED_TRACE(t.name);
        std::vector<int16_t> plane = input;
        std::vector<int16_t> scratch(12);
        std::vector<int16_t> lines(2 * (4 + 4));
        t.dsp->forward_2d(scratch.data(), plane.data(), 3, 4, 6, lines.data());
        EXPECT_EQ(plane, bands);
        std::vector<int16_t> plane2 = plane;
        t.dsp->inverse_2d_2lines(scratch.data(), plane.data(), 3, 4, 6, lines.data());
        EXPECT_EQ(plane, rebuilt);
        t.dsp->inverse_2d(scratch.data(), plane2.data(), 3, 4, 6, lines.data());
        EXPECT_EQ(plane2, rebuilt);
    }
}

// After the row pass the scratch plane holds coefficient k of row y at [k * height + y]; odd
// sizes give one more low-pass row and column than high-pass ones.
TEST(dwt53, region_odd_sizes_band_layout) {
    // A 5 x 3 region of constant 100: each 1-D pass scales the low band by about 1.414 and
    // leaves the high band 0: 141 after the rows, (23172 * 141 + 8192) >> 14 = 199 in the
    // 3 x 2 low band after the columns, and 0 in every detail band.
    for (const Table& t : tables()) {
        SCOPED_TRACE(t.name);
        std::vector<int16_t> plane(3 * 7, 100);
        std::vector<int16_t> scratch(15);
        std::vector<int16_t> lines(2 * (5 + 4));
        t.dsp->forward_2d(scratch.data(), plane.data(), 3, 5, 7, lines.data());
        const std::vector<int16_t> scratch_expect = {141, 141, 141, 141, 141, 141, 141, 141, 141,
                                                     0,   0,   0,   0,   0,   0};
        EXPECT_EQ(scratch, scratch_expect);
        const std::vector<int16_t> expect = {199, 199, 199, 0, 0, 100, 100,  //
                                             199, 199, 199, 0, 0, 100, 100,  //
                                             0,   0,   0,   0, 0, 100, 100};
        EXPECT_EQ(plane, expect);
    }
}

}  // namespace
