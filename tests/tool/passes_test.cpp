// Shift-averaged denoising: the shift sets, shifting in and out inside the planes, the averaging,
// and passes through the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"
#include "tools/auto_strength_table.h"
#include "tools/compare.h"
#include "tools/denoise_call.h"
#include "tools/noise.h"
#include "tools/passes.h"
#include "wdn.h"

using namespace wdn_tool;

namespace {
uint32_t mirrored(int64_t i, uint32_t n) {
    if (i < 0) i = -i;
    if (i >= int64_t(n)) i = 2 * (int64_t(n) - 1) - i;
    return uint32_t(i);
}

// A noisy picture-like frame.
Frame noisy_frame(uint32_t w, uint32_t h, uint32_t sub, uint32_t planeFormat, double sigma, uint64_t salt, Frame* clean) {
    Frame f = make_frame(w, h, sub, planeFormat);
    Frame c = f;
    auto rng = wdn_test::rng(salt);
    std::normal_distribution<double> n(0.0, sigma);
    auto put = [&](std::vector<uint8_t>& noisy, std::vector<uint8_t>& ref, uint32_t pw, uint32_t ph, double phase) {
        noisy.resize(size_t(pw) * ph);
        ref.resize(noisy.size());
        for (uint32_t y = 0; y < ph; y++)
            for (uint32_t x = 0; x < pw; x++) {
                double v = 110 + 60 * std::sin(x / 11.0 + phase) * std::cos(y / 7.0) + (x > pw / 2 ? 30 : 0);
                ref[size_t(y) * pw + x] = uint8_t(std::lround(v));
                noisy[size_t(y) * pw + x] = uint8_t(std::clamp(std::lround(v + n(rng)), 0L, 255L));
            }
    };
    put(f.y, c.y, w, h, 0);
    std::vector<uint8_t> cr, cb, rcr, rcb;
    put(cr, rcr, f.cw(), f.ch(), 1);
    put(cb, rcb, f.cw(), f.ch(), 2);
    f.set_chroma(cr, cb);
    c.set_chroma(rcr, rcb);
    if (clean) *clean = c;
    return f;
}

FrameSettings automatic_settings(const Frame& f, uint32_t passes) {
    FrameSettings s;
    s.segmentHeight = 512;
    PlaneThresholds t[3];
    t[1] = auto_chroma_thresholds(f.cb_plane().data(), f.cw(), f.ch());
    t[2] = auto_chroma_thresholds(f.cr_plane().data(), f.cw(), f.ch());
    t[0] = auto_luma_thresholds(f.y.data(), f.width, f.height, luma_spread_limit(t[1].spread, t[2].spread));
    for (int k = 0; k < 3; k++) scale_for_passes(t[k], k == 0, passes);
    fill_set(s.lumaParams.luma, t[0]);
    fill_set(s.chromaParams.cb, t[1]);
    fill_set(s.chromaParams.cr, t[2]);
    return s;
}
} // namespace

// Each set breaks the grid of the first levels: 2 passes take both Haar parities; 4 passes one
// shift in each of the four Haar phases and, on each axis, in each phase of the first 5/3 level;
// 8 passes hit every Haar phase twice and never repeat a shift modulo 4.
TEST(ToolPasses, ShiftSetsCoverThePhasesOfTheFirstLevels) {
    for (uint32_t n = 1; n <= kMaxPasses; n++) {
        std::vector<Shift> s = shifts_for_passes(n);
        ASSERT_EQ(s.size(), n);
        EXPECT_EQ(s[0].dx + s[0].dy, 0u) << "first pass unshifted";
        std::set<uint32_t> mod4;
        for (const Shift& d : s) {
            EXPECT_LT(d.dx, 4u);
            EXPECT_LT(d.dy, 4u);
            mod4.insert(d.dx * 4 + d.dy);
        }
        EXPECT_EQ(mod4.size(), n) << "a shift repeats for " << n;
    }
    auto haar_phases = [](const std::vector<Shift>& s) {
        std::set<uint32_t> p;
        for (const Shift& d : s) p.insert((d.dx & 1) * 2 + (d.dy & 1));
        return p.size();
    };
    EXPECT_EQ(haar_phases(shifts_for_passes(2)), 2u);
    EXPECT_EQ(haar_phases(shifts_for_passes(4)), 4u);
    std::vector<Shift> eight = shifts_for_passes(8);
    EXPECT_EQ(haar_phases({eight.begin(), eight.begin() + 4}), 4u);
    EXPECT_EQ(haar_phases({eight.begin() + 4, eight.end()}), 4u);
    for (int axis = 0; axis < 2; axis++) {
        std::set<uint32_t> p;
        for (const Shift& d : shifts_for_passes(4)) p.insert(axis ? d.dy : d.dx);
        EXPECT_EQ(p.size(), 4u) << "5/3 phases on axis " << axis;
    }
}

