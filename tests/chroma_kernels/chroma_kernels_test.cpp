// Chroma byte kernels: worked bytes, vector against scalar at every pair count from 0 to 100 and
// large ones from unaligned starts (reads ending at a page end, writes inside canary guards), the
// table, and join_planes rebuilding a separated plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/cpu_select.h"
#include "manager/chroma_kernels.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "wdn.h"

namespace {

// Checks the chroma kernels in layers: hand-worked bytes for both tables, the scalar references
// against an arithmetic rule, and the vector table against those references on random bytes. The
// last two tests go through the CPU switch, to see which table chroma_kernels() picks and whether
// join_planes restores a frame under either setting. Inputs of the vector comparison sit in
// PageEndBuffer and its outputs in guarded lines, so stray reads and writes show as well as wrong
// bytes. Tests that force the switch put it back before they end.
const ChromaKernels* impl(int i) { return i == 0 ? chroma_kernels_c() : chroma_kernels_neon(); }
const char* impl_name(int i) { return i == 0 ? "scalar" : "vector"; }

// Byte lines between canary guards, and the first-mismatch report.
using Guarded = wdn_test::GuardedLine<uint8_t>;

::testing::AssertionResult same_bytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    return wdn_test::same_values(got, want);
}

// In Cr, Cb order the pair (10, 20) puts 10 in cr and 20 in cb; Cb, Cr order swaps them.
// interleave takes just a first and a second source, so the caller's argument order decides which
// plane leads.
TEST(chroma_kernels, worked_bytes) {
    const uint8_t src[4] = {10, 20, 11, 21};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(impl_name(i));
        uint8_t cb[2] = {0, 0}, cr[2] = {0, 0};
        impl(i)->deinterleave_crcb(src, 2, cb, cr);
        EXPECT_EQ(std::vector<uint8_t>(cb, cb + 2), (std::vector<uint8_t>{20, 21}));
        EXPECT_EQ(std::vector<uint8_t>(cr, cr + 2), (std::vector<uint8_t>{10, 11}));
        impl(i)->deinterleave_cbcr(src, 2, cb, cr);
        EXPECT_EQ(std::vector<uint8_t>(cb, cb + 2), (std::vector<uint8_t>{10, 11}));
        EXPECT_EQ(std::vector<uint8_t>(cr, cr + 2), (std::vector<uint8_t>{20, 21}));
        const uint8_t first[2] = {10, 11}, second[2] = {20, 21};
        uint8_t dst[4] = {0, 0, 0, 0};
        impl(i)->interleave(dst, 2, first, second);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{10, 20, 11, 21}));
    }
}

// Counts 0 to 100 include every remainder that a block of 16, 32 or 64 pairs can leave. The list
// adds the neighbours of 128 and large uneven counts: 4103 and 65567 lie 7 and 31 past a power of
// two.
std::vector<size_t> pair_counts() {
    std::vector<size_t> counts;
    for (size_t n = 0; n <= 100; n++) counts.push_back(n);
    for (size_t n : {127, 128, 129, 1000, 4096 + 7, 65536 + 31, 1000003}) counts.push_back(n);
    return counts;
}

// The vector kernels against the references; the exported names are the vector ones when built.
TEST(chroma_kernels, vector_matches_scalar) {
    const ChromaKernels* vec = chroma_kernels_neon();
#if defined(WDN_HAVE_NEON)
    // Without the macro just these address checks drop out; the comparison below still runs on the
    // table that chroma_kernels_neon() returns.
    EXPECT_EQ(vec->deinterleave_cbcr, &ppf_yuv_deinterleave_cbcr);
    EXPECT_EQ(vec->deinterleave_crcb, &ppf_yuv_deinterleave_crcb);
    EXPECT_EQ(vec->interleave, &ppf_yuv_interleave_chroma);
#endif
    auto rng = wdn_test::rng(51);
    std::uniform_int_distribution<int> byte(0, 255);
    size_t round = 0;
    for (size_t n : pair_counts()) {
        for (size_t offset = 0; offset < 4; offset++, round++) {
            if (n > 128 && offset != (round % 4)) continue;  // large counts: one start each suffices
            SCOPED_TRACE(testing::Message() << n << " pairs, offset " << offset);
            wdn_test::PageEndBuffer<uint8_t> inter(2 * n, offset);
            // The three inputs get different offsets in each round: an offset of 2 gives 2, 3 and
            // 1.
            wdn_test::PageEndBuffer<uint8_t> a(n, (offset + 1) % 4), b(n, (offset + 3) % 4);
            for (size_t k = 0; k < 2 * n; k++) inter[k] = static_cast<uint8_t>(byte(rng));
            for (size_t k = 0; k < n; k++) {
                a[k] = static_cast<uint8_t>(byte(rng));
                b[k] = static_cast<uint8_t>(byte(rng));
            }
            for (int kind = 0; kind < 2; kind++) {
                const ChromaDeinterleaveFn ref = kind ? ppf_yuv_deinterleave_crcb_c : ppf_yuv_deinterleave_cbcr_c;
                const ChromaDeinterleaveFn got = kind ? vec->deinterleave_crcb : vec->deinterleave_cbcr;
                std::vector<uint8_t> want_cb(n, 0), want_cr(n, 0);
                ref(inter.data(), static_cast<uint32_t>(n), want_cb.data(), want_cr.data());
                // offset and 3 - offset are never equal for 0 to 3, so the two outputs start
                // differently aligned.
                Guarded cb(n, offset), cr(n, 3 - offset);
                got(inter.data(), static_cast<uint32_t>(n), cb.data(), cr.data());
                EXPECT_TRUE(same_bytes(cb.region(), want_cb)) << (kind ? "crcb" : "cbcr") << " cb";
                EXPECT_TRUE(same_bytes(cr.region(), want_cr)) << (kind ? "crcb" : "cbcr") << " cr";
                // same_bytes compares just the n bytes asked for; a write before or after them
                // shows up here.
                EXPECT_TRUE(cb.guards_intact() && cr.guards_intact()) << (kind ? "crcb" : "cbcr");
            }
            std::vector<uint8_t> want(2 * n, 0);
            ppf_yuv_interleave_chroma_c(want.data(), static_cast<uint32_t>(n), a.data(), b.data());
            Guarded dst(2 * n, (offset + 2) % 4);
            vec->interleave(dst.data(), static_cast<uint32_t>(n), a.data(), b.data());
            EXPECT_TRUE(same_bytes(dst.region(), want)) << "interleave";
            EXPECT_TRUE(dst.guards_intact()) << "interleave";
        }
    }
}

