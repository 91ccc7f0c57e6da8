// What a caller sees of the denoiser through the entry point: flat frames stay flat, noise goes,
// edges stay, zero thresholds reconstruct, flags and layouts do what they say, and the bytes do
// not depend on threads, kernels or layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "common/cpu_select.h"
#include "partition/inline_run.h"
#include "tests/e2e/frame_stats.h"
#include "tests/e2e/segment_wraps.h"
#include "tests/support/frame_fixture.h"

namespace {

using wdn_test::Frame;

struct Layout { uint32_t sub, format, complexity; };
const Layout kLayouts[] = {
    {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {2, 1, 1}, {0, 0, 0}, {1, 1, 2}, {2, 0, 0},
};

std::string name(const Layout& l) {
    return "sub " + std::to_string(l.sub) + " format " + std::to_string(l.format) + " complexity " +
           std::to_string(l.complexity);
}

Frame frame_for(const Layout& l, uint32_t w = 160, uint32_t h = 208) {
    Frame f(w, h, l.sub, l.format);
    f.req.segmentHeight = 64;
    f.req.overlapRows = 16;
    f.req.lumaComplexity = l.complexity;
    f.req.chromaComplexity = l.complexity;
    return f;
}

TEST(Quality, FlatFrameStaysFlat) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(name(l));
        for (uint8_t level : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
            Frame f = frame_for(l);
            std::fill(f.luma.begin(), f.luma.end(), level);
            std::fill(f.chroma.begin(), f.chroma.end(), level);
            std::fill(f.cb.begin(), f.cb.end(), level);
            const Frame before = f;
            ASSERT_EQ(camera_denoising_manager(&f.req), 1);
            EXPECT_EQ(f.luma, before.luma) << int(level);
            EXPECT_EQ(f.chroma, before.chroma) << int(level);
            EXPECT_EQ(f.cb, before.cb) << int(level);
        }
    }
}

// Pure noise on a flat grey: the full-resolution pipeline removes most of it; the
// half-resolution one only moves 2x2 means, so it removes less but still some.
TEST(Quality, NoiseLosesMostOfItsVariance) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(name(l));
        Frame f = frame_for(l);
        auto g = wdn_test::rng(21);
        std::normal_distribution<double> noise(0, 10);
        auto put = [&](std::vector<uint8_t>& p) {
            for (auto& v : p) v = static_cast<uint8_t>(std::lround(std::clamp(128 + noise(g), 0.0, 255.0)));
        };
        put(f.luma);
        put(f.chroma);
        put(f.cb);
        f.lumaParams = wdn_test::params_all(20, 20);
        f.chromaParams = wdn_test::params_all(20, 20);
        const std::vector<uint8_t> grey(f.luma.size(), 128);
        const double before = wdn_test::mse(f.luma, grey);
        const std::vector<uint8_t> greyC(f.chroma.size(), 128);
        const double beforeC = wdn_test::mse(f.chroma, greyC);
        const double beforeCb = l.format == 1 ? wdn_test::mse(f.cb, greyC) : 0.0;
        ASSERT_EQ(camera_denoising_manager(&f.req), 1);
        const double keep = l.complexity == 1 ? 0.25 : 0.9;
        EXPECT_LT(wdn_test::mse(f.luma, grey), keep * before);
        EXPECT_LT(wdn_test::mse(f.chroma, greyC), keep * beforeC);
        if (l.format == 1) {
            EXPECT_LT(wdn_test::mse(f.cb, greyC), keep * beforeCb);
        }
    }
}

// A step of 100 levels across the frame survives with its full height: every column near it keeps
// the mean of its own side. Without the edge guard the columns beside the step are pulled 6 to 12
// levels towards the other side.
TEST(Quality, SharpEdgeIsKept) {
    constexpr uint32_t kStep = 77;
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(name(l));
        Frame f = frame_for(l);
        auto g = wdn_test::rng(5);
        std::normal_distribution<double> noise(0, 4);
        for (uint32_t y = 0; y < f.height; y++)
            for (uint32_t x = 0; x < f.width; x++)
                f.luma[size_t(y) * f.width + x] =
                    static_cast<uint8_t>(std::lround((x < kStep ? 70 : 170) + noise(g)));
        f.lumaParams = wdn_test::params_all(12, 12);
        ASSERT_EQ(camera_denoising_manager(&f.req), 1);
        for (uint32_t x = kStep - 6; x < kStep + 6; x++) {
            double mean = 0;
            for (uint32_t y = 0; y < f.height; y++) mean += f.luma[size_t(y) * f.width + x];
            mean /= f.height;
            EXPECT_NEAR(mean, x < kStep ? 70.0 : 170.0, 3.0) << "column " << x;
        }
    }
}