// The copy holds the plane at (dx, dy) and mirrored samples around it; shifting back gives the
// plane again. The source ends at a guard page and the copy sits between canary margins, so an
// access outside either plane shows.
TEST(ToolPasses, ShiftingStaysInsideThePlanes) {
    struct Size {
        uint32_t w, h, pad;
    } sizes[] = {{18, 18, 8}, {18, 18, 4}, {33, 20, 8}, {64, 37, 4}};
    const size_t margin = 64;
    for (const Size& z : sizes) {
        wdn_test::PageEndBuffer<uint8_t> src(size_t(z.w) * z.h);
        auto rng = wdn_test::rng(z.w * 100 + z.h);
        for (size_t i = 0; i < size_t(z.w) * z.h; i++) src[i] = uint8_t(rng());
        const uint32_t dw = z.w + z.pad, dh = z.h + z.pad;
        for (const Shift& d : shifts_for_passes(kMaxPasses)) {
            if (d.dx > z.pad - 1 || d.dy > z.pad - 1) continue;
            std::vector<uint8_t> store(size_t(dw) * dh + 2 * margin, 0x99);
            uint8_t* dst = store.data() + margin;
            shift_plane(src.data(), z.w, z.h, dst, dw, dh, d.dx, d.dy);
            for (size_t i = 0; i < margin; i++) {
                ASSERT_EQ(store[i], 0x99) << "written before the copy";
                ASSERT_EQ(store[margin + size_t(dw) * dh + i], 0x99) << "written after the copy";
            }
            for (uint32_t y = 0; y < dh; y++)
                for (uint32_t x = 0; x < dw; x++) {
                    uint32_t sx = mirrored(int64_t(x) - d.dx, z.w), sy = mirrored(int64_t(y) - d.dy, z.h);
                    ASSERT_EQ(dst[size_t(y) * dw + x], src[size_t(sy) * z.w + sx])
                        << z.w << "x" << z.h << " shift (" << d.dx << "," << d.dy << ") at " << x << "," << y;
                }
            wdn_test::PageEndBuffer<uint8_t> copy(size_t(dw) * dh);
            std::copy(dst, dst + size_t(dw) * dh, copy.data());
            wdn_test::PageEndBuffer<uint8_t> back(size_t(z.w) * z.h);
            for (uint32_t y = 0; y < z.h; y++) {
                const uint8_t* row = copy.data() + size_t(y + d.dy) * dw + d.dx;
                average_rows(&row, 1, back.data() + size_t(y) * z.w, z.w);
            }
            for (size_t i = 0; i < size_t(z.w) * z.h; i++) ASSERT_EQ(back[i], src[i]) << "shifted back, sample " << i;
        }
    }
}

// The mean is rounded once, half up, for every sum that n passes can reach: sample i of the n rows
// sums to i. The rows and the output end at guard pages, so an access past any of them faults.
TEST(ToolPasses, AverageRoundsOnceHalfUp) {
    for (uint32_t n = 1; n <= kMaxPasses; n++) {
        const size_t count = size_t(255) * n + 1;
        std::vector<std::unique_ptr<wdn_test::PageEndBuffer<uint8_t>>> rows;
        std::vector<const uint8_t*> ptrs;
        for (uint32_t k = 0; k < n; k++) {
            rows.push_back(std::make_unique<wdn_test::PageEndBuffer<uint8_t>>(count));
            for (size_t i = 0; i < count; i++)
                (*rows[k])[i] = uint8_t(std::clamp<int64_t>(int64_t(i) - 255 * int64_t(k), 0, 255));
            ptrs.push_back(rows[k]->data());
        }
        wdn_test::PageEndBuffer<uint8_t> out(count);
        std::fill(out.data(), out.data() + count, uint8_t(0x99));
        average_rows(ptrs.data(), n, out.data(), count);
        for (size_t i = 0; i < count; i++) ASSERT_EQ(out[i], (i + n / 2) / n) << "sum " << i << " of " << n;
    }
}