// Both de-interleaving orders agree with the byte rule in the references: an independent check
// on the references, with distinct bytes so a swapped or shifted byte shows.
TEST(chroma_kernels, references_follow_byte_rules) {
    const size_t n = 37;
    std::vector<uint8_t> src(2 * n);
    // The 74 bytes run from 1 to 220 without wrapping, so no two are equal. Pair k starts at byte
    // 2k and holds 6k + 1 and 6k + 4: for k = 5 that is 31 and 34.
    for (size_t k = 0; k < 2 * n; k++) src[k] = static_cast<uint8_t>(k * 3 + 1);
    std::vector<uint8_t> cb(n), cr(n), back(2 * n);
    ppf_yuv_deinterleave_crcb_c(src.data(), n, cb.data(), cr.data());
    for (size_t k = 0; k < n; k++) {
        ASSERT_EQ(cr[k], static_cast<uint8_t>(6 * k + 1)) << k;
        ASSERT_EQ(cb[k], static_cast<uint8_t>(6 * k + 4)) << k;
    }
    ppf_yuv_interleave_chroma_c(back.data(), n, cr.data(), cb.data());
    EXPECT_EQ(back, src);
    ppf_yuv_deinterleave_cbcr_c(src.data(), n, cb.data(), cr.data());
    for (size_t k = 0; k < n; k++) {
        ASSERT_EQ(cb[k], static_cast<uint8_t>(6 * k + 1)) << k;
        ASSERT_EQ(cr[k], static_cast<uint8_t>(6 * k + 4)) << k;
    }
}

TEST(chroma_kernels, table_entries_and_cpu_switch) {
    EXPECT_EQ(chroma_kernels_c()->interleave, &ppf_yuv_interleave_chroma_c);
    // The switch outlasts this test, so its state is kept and put back at the end. EXPECT, unlike
    // ASSERT, carries on after a mismatch, so the restoring line is still reached.
    const int was_vector = wdn_cpu_use_vector();
    wdn_cpu_force_scalar(1);
    EXPECT_EQ(chroma_kernels(), chroma_kernels_c());
    wdn_cpu_force_scalar(0);
    EXPECT_EQ(chroma_kernels(), chroma_kernels_neon());
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

// Separating a (Cr, Cb) plane and joining it back reproduces it byte for byte; join_planes reads
// only height, width, cb and cr, returns 1, and a height of 0 writes nothing.
TEST(chroma_kernels, join_planes_round_trip) {
    struct Plane {
        uint32_t wc, hc;
    };
    const Plane planes[] = {{1, 1}, {9, 1}, {37, 5}, {64, 3}, {2000, 16}, {2000, 1500}};
    auto rng = wdn_test::rng(52);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int scalar = 0; scalar < 2; scalar++) {
        const int was_vector = wdn_cpu_use_vector();
        wdn_cpu_force_scalar(scalar);
        for (const Plane& p : planes) {
            SCOPED_TRACE(testing::Message() << p.wc << "x" << p.hc << (scalar ? " scalar" : " vector"));
            const size_t n = static_cast<size_t>(p.wc) * p.hc;
            std::vector<uint8_t> frame(2 * n);
            for (auto& v : frame) v = static_cast<uint8_t>(byte(rng));
            std::vector<uint8_t> cb(n), cr(n);
            // cr receives the first byte of each pair, so the frame comes back only if join_planes
            // writes Cr first.
            ppf_yuv_deinterleave_crcb(frame.data(), static_cast<uint32_t>(n), cb.data(), cr.data());
            Guarded out(2 * n, 1);
            // The middle field matches no plane size in the table and the first plane pointer
            // below is null, so a join that relied on either would show.
            PlaneDims dims{p.hc, 0xDEADu, p.wc};
            YuvPlanes yuv{nullptr, cb.data(), cr.data()};
            EXPECT_EQ(join_planes(out.data(), &dims, &yuv), 1);
            EXPECT_TRUE(same_bytes(out.region(), frame));
            EXPECT_TRUE(out.guards_intact());

            Guarded untouched(2 * n, 0);
            PlaneDims none{0, 0, p.wc};
            EXPECT_EQ(join_planes(untouched.data(), &none, &yuv), 1);
            // Relies on GuardedLine filling its region with 0x99; a change to that fill must be
            // made here too.
            EXPECT_TRUE(same_bytes(untouched.region(), std::vector<uint8_t>(2 * n, 0x99)));
        }
        wdn_cpu_force_scalar(was_vector ? 0 : 1);
    }
}

}  // namespace
