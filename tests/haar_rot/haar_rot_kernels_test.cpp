// Rotated Haar row kernels: hand-worked values of the references, every vector kernel against its
// reference (checkasm style), and the four-row kernels against four single-row calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "transform/haar_rot_kernels.h"
#include "wdn.h"

namespace {

using wdn_test::Canvas;
using wdn_test::PageEndBuffer;

// Tags the six row kernels so that the table-driven tests can treat them alike. A case picks a
// tag; span_of derives the size of the output from it, call casts the untyped buffers and
// dispatches into the scalar or the vector table, and u8_input, u8_output and rows_of tell a test
// which element type and how many rows to prepare. A new tag needs its own branch in these
// switches, since name_of and span_of otherwise fall back to a placeholder name and a span of 0.
enum class Kernel { FwdU8, FwdU8x4, FwdS16, InvS16, InvS16x4, InvU8 };

const char* name_of(Kernel k) {
    switch (k) {
    case Kernel::FwdU8: return "dwt_haar_uint8_randomwrite";
    case Kernel::FwdU8x4: return "dwt_haar_uint8_randomwrite_4lines";
    case Kernel::FwdS16: return "dwt_haar_int16_seqwrite";
    case Kernel::InvS16: return "wavelet_transform_inverse_1d_int16_haar";
    case Kernel::InvS16x4: return "wavelet_transform_inverse_1d_int16_haar_4lines";
    case Kernel::InvU8: return "wavelet_transform_inverse_1d_uint8_haar";
    }
    return "?";
}

bool u8_input(Kernel k) { return k == Kernel::FwdU8 || k == Kernel::FwdU8x4; }
bool u8_output(Kernel k) { return k == Kernel::InvU8; }
// Rows handled per call. Input rows lie n samples apart and become adjacent columns of the output,
// so this is also the width of each written block.
uint32_t rows_of(Kernel k) { return k == Kernel::FwdU8x4 || k == Kernel::InvS16x4 ? 4 : 1; }

// One past the last output element a kernel may write for a count n and a stride.
size_t span_of(Kernel k, uint32_t n, uint32_t stride) {
    const size_t lanes = rows_of(k);
    switch (k) {
    case Kernel::FwdU8:
    // The n output blocks start one stride apart, so the last begins at (n - 1) * stride: n = 3,
    // stride 2 and one lane give 5. The test for zero keeps the unsigned n - 1 from wrapping.
    case Kernel::FwdU8x4: return n == 0 ? 0 : (n - 1) * static_cast<size_t>(stride) + lanes;
    // These two write sequentially, so the stride has no part in the extent.
    case Kernel::FwdS16:
    case Kernel::InvU8: return n;
    case Kernel::InvS16:
    case Kernel::InvS16x4: {
        if (n == 0) return 0;
        // An odd count has one more even sample than odd ones: n = 3 gives 2 and 1.
        const size_t evens = (n + 1) / 2, odds = n / 2;
        // Odd samples start half a stride in, rounded up: stride 5 gives 3, so n = 4 writes
        // positions 0, 3, 5 and 8.
        const size_t odd = stride / 2 + (stride & 1);
        size_t end = (evens - 1) * stride + lanes;
        // Either half can reach further. With stride 5 and one lane, n = 4 ends the evens at 6 and
        // the odds at 9, while n = 3 ends them at 6 and 4. Without odd samples the step is
        // skipped, as odds - 1 would wrap.
        if (odds) end = std::max(end, odd + (odds - 1) * stride + lanes);
        return end;
    }
    }
    return 0;
}

// Calls one kernel of a table; the input is int16 (u8 kernels take its low bytes) and the output
// int16 (u8 output widened), each as flat arrays.
void call(const HaarRotKernels* dsp, Kernel k, void* dst, const void* in, uint32_t n, uint32_t stride) {
    // The casts alone touch no memory; the kernel then uses the view that fits it. dst must
    // therefore point to uint8_t for InvU8 and to int16_t for the other kernels.
    auto* d16 = static_cast<int16_t*>(dst);
    auto* i16 = static_cast<const int16_t*>(in);
    auto* i8 = static_cast<const uint8_t*>(in);
    switch (k) {
    case Kernel::FwdU8: dsp->fwd_u8(d16, i8, n, stride); break;
    case Kernel::FwdU8x4: dsp->fwd_u8_4lines(d16, i8, n, stride); break;
    case Kernel::FwdS16: dsp->fwd_s16(d16, i16, n, stride); break;
    case Kernel::InvS16: dsp->inv_s16(d16, i16, n, stride); break;
    case Kernel::InvS16x4: dsp->inv_s16_4lines(d16, i16, n, stride); break;
    // inv_u8 has no stride parameter, so the stride of a case is ignored here.
    case Kernel::InvU8: dsp->inv_u8(static_cast<uint8_t*>(dst), i16, n); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Hand-worked values. R(v) = (v * 23170 + 16384) >> 15: R(1) = 1, R(-1) = -1, R(200) = 141,
// R(282) = 199, R(141) = 100, R(400) = 283, R(-400) = -283; with 16-bit sums 32767 + 32767 wraps
// to -2 and R(-2) = -1, while the 32-bit kernel gives R(65534) = 46339, stored as -19197.
// ---------------------------------------------------------------------------------------------

constexpr int P = 0x5555;  // prefill of the output: positions a kernel must leave alone

// One hand-worked case. The input is kept as int and narrowed to the kernel's type, with the rows
// of a four-row kernel one after another. The length of out also sizes the buffer handed to the
// kernel, so it must be at least span_of(kernel, n, stride).
struct Worked {
    Kernel kernel;
    const char* what;
    std::vector<int> in;
    uint32_t n;
    uint32_t stride;
    std::vector<int> out;  // the whole output, P where nothing is written
};

// Forward kernels store the ceil(n/2) scaled sums first and the floor(n/2) differences after them;
// inverse kernels read sum and difference interleaved. For 10, 20, 30 the sums are R(30) = 21 and
// R(60) = 42, the 30 counted twice, and the one difference is R(-10) = -7. An unpaired value of
// the inverse is doubled likewise, so 100 gives R(200) = 141.
const Worked kWorked[] = {
    {Kernel::FwdU8, "pair 0,1", {0, 1}, 2, 1, {1, -1}},
    {Kernel::FwdU8, "flat pair", {100, 100}, 2, 1, {141, 0}},
    {Kernel::FwdU8, "odd n pairs the last sample with itself", {10, 20, 30}, 3, 2, {21, P, 42, P, -7}},
    {Kernel::FwdU8, "edges", {255, 0, 0, 255, 255, 255}, 6, 1, {180, 180, 361, 180, -180, 0}},
    {Kernel::FwdU8x4, "row j to column j", {100, 100, 0, 1, 10, 20, 255, 0}, 2, 5,
     {141, 1, 21, 180, P, 0, -1, -7, 180}},
    {Kernel::FwdS16, "vertical of the flat 8x4 image", {141, 141, 141, 141}, 4, 1, {199, 199, 0, 0}},
    {Kernel::FwdS16, "odd n", {21, 21, 21}, 3, 1, {30, 30, 0}},
    {Kernel::FwdS16, "16-bit sums wrap", {32767, 32767, -32768, 32767}, 4, 1, {-1, -1, 0, 1}},
    {Kernel::InvS16, "pair", {141, 0}, 2, 2, {100, 100}},
    {Kernel::InvS16, "odd stride puts odd samples at ceil(stride/2)", {141, 0, 141, 0}, 4, 5,
     {100, P, P, 100, P, 100, P, P, 100}},
    {Kernel::InvS16, "single value", {100}, 1, 3, {141}},
    {Kernel::InvS16, "32-bit sums keep the low 16 bits", {32767, 32767, -32768, -32768}, 4, 2,
     {-19197, 0, 19196, 0}},
    {Kernel::InvS16x4, "16-bit sums wrap", {32767, 32767, 141, 0, -32768, -32768, 0, 141}, 2, 8,
     {-1, 100, 0, 100, 0, 100, 0, -100}},
    {Kernel::InvS16x4, "odd count", {100, 1, 2, 3}, 1, 8, {141, 1, 3, 4}},
    {Kernel::InvU8, "clamps", {400, 0, 0, 400, -400, 0}, 6, 0, {255, 255, 255, 0, 0, 0}},
    {Kernel::InvU8, "odd count", {141, 0, 100}, 3, 0, {100, 100, 141}},
};

TEST(haar_rot, RowKernelsGiveTheHandWorkedValues) {
    const struct {
        const char* table;
        const HaarRotKernels* dsp;
    } tables[] = {{"scalar", haar_rot_kernels_c()}, {"vector", haar_rot_kernels_neon()}};
    for (const auto& t : tables) {
        for (const Worked& c : kWorked) {
            SCOPED_TRACE(std::string(t.table) + " " + name_of(c.kernel) + ": " + c.what);
            // Both widths are built for each case and the kernel's input type selects one below.
            // For int16 cases the byte copy holds truncated values that are not used.
            std::vector<int16_t> in16(c.in.begin(), c.in.end());
            std::vector<uint8_t> in8(c.in.begin(), c.in.end());
            std::vector<int> got;
            if (u8_output(c.kernel)) {
                // Both bytes of P are 0x55, so this is the same prefill in byte form. A byte left
                // unwritten reads 85, which none of the expected byte outputs contains.
                std::vector<uint8_t> out(c.out.size(), 0x55);
                call(t.dsp, c.kernel, out.data(), in16.data(), c.n, c.stride);
                for (uint8_t v : out) got.push_back(v);
                std::vector<int> want = c.out;
                EXPECT_EQ(got, want);
            } else {
                // The buffer is compared as a whole, so a write into a gap between strided outputs
                // fails just like a wrong result.
                std::vector<int16_t> out(c.out.size(), static_cast<int16_t>(P));
                call(t.dsp, c.kernel, out.data(), u8_input(c.kernel) ? static_cast<const void*>(in8.data()) : in16.data(),
                     c.n, c.stride);
                got.assign(out.begin(), out.end());
                EXPECT_EQ(got, c.out);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Vector against reference
// ---------------------------------------------------------------------------------------------

// Random samples over the whole input range, one in four an edge value.
void fill_input(int16_t* p, size_t count, bool bytes, std::mt19937_64& g) {
    // The ends and the halfway points of the range, where 16-bit sums are about to wrap: 16383 +
    // 16383 = 32766 still fits, 32767 + 1 does not.
    static const int16_t edges16[] = {-32768, -32767, -16384, -1, 0, 1, 16383, 32767};
    static const int16_t edges8[] = {0, 1, 254, 255};
    for (size_t i = 0; i < count; i++) {
        const bool edge = (g() & 3) == 0;
        if (bytes)
            p[i] = edge ? edges8[g() % 4] : static_cast<int16_t>(g() & 0xff);
        else
            p[i] = edge ? edges16[g() % 8] : static_cast<int16_t>(g() & 0xffff);
    }
}

// The output of one call inside a canary border, as int16 (bytes widened).
struct Output {
    std::vector<int> values;
    bool border_intact;
};

// O is the element type the kernel writes. The canary also prefills the output itself, which lets
// two runs with different canaries reveal unwritten positions. The span has to come from span_of:
// a smaller one would make legitimate writes look like border damage.
template <typename O>
Output run_into_canvas(const HaarRotKernels* dsp, Kernel k, const void* in, uint32_t n, uint32_t stride, size_t span,
                       uint8_t canary) {
    Canvas<O> canvas(span, 1, span, 32, canary);
    call(dsp, k, canvas.data(), in, n, stride);
    Output o;
    // Widening to int lets byte and int16 outputs be compared by the same code, and the copy
    // outlives the canvas.
    o.values.assign(canvas.data(), canvas.data() + span);
    o.border_intact = canvas.border_intact();
    return o;
}

Output run(const HaarRotKernels* dsp, Kernel k, const void* in, uint32_t n, uint32_t stride, uint8_t canary) {
    const size_t span = span_of(k, n, stride);
    return u8_output(k) ? run_into_canvas<uint8_t>(dsp, k, in, n, stride, span, canary)
                        : run_into_canvas<int16_t>(dsp, k, in, n, stride, span, canary);
}

// Where a row kernel's outputs go, for the first mismatch message.
std::string where(Kernel k, size_t index, uint32_t stride) {
    if (k == Kernel::FwdS16 || k == Kernel::InvU8) return "position " + std::to_string(index);
    // With stride 7, index 16 is row 2, column 2.
    return "output row " + std::to_string(index / stride) + ", column " + std::to_string(index % stride);
}

struct SizeCase {
    uint32_t n;
    uint32_t stride;  // for the column-writing kernels
};

// Crosses each count with each stride of the kernel. The sequential writers get the single stride
// 1, as their layout does not depend on it.
std::vector<SizeCase> sizes_for(Kernel k) {
    // Minimum counts, counts around the eight-pair step (16 samples), no multiple of 16, large.
    const uint32_t counts[] = {1, 2, 3, 7, 15, 16, 17, 18, 31, 32, 33, 47, 255, 1001, 4000};
    // Strides that keep the outputs apart: the smallest, and an odd one.
    std::vector<uint32_t> strides;
    switch (k) {
    case Kernel::FwdU8: strides = {1, 7}; break;
    // Four lanes need a stride of at least 4; 9 leaves five untouched columns after each block.
    case Kernel::FwdU8x4: strides = {4, 9}; break;
    // Even samples fill columns 0 to 3 and odd ones start at ceil(stride / 2), so 8 is the
    // smallest stride without overlap. Stride 13 puts the odd block at columns 7 to 10, with gaps
    // on both sides of it.
    case Kernel::InvS16x4: strides = {8, 13}; break;
    default: strides = {1}; break;
    }
    std::vector<SizeCase> out;
    for (uint32_t n : counts)
        for (uint32_t s : strides) out.push_back({n, s});
    return out;
}

TEST(haar_rot, VectorKernelsMatchTheReference) {
    // InvS16 is not in this list; the hand-worked values run it from both tables.
    const Kernel vector_kernels[] = {Kernel::FwdU8, Kernel::FwdU8x4, Kernel::FwdS16, Kernel::InvS16x4, Kernel::InvU8};
    auto g = wdn_test::rng(44);
    int case_index = 0;
    for (Kernel k : vector_kernels) {
        for (const SizeCase& s : sizes_for(k)) {
            const bool bytes = u8_input(k);
            const size_t count = static_cast<size_t>(rows_of(k)) * s.n;
            // Every other case starts one sample off alignment; the input ends at a guard page.
            const bool shifted = (case_index++ & 1) != 0;
            // Counted in bytes: one uint8 sample or one int16 sample.
            const size_t misalign = shifted ? (bytes ? 1 : 2) : 0;
            SCOPED_TRACE(std::string(name_of(k)) + " n=" + std::to_string(s.n) + " stride=" + std::to_string(s.stride) +
                         " misalign=" + std::to_string(misalign));
            // Generated as int16 for either width. For the byte kernels the values lie in 0 to
            // 255, so the narrowing copy into in8 loses nothing.
            std::vector<int16_t> values(count);
            fill_input(values.data(), count, bytes, g);
            PageEndBuffer<uint8_t> in8(count, shifted ? 1 : 0);
            PageEndBuffer<int16_t> in16(count, shifted ? 2 : 0);
            for (size_t i = 0; i < count; i++) {
                in8[i] = static_cast<uint8_t>(values[i]);
                in16[i] = values[i];
            }
            const void* in = bytes ? static_cast<const void*>(in8.data()) : in16.data();

            // 0x99 and 0x66 differ in every bit, so a position the kernel leaves alone differs
            // between these two runs, while a written one holds the same result in both.
            const Output ref = run(haar_rot_kernels_c(), k, in, s.n, s.stride, 0x99);
            const Output ref2 = run(haar_rot_kernels_c(), k, in, s.n, s.stride, 0x66);
            // Uses the prefill of the first reference run, so the gaps compare equal unless the
            // vector kernel writes into them.
            const Output vec = run(haar_rot_kernels_neon(), k, in, s.n, s.stride, 0x99);
            ASSERT_TRUE(ref.border_intact);
            ASSERT_TRUE(vec.border_intact) << "vector kernel wrote outside its outputs";

            // The reference writes exactly the positions of its layout (the two prefills agree
            // there and nowhere else)...
            const size_t span = ref.values.size();
            std::vector<bool> expected(span, false);
            const uint32_t lanes = rows_of(k);
            for (size_t i = 0; i < span; i++) {
                size_t row = i / (s.stride ? s.stride : 1), col = i % (s.stride ? s.stride : 1);
                switch (k) {
                case Kernel::FwdU8:
                case Kernel::FwdU8x4: expected[i] = col < lanes && row < s.n; break;
                case Kernel::InvS16x4: {
                    // For stride 13 and n = 3 this marks columns 0 to 3 in rows 0 and 1, and
                    // columns 7 to 10 in row 0 alone.
                    const size_t odd = s.stride / 2 + (s.stride & 1);
                    expected[i] = (col < lanes && row < (s.n + 1) / 2) ||
                                  (col >= odd && col < odd + lanes && row < s.n / 2);
                    break;
                }
                default: expected[i] = i < s.n; break;
                }
            }
            for (size_t i = 0; i < span; i++)
                ASSERT_EQ(ref.values[i] == ref2.values[i], expected[i]) << "reference layout at " << where(k, i, s.stride);
            // ...and the vector kernel gives the same values at every position.
            const auto m = std::mismatch(ref.values.begin(), ref.values.end(), vec.values.begin());
            if (m.first != ref.values.end()) {
                const size_t i = static_cast<size_t>(m.first - ref.values.begin());
                FAIL() << "first mismatch at " << where(k, i, s.stride) << ": reference " << *m.first << ", vector "
                       << *m.second;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Four-row kernels against four single-row calls
// ---------------------------------------------------------------------------------------------

TEST(haar_rot, FourRowKernelsEqualFourSingleRowCalls) {
    auto g = wdn_test::rng(45);
    const uint32_t counts[] = {1, 2, 5, 16, 17, 40, 333};
    const struct {
        const char* table;
        const HaarRotKernels* dsp;
    } tables[] = {{"scalar", haar_rot_kernels_c()}, {"vector", haar_rot_kernels_neon()}};
    for (const auto& t : tables) {
        for (uint32_t n : counts) {
            SCOPED_TRACE(std::string(t.table) + " n=" + std::to_string(n));
            // Leaves room in both directions: the forward kernel writes columns 0 to 3, the
            // inverse also 5 to 8, and columns 4 and 9 keep the prefill.
            const uint32_t stride = 10;
            // Longer by one stride than the last write needs, so a kernel that runs past its last
            // row shows up as a difference in the tail.
            const size_t span = static_cast<size_t>(n) * stride + 4;

            std::vector<uint8_t> bytes(4 * static_cast<size_t>(n));
            for (auto& b : bytes) b = static_cast<uint8_t>(g());
            std::vector<int16_t> four(span, 0x5555), single(span, 0x5555);
            t.dsp->fwd_u8_4lines(four.data(), bytes.data(), n, stride);
            // Row j is read at j * n and written down column j, the transposition that the
            // four-row kernel performs in one call.
            for (uint32_t j = 0; j < 4; j++) t.dsp->fwd_u8(single.data() + j, bytes.data() + j * n, n, stride);
            EXPECT_EQ(four, single) << "forward";

            // The single-row inverse sums in 32 bits, the four-row one in 16: they agree while
            // |L +- H| < 32768, so the values stay within +-16384.
            std::vector<int16_t> coef(4 * static_cast<size_t>(n));
            // Gives -16384 to 16383. Sums then lie in -32768 to 32766 and differences within
            // +-32767, so nothing wraps in 16 bits; the doubled last value of an odd count has the
            // same range as the sums.
            for (auto& c : coef) c = static_cast<int16_t>(static_cast<int>(g() % 32768) - 16384);
            // Pins both ends of the range in the first row. With n = 1 the second store replaces
            // the first.
            coef[0] = -16384;
            coef[n - 1] = 16383;
            std::fill(four.begin(), four.end(), 0x5555);
            std::fill(single.begin(), single.end(), 0x5555);
            t.dsp->inv_s16_4lines(four.data(), coef.data(), n, stride);
            // The single-row side is called by name and not through the table, so the four-row
            // kernels of both tables are held to the same function.
            for (uint32_t j = 0; j < 4; j++)
                wavelet_transform_inverse_1d_int16_haar(single.data() + j, coef.data() + j * n, n, stride);
            EXPECT_EQ(four, single) << "inverse";
        }
    }
}

}  // namespace