// Passes of a denoiser that changes nothing give the frame back exactly, whatever the shifts,
// layout and subsampling; the denoiser sees planar copies kShiftPad luma samples larger that hold
// the frame at each pass's shift, with the copy's own segment height.
TEST(ToolPasses, IdenticalRunsGiveTheFrameBack) {
    struct Case {
        uint32_t w, h, sub, planeFormat, passes;
    } cases[] = {{64, 48, 0, 1, 4}, {64, 48, 0, 0, 2}, {40, 36, 1, 1, 8}, {40, 36, 2, 0, 3}};
    for (const Case& c : cases) {
        Frame f = noisy_frame(c.w, c.h, c.sub, c.planeFormat, 20, c.w + c.sub, nullptr);
        const Frame original = f;
        std::vector<Shift> shifts = shifts_for_passes(c.passes);
        size_t call = 0;
        FrameDenoiser check = [&](Frame& copy, const FrameSettings& s) {
            const Shift d = shifts[call++];
            EXPECT_EQ(copy.width, c.w + kShiftPad);
            EXPECT_EQ(copy.height, c.h + kShiftPad);
            EXPECT_EQ(copy.subsampling, c.sub);
            EXPECT_EQ(copy.planeFormat, 1u) << "copies hold chroma as planes";
            EXPECT_EQ(s.segmentHeight, segment_height_for(c.h + kShiftPad, 0));
            EXPECT_EQ(copy.y[size_t(d.dy) * copy.width + d.dx], original.y[0]);
            EXPECT_EQ(copy.cr_plane()[size_t(d.dy) * copy.cw() + d.dx], original.cr_plane()[0]) << "chroma in its own grid";
            return true;
        };
        ASSERT_TRUE(denoise_shifted(f, FrameSettings{}, 0, shifts, check));
        EXPECT_EQ(call, shifts.size());
        EXPECT_EQ(f.y, original.y);
        EXPECT_EQ(f.chroma, original.chroma);
        EXPECT_EQ(f.cb, original.cb);

        // The same pass N times, unshifted, averages to that pass.
        Frame g = original;
        FrameDenoiser darken = [](Frame& copy, const FrameSettings&) {
            for (uint8_t& v : copy.y) v = uint8_t(v / 2);
            return true;
        };
        std::vector<Shift> same(c.passes, Shift{0, 0});
        ASSERT_TRUE(denoise_shifted(g, FrameSettings{}, 0, same, darken));
        for (size_t i = 0; i < g.y.size(); i++) ASSERT_EQ(g.y[i], original.y[i] / 2) << i;
        EXPECT_EQ(g.chroma, original.chroma);
    }
    // A failing pass fails the whole and leaves the frame as it was.
    Frame f = noisy_frame(64, 48, 0, 1, 10, 1, nullptr);
    const Frame original = f;
    size_t calls = 0;
    FrameDenoiser failSecond = [&](Frame& copy, const FrameSettings&) {
        std::fill(copy.y.begin(), copy.y.end(), 0);
        return ++calls < 2;
    };
    EXPECT_FALSE(denoise_shifted(f, FrameSettings{}, 0, shifts_for_passes(4), failSecond));
    EXPECT_EQ(f.y, original.y);
    // More passes than copies are kept for are refused before any call.
    calls = 0;
    EXPECT_FALSE(denoise_shifted(f, FrameSettings{}, 0, std::vector<Shift>(kMaxPasses + 1, Shift{1, 1}), failSecond));
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(f.y, original.y);
}

