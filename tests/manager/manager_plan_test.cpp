// The segment plan as the entry point queues it: the worked 4000 x 3000 frame, and a table of
// geometries checked against the invariants every plan must keep.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "manager/segment_plan.h"
#include "tests/manager/call_wraps.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using wdn_test::Frame;
using wdn_test::QueuedItem;

std::vector<QueuedItem> queue_of(Frame& frame) {
    wdn_test::arm_wraps();
    wdn_test::wraps().execute = wdn_test::ExecuteMode::SkipSucceed;
    const int result = camera_denoising_manager(&frame.req);
    wdn_test::disarm_wraps();
    EXPECT_EQ(result, 1);
    return wdn_test::wraps().queued;
}

uint32_t top_bytes(const SegmentWorkItem& it) {
    const uint32_t v = it.inputHeight - it.ownRows;
    if (it.position == 0) return 0;
    if (it.position == 1) return it.inputWidth * v;
    return (it.inputWidth >> 1) * v;
}

TEST(SegmentPlan, WorkedFrameOf4000x3000) {
    Frame frame(4000, 3000, 0, 1);
    frame.req.segmentHeight = 512;
    frame.req.overlapRows = 16;
    wdn_test::LogCapture log;
    const auto q = queue_of(frame);
    ASSERT_EQ(q.size(), 12u);

    struct Expect { uint32_t type, own, working; int position; };
    const Expect expected[12] = {
        {0, 512, 528, 0}, {2, 512, 528, 0}, {1, 512, 528, 0},
        {0, 512, 544, 2},
        {0, 512, 544, 2}, {2, 512, 544, 2}, {1, 512, 544, 2},
        {0, 512, 544, 2},
        {0, 512, 544, 2}, {2, 476, 492, 1}, {1, 476, 492, 1},
        {0, 440, 456, 1},
    };
    for (size_t i = 0; i < q.size(); i++) {
        const SegmentWorkItem& it = q[i].item;
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(it.lumaChromaType, expected[i].type);
        EXPECT_EQ(it.ownRows, expected[i].own);
        EXPECT_EQ(it.inputHeight, expected[i].working);
        EXPECT_EQ(it.position, expected[i].position);
        EXPECT_EQ(it.inputWidth, it.lumaChromaType == 0 ? 4000u : 2000u);
        EXPECT_EQ(it.bufferWidth, 4000u);
        EXPECT_EQ(it.bufferHeight, 544u);
        EXPECT_EQ(it.levels, 4u);
        EXPECT_EQ(q[i].queueSize, 18u);
    }
    // topStaging: one cursor, advanced by exactly the bytes each item copied into it.
    const uint8_t* base = q[0].item.topOverlap;
    uint32_t total = 0;
    for (const auto& e : q) {
        EXPECT_EQ(e.item.topOverlap, base + total);
        total += top_bytes(e.item);
    }
    EXPECT_EQ(total, 448000u);
    // S = 4000 x 544 = 2,176,000 passes the size test: the DSP is asked for its buffer (which the
    // host's default device cannot give).
    EXPECT_EQ(log.count(" dsp ion buffer not sufficient for this resolution \n"), 0);
    EXPECT_EQ(log.count(" dsp input Ion buffer Memory allocation failed \n"), 1);
    EXPECT_EQ(log.count_containing("Time for ion allocation "), 1);
    EXPECT_EQ(log.count(" GPU disable\n"), 1);
    EXPECT_EQ(log.count_containing("Reinterleave time "), 1);
}

TEST(SegmentPlan, DspSizeTestBoundary) {
    EXPECT_TRUE(wdn_dsp_working_image_fits(2617343u));
    EXPECT_FALSE(wdn_dsp_working_image_fits(2617344u));
    EXPECT_TRUE(wdn_dsp_working_image_fits(0u));
    EXPECT_FALSE(wdn_dsp_working_image_fits(0x280000u));
}

// Through the entry point, the closest even geometries on either side of the boundary.
TEST(SegmentPlan, DspSizeTestThroughTheEntryPoint) {
    struct Case { uint32_t n; bool fits; };
    for (const Case c : {Case{1246, false}, Case{1244, true}}) {
        Frame frame(2048, 64, 0, 1);  // S = 2048 x (N + 32): 2,617,344 and 2,613,248
        frame.req.segmentHeight = c.n;
        frame.req.overlapRows = 16;
        wdn_test::LogCapture log;
        queue_of(frame);
        EXPECT_EQ(log.count(" dsp ion buffer not sufficient for this resolution \n"), c.fits ? 0 : 1);
        EXPECT_EQ(log.count(" dsp input Ion buffer Memory allocation failed \n"), c.fits ? 1 : 0);
    }
}