// With every threshold 0 only the transforms' rounding remains.
TEST(Quality, ZeroThresholdsReconstruct) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(name(l));
        Frame f = frame_for(l);
        auto g = wdn_test::rng(3);
        f.fill_noisy(g, 25);
        f.lumaParams = wdn_test::params_all(0, 0);
        f.chromaParams = wdn_test::params_all(0, 0);
        const Frame before = f;
        ASSERT_EQ(camera_denoising_manager(&f.req), 1);
        EXPECT_LE(wdn_test::max_abs_diff(f.luma, before.luma), 6);
        EXPECT_LT(wdn_test::mse(f.luma, before.luma), 1.5);
        EXPECT_LT(wdn_test::mse(f.chroma, before.chroma), 1.5);
    }
}

// processFlags other than 0 and 2 leave luma alone; every chroma row band is denoised for every
// subsampling code.
TEST(Quality, FlagsAndEveryChromaRow) {
    for (uint32_t flags : {0u, 1u, 2u, 3u}) {
        for (uint32_t sub : {0u, 1u, 2u}) {
            SCOPED_TRACE("flags " + std::to_string(flags) + " sub " + std::to_string(sub));
            Frame f = frame_for({sub, 1, 1}, 96, 400);
            f.req.processFlags = flags;
            auto g = wdn_test::rng(flags * 3 + sub);
            f.fill_noisy(g, 12);
            f.chromaParams = wdn_test::params_all(20, 20);
            const Frame before = f;
            ASSERT_EQ(camera_denoising_manager(&f.req), 1);
            if (flags == 0 || flags == 2)
                EXPECT_NE(f.luma, before.luma);
            else
                EXPECT_EQ(f.luma, before.luma);
            // Each band of 8 rows of both chroma planes must have lost much of its noise (the
            // fixture's Cr noise lies around 128, its Cb noise around 120).
            const std::vector<uint8_t> flat(f.chroma.size(), 128), flatCb(f.cb.size(), 120);
            for (uint32_t r = 0; r + 8 <= f.hc; r += 8) {
                EXPECT_LT(wdn_test::mse(f.chroma, flat, f.wc, r, r + 8),
                          0.5 * wdn_test::mse(before.chroma, flat, f.wc, r, r + 8))
                    << "Cr rows " << r << ".." << r + 7;
                EXPECT_LT(wdn_test::mse(f.cb, flatCb, f.wc, r, r + 8),
                          0.5 * wdn_test::mse(before.cb, flatCb, f.wc, r, r + 8))
                    << "Cb rows " << r << ".." << r + 7;
            }
        }
    }
}

// The same frame gives the same bytes: repeated calls (items land on different workers), the
// items run one by one in the order queued and reversed, the scalar and the vector kernels,
// interleaved and separate chroma.
TEST(Quality, SameBytesWhateverRanIt) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(name(l));
        Frame original = frame_for(l, 128, 600);
        auto g = wdn_test::rng(17);
        original.fill_noisy(g, 15);
        Frame first = original;
        ASSERT_EQ(camera_denoising_manager(&first.req), 1);
        for (int run = 0; run < 8; run++) {
            Frame again = original;
            wdn_test::clear_segment_runners();
            wdn_test::segment_delays(3000, wdn_test::seed() + run);
            const int result = camera_denoising_manager(&again.req);
            wdn_test::segment_delays(0, 0);
            ASSERT_EQ(result, 1);
            ASSERT_EQ(again.luma, first.luma) << "run " << run;
            ASSERT_EQ(again.chroma, first.chroma) << "run " << run;
            ASSERT_EQ(again.cb, first.cb) << "run " << run;
        }
        // Random delays move items between workers, but how far is chance; the item orders are
        // varied for certain by running the items on this thread, in the order queued and reversed.
        for (const WorkInlineMode order : {WORK_INLINE_QUEUED, WORK_INLINE_REVERSED}) {
            Frame again = original;
            wdn_test::clear_segment_runners();
            work_partition_set_inline(order);
            const int result = camera_denoising_manager(&again.req);
            work_partition_set_inline(WORK_INLINE_OFF);
            ASSERT_EQ(result, 1);
            const std::map<size_t, pthread_t> runners = wdn_test::segment_runners();
            ASSERT_FALSE(runners.empty());
            for (const auto& [slot, thread] : runners)
                EXPECT_TRUE(pthread_equal(thread, pthread_self())) << "item " << slot << " ran on a worker";
            ASSERT_EQ(again.luma, first.luma) << "inline order " << order;
            ASSERT_EQ(again.chroma, first.chroma) << "inline order " << order;
            ASSERT_EQ(again.cb, first.cb) << "inline order " << order;
        }
        Frame scalar = original;
        wdn_cpu_force_scalar(1);
        const int r = camera_denoising_manager(&scalar.req);
        wdn_cpu_force_scalar(0);
        ASSERT_EQ(r, 1);
        EXPECT_EQ(scalar.luma, first.luma);
        EXPECT_EQ(scalar.chroma, first.chroma);
        EXPECT_EQ(scalar.cb, first.cb);
        Frame other = original.with_format(1 - l.format);
        ASSERT_EQ(camera_denoising_manager(&other.req), 1);
        EXPECT_EQ(other.luma, first.luma);
        EXPECT_EQ(other.cr_plane(), first.cr_plane());
        EXPECT_EQ(other.cb_plane(), first.cb_plane());
    }
}

}  // namespace