// One pass is the library's own call, byte for byte; several passes through the library stay
// inside the frame (sanitizer builds) and lower the error of a noisy frame.
TEST(ToolPasses, PassesThroughTheLibrary) {
    struct Case {
        uint32_t w, h, sub, planeFormat;
    } cases[] = {{96, 64, 0, 0}, {80, 72, 2, 1}};
    for (const Case& c : cases) {
        Frame clean;
        const Frame noisy = noisy_frame(c.w, c.h, c.sub, c.planeFormat, 10, c.w * 3 + c.sub, &clean);
        FrameSettings one = automatic_settings(noisy, 1);

        Frame direct = noisy;
        DenoiseRequest req{};
        req.width = c.w;
        req.height = c.h;
        req.subsampling = c.sub;
        req.overlapRows = one.overlap;
        req.lumaParams = &one.lumaParams;
        req.chromaParams = &one.chromaParams;
        req.lumaPlane = direct.y.data();
        req.chromaPlane = direct.chroma.data();
        req.cbPlane = c.planeFormat == 1 ? direct.cb.data() : nullptr;
        req.planeFormat = c.planeFormat;
        req.segmentHeight = one.segmentHeight;
        req.lumaComplexity = req.chromaComplexity = 1;
        ASSERT_EQ(camera_denoising_manager(&req), 1);

        Frame single = noisy;
        ASSERT_TRUE(denoise_shifted(single, one, 0, shifts_for_passes(1)));
        EXPECT_EQ(single.y, direct.y);
        EXPECT_EQ(single.chroma, direct.chroma);
        EXPECT_EQ(single.cb, direct.cb);

        Frame four = noisy;
        ASSERT_TRUE(denoise_shifted(four, automatic_settings(noisy, 4), 0, shifts_for_passes(4)));
        EXPECT_GT(psnr(clean.y, four.y), psnr(clean.y, single.y) + 0.2) << c.w << "x" << c.h;
        EXPECT_GT(psnr(clean.cr_plane(), four.cr_plane()), psnr(clean.cr_plane(), single.cr_plane()));
    }
}

// Passes that differ by where each sample sits in the copy average to the mean worked out here
// sample by sample, rounded half up: frames tall enough for the shifting and summing to be split
// over threads, both chroma storages, two passes (no sums), counts whose mean is a shift and
// counts that are not; each with fresh buffers and with buffers kept from a frame of another
// geometry.
TEST(ToolPasses, DistinctPassesAverageToTheirMean) {
    struct Case {
        uint32_t w, h, sub, planeFormat, passes;
    } cases[] = {{130, 700, 0, 0, 4}, {130, 700, 0, 1, 3}, {72, 520, 1, 0, 5}, {96, 300, 2, 1, 8}, {40, 36, 0, 0, 2}};
    // The copy's value plus a ramp of its copy coordinates, so no two shifts give the same result.
    auto ramp = [](uint32_t x, uint32_t y) { return uint32_t((x * 7 + y * 3) % 16); };
    auto mark = [&](std::vector<uint8_t>& p, uint32_t w, uint32_t h) {
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) p[size_t(y) * w + x] = uint8_t(p[size_t(y) * w + x] + ramp(x, y));
    };
    PassBuffers kept;
    for (size_t i = 0; i < 2 * std::size(cases); i++) {
        const Case& c = cases[i / 2];
        PassBuffers* reuse = i % 2 ? &kept : nullptr;
        Frame f = noisy_frame(c.w, c.h, c.sub, c.planeFormat, 30, c.h + c.passes, nullptr);
        const Frame original = f;
        const std::vector<Shift> shifts = shifts_for_passes(c.passes);
        FrameDenoiser marked = [&](Frame& copy, const FrameSettings&) {
            mark(copy.y, copy.width, copy.height);
            std::vector<uint8_t> cr = copy.cr_plane(), cb = copy.cb_plane();
            mark(cr, copy.cw(), copy.ch());
            mark(cb, copy.cw(), copy.ch());
            copy.set_chroma(cr, cb);
            return true;
        };
        ASSERT_TRUE(denoise_shifted(f, FrameSettings{}, 0, shifts, marked, reuse));
        auto expect = [&](const std::vector<uint8_t>& in, const std::vector<uint8_t>& out, uint32_t w, uint32_t h,
                          const char* plane) {
            for (uint32_t y = 0; y < h; y++)
                for (uint32_t x = 0; x < w; x++) {
                    uint32_t sum = 0;
                    for (const Shift& d : shifts) sum += uint8_t(in[size_t(y) * w + x] + ramp(x + d.dx, y + d.dy));
                    ASSERT_EQ(out[size_t(y) * w + x], (sum + c.passes / 2) / c.passes)
                        << plane << " " << c.w << "x" << c.h << " sub " << c.sub << " format " << c.planeFormat << ", "
                        << c.passes << " passes" << (reuse ? ", kept buffers" : "") << ", at " << x << "," << y;
                }
        };
        expect(original.y, f.y, c.w, c.h, "Y");
        expect(original.cr_plane(), f.cr_plane(), f.cw(), f.ch(), "Cr");
        expect(original.cb_plane(), f.cb_plane(), f.cw(), f.ch(), "Cb");
    }
}