struct Geometry {
    uint32_t w, h, sub, n, o, flags, format;
};

std::string describe(const Geometry& g) {
    return std::to_string(g.w) + "x" + std::to_string(g.h) + " sub " + std::to_string(g.sub) + " N " +
           std::to_string(g.n) + " O " + std::to_string(g.o) + " flags " + std::to_string(g.flags) +
           " format " + std::to_string(g.format);
}

std::vector<Geometry> geometries() {
    std::vector<Geometry> out;
    const uint32_t n = 64, o = 16;
    // Heights around multiples of N, N + O and N + 2 O, as luma and as chroma heights.
    const uint32_t heights[] = {40, 64, 66, 78, 80, 82, 96, 98, 128, 130, 142, 144, 146, 160, 192,
                                194, 208, 256, 258, 320, 336, 338, 512, 600, 640};
    uint32_t flags = 0;
    for (uint32_t h : heights)
        for (uint32_t sub = 0; sub < 3; sub++) {
            if (sub != 2 && h % 4) continue;  // chroma height must stay even
            out.push_back({72, h, sub, n, o, flags, (h / 2) % 2});
            flags = (flags + 1) % 4;
        }
    out.push_back({40, 200, 0, 40, 0, 0, 0});  // no overlap
    out.push_back({40, 200, 2, 40, 40, 0, 1}); // overlap equal to the segment height
    return out;
}

// Every row of every plane owned by exactly one item, bands consecutive from the plane's top,
// positions matching the overlap carried, working heights within the buffers, staged rows equal
// to the plane's rows, and chroma items following the luma item of their band.
TEST(SegmentPlan, InvariantsOverGeometries) {
    for (const Geometry& g : geometries()) {
        SCOPED_TRACE(describe(g));
        Frame frame(g.w, g.h, g.sub, g.format);
        auto rng = wdn_test::rng(g.h * 7 + g.sub);
        frame.fill_noisy(rng, 30);
        frame.req.segmentHeight = g.n;
        frame.req.overlapRows = g.o;
        frame.req.processFlags = g.flags;
        const Frame before = frame;
        const auto q = queue_of(frame);

        const bool luma = g.flags == 0 || g.flags == 2;
        std::map<uint32_t, uint32_t> owned;  // by type
        std::map<uint32_t, int> count;
        // The planes as the items see them: luma, Cb, Cr (the manager's separated copies for
        // format 0, whose contents equal the interleaved plane's components).
        const std::vector<uint8_t> planes[3] = {before.luma, before.cb_plane(), before.cr_plane()};
        const uint8_t* starts[3] = {nullptr, nullptr, nullptr};
        int lastLumaIndex = -1;
        for (size_t i = 0; i < q.size(); i++) {
            const SegmentWorkItem& it = q[i].item;
            const uint32_t t = it.lumaChromaType;
            const int p = t == 0 ? 0 : t == 2 ? 1 : 2;
            const uint32_t planeW = t == 0 ? g.w : frame.wc;
            const uint32_t planeH = t == 0 ? g.h : frame.hc;
            SCOPED_TRACE("item " + std::to_string(i) + " type " + std::to_string(t));
            if (t == 0) lastLumaIndex = static_cast<int>(i);
            ASSERT_EQ(it.inputWidth, planeW);
            ASSERT_GT(it.ownRows, 0u);
            ASSERT_LE(it.inputHeight, it.bufferHeight);
            ASSERT_LE(it.bufferHeight, g.n + 2 * g.o);
            ASSERT_EQ(it.bufferHeight, q[0].item.bufferHeight) << "one buffer size for every item";
            if (starts[p] == nullptr) starts[p] = it.image;
            ASSERT_EQ(it.image, starts[p] + size_t(owned[t]) * planeW) << "bands must be consecutive";
            const uint32_t v = it.inputHeight - it.ownRows;
            const uint32_t above = it.position == 0 ? 0 : it.position == 1 ? v : v / 2;
            const uint32_t below = v - above;
            ASSERT_TRUE(it.position == 0 || it.position == 1 || it.position == 2);
            if (it.position == 0) {
                ASSERT_EQ(owned[t], 0u);
            }
            if (it.position != 0) {
                ASSERT_GT(owned[t], 0u);
            }
            if (it.position == 2) {
                ASSERT_EQ(v, 2 * g.o);
            }
            ASSERT_LE(owned[t] + it.ownRows + below, planeH) << "overlap below the plane";
            ASSERT_GE(owned[t], above) << "overlap above the plane";
            const uint8_t* own = planes[p].data() + size_t(owned[t]) * planeW;
            ASSERT_EQ(q[i].top.size(), size_t(above) * planeW);
            ASSERT_EQ(q[i].bottom.size(), size_t(below) * planeW);
            if (above) {
                ASSERT_EQ(0, memcmp(q[i].top.data(), own - size_t(above) * planeW, q[i].top.size()));
            }
            if (below) {
                ASSERT_EQ(0, memcmp(q[i].bottom.data(), own + size_t(it.ownRows) * planeW, q[i].bottom.size()));
            }
            owned[t] += it.ownRows;
            count[t]++;
            if (t != 0 && luma && p == 1) {
                ASSERT_GE(lastLumaIndex, 0);
            }
            if (t == 1) {
                ASSERT_EQ(q[i - 1].item.lumaChromaType, 2u) << "Cr follows Cb of its band";
            }
        }
        // The queue order: per segment index the luma item, then the Cb and Cr items of the
        // chroma band planned at that index (every index for full-height chroma, even ones
        // otherwise), as long as each plane has bands left.
        {
            const uint32_t nseg = (g.h + g.n - 1) / g.n;
            const bool fullHeightChroma = g.sub == 2;
            const uint32_t lumaItems = uint32_t(count[0]), chromaBands = uint32_t(count[2]);
            std::vector<uint32_t> expected;
            for (uint32_t i = 0; i < nseg; i++) {
                if (luma && i < lumaItems) expected.push_back(0);
                const bool chromaIndex = fullHeightChroma || (i % 2) == 0;
                const uint32_t band = fullHeightChroma ? i : i / 2;
                if (chromaIndex && band < chromaBands) {
                    expected.push_back(2);
                    expected.push_back(1);
                }
            }
            std::vector<uint32_t> got;
            for (const auto& e : q) got.push_back(e.item.lumaChromaType);
            EXPECT_EQ(got, expected);
        }
        EXPECT_EQ(owned[0], luma ? g.h : 0u);
        EXPECT_EQ(owned[2], frame.hc);
        EXPECT_EQ(owned[1], frame.hc);
        EXPECT_EQ(count[1], count[2]);
        // Nothing ran, so the frame is as it was (format 0: joined back unchanged).
        EXPECT_EQ(frame.luma, before.luma);
        EXPECT_EQ(frame.chroma, before.chroma);
    }
}

// The pure plan: each row owned once, ceil(H / N) bounds the count.
TEST(SegmentPlan, PlanPlaneTable) {
    struct Case { uint32_t h, n, o; std::vector<uint32_t> own, working; };
    const Case cases[] = {
        {3000, 512, 16, {512, 512, 512, 512, 512, 440}, {528, 544, 544, 544, 544, 456}},
        {1500, 512, 16, {512, 512, 476}, {528, 544, 492}},
        {500, 512, 16, {500}, {500}},
        {528, 512, 16, {528}, {528}},          // H = N + O: one segment, no overlap
        {530, 512, 16, {512, 18}, {528, 34}},
        {1056, 512, 16, {512, 512, 32}, {528, 544, 48}},
        {1058, 512, 16, {512, 512, 34}, {528, 544, 50}},
    };
    for (const auto& c : cases) {
        PlannedSegment s[WDN_MAX_SEGMENTS];
        const uint32_t n = wdn_plan_plane(c.h, c.n, c.o, s, WDN_MAX_SEGMENTS);
        ASSERT_EQ(n, c.own.size()) << c.h;
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(s[i].ownRows, c.own[i]) << c.h << " segment " << i;
            EXPECT_EQ(s[i].workingRows, c.working[i]) << c.h << " segment " << i;
            EXPECT_EQ(s[i].position, i == 0 ? 0 : i + 1 == n ? 1 : 2);
        }
        EXPECT_LE(n, wdn_segment_count(c.h, c.n));
    }
    PlannedSegment s[2];
    EXPECT_EQ(wdn_plan_plane(3000, 512, 16, s, 2), 0u) << "too many segments for the room given";
}

}  // namespace

namespace {

// A segment height far above the frame: one segment per plane, and buffers sized for the rows the
// segments really have, not for N + 2 O (which would be hundreds of megabytes per worker here).
TEST(SegmentPlan, BuffersFollowThePlannedRows) {
    Frame frame(64, 104, 0, 0);
    frame.req.segmentHeight = 6316544;
    frame.req.overlapRows = 40;
    auto g = wdn_test::rng(9);
    frame.fill_noisy(g, 10);
    wdn_test::arm_wraps();
    const int result = camera_denoising_manager(&frame.req);
    wdn_test::disarm_wraps();
    ASSERT_EQ(result, 1);
    const auto& q = wdn_test::wraps().queued;
    ASSERT_EQ(q.size(), 3u);
    for (const auto& e : q) EXPECT_EQ(e.item.bufferHeight, 104u);
}

}  // namespace
