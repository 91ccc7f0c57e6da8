// The tool core's C ABI (tools/wdn_tool.h): every refusal with its code and reason and the frame
// untouched, what reaches the entry point, and the helpers the Python view relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tools/wdn_tool.h"

namespace {

// A planar frame and its C view.
struct Planes {
    // Subsampling 1 keeps the chroma width and halves its height, 2 keeps the height and halves
    // the width, 0 halves both: a 96x64 frame gets chroma planes of 96x32, 48x64 and 48x32 in
    // turn.
    Planes(uint32_t w, uint32_t h, uint32_t sub, double sigma, uint64_t salt) {
        uint32_t cw = sub == 1 ? w : w / 2, ch = sub == 2 ? h : h / 2;
        auto rng = wdn_test::rng(salt);
        std::normal_distribution<double> n(0.0, sigma);
        // The clamp comes before the narrowing to a byte; without it a noisy 256 would wrap to 0
        // and plant a false edge. The bounds are long because lround returns long.
        auto at = [&](double v) { return uint8_t(std::clamp(std::lround(v + n(rng)), 0L, 255L)); };
        y.resize(size_t(w) * h);
        cr.resize(size_t(cw) * ch);
        cb.resize(cr.size());
        // The shading swings between 50 and 130, far enough from 0 and 255 that the noise is
        // hardly ever clipped.
        for (size_t i = 0; i < y.size(); i++) y[i] = at(90 + 40 * std::sin(double(i % w) / 6.0));
        for (size_t i = 0; i < cr.size(); i++) {
            cr[i] = at(130);
            cb[i] = at(118);
        }
        // The view holds bare pointers into the vectors, so it is filled in after they have their
        // final size, and they must not be resized afterwards.
        frame = WdnToolFrame{w, h, sub, 1, y.data(), cr.data(), cb.data()};
    }
    // The copied view would still point at the other object's planes, and a denoise of the copy
    // would then write into the original it is compared with. The three pointers are therefore set
    // again to the copy's own vectors.
    Planes(const Planes& o) : y(o.y), cr(o.cr), cb(o.cb), frame(o.frame) {
        frame.luma = y.data();
        frame.chroma = cr.data();
        frame.cb = cb.data();
    }
    // Compares the plane bytes alone, not the view, so a case that spoils a field such as the
    // width can still be checked for untouched pixels.
    bool operator==(const Planes& o) const { return y == o.y && cr == o.cr && cb == o.cb; }
    std::vector<uint8_t> y, cr, cb;
    WdnToolFrame frame;
};

WdnToolSettings defaults() {
    WdnToolSettings s;
    wdn_tool_default_settings(&s);
    return s;
}

// An entry point that accepts nothing: its 0 is what the core reports as WDN_TOOL_REFUSED, where
// the 1 from record counts as success.
int refuse(DenoiseRequest*) { return 0; }

// Records the last request (and the blocks it points at, which live only for the call) and
// brightens every chroma byte, so that what is put back shows.
DenoiseRequest g_seen;
DenoiseParams g_seenChroma;
int record(DenoiseRequest* r) {
    g_seen = *r;
    g_seenChroma = *r->chromaParams;
    // The same size rule as in Planes: 96x64 with subsampling 2 gives 48 * 64 = 3072 bytes in each
    // chroma plane. The increment wraps 255 to 0, so each byte it touches does change.
    size_t c = size_t(r->subsampling == 1 ? r->width : r->width / 2) * (r->subsampling == 2 ? r->height : r->height / 2);
    for (size_t i = 0; i < c; i++) {
        r->chromaPlane[i]++;
        if (r->planeFormat == 1) r->cbPlane[i]++;
    }
    return 1;
}

} // namespace

// Each case spoils one fresh copy of the frame or the default settings. The entry point passed is
// record, which alters chroma, so a refusal that came only after the call would show up as a
// changed frame.
TEST(ToolAbi, RefusalsGiveTheirCodeAndReasonAndLeaveTheFrame) {
    // Static, because the table's lambdas must capture nothing to convert to plain function
    // pointers, and a static can be named without a capture.
    static WdnToolTuning badTuning{};
    // Plane 1 is cb: its band row is marked as given, and the 300 in level 2 lies above the limit
    // quoted in the expected message.
    badTuning.band[1] = 1;
    badTuning.bandValues[1][2] = 300;
    struct Case {
        const char* what;
        void (*change)(WdnToolFrame&, WdnToolSettings&);
        int code;
        // Only the start of the message is compared, so an entry may stop short of the full text.
        const char* message;
    } cases[] = {
        {"zero width", [](WdnToolFrame& f, WdnToolSettings&) { f.width = 0; }, WDN_TOOL_BAD_FRAME,
         "0x64: frames need a non-zero width and height"},
        {"subsampling", [](WdnToolFrame& f, WdnToolSettings&) { f.subsampling = 3; }, WDN_TOOL_BAD_FRAME,
         "subsampling 3 is not 0, 1 or 2"},
        {"plane format", [](WdnToolFrame& f, WdnToolSettings&) { f.planeFormat = 2; }, WDN_TOOL_BAD_FRAME,
         "plane format 2 is not 0 or 1"},
        {"null plane", [](WdnToolFrame& f, WdnToolSettings&) { f.cb = nullptr; }, WDN_TOOL_NULL_ARGUMENT,
         "a plane of the frame is null"},
        {"small", [](WdnToolFrame& f, WdnToolSettings&) { f.height = 34; }, WDN_TOOL_FRAME_TOO_SMALL,
         "96x34 is too small: every plane needs at least 18 columns and rows"},
        {"passes 0", [](WdnToolFrame&, WdnToolSettings& s) { s.passes = 0; }, WDN_TOOL_BAD_PASSES, "0 passes: 1..8"},
        {"passes 9", [](WdnToolFrame&, WdnToolSettings& s) { s.passes = 9; }, WDN_TOOL_BAD_PASSES, "9 passes: 1..8"},
        {"complexity", [](WdnToolFrame&, WdnToolSettings& s) { s.chromaComplexity = 2; }, WDN_TOOL_BAD_COMPLEXITY,
         "complexity 2 is not 0 (half) or 1 (full)"},
        {"odd overlap", [](WdnToolFrame&, WdnToolSettings& s) { s.overlap = 15; }, WDN_TOOL_BAD_SETTING, "overlap 15 is odd"},
        {"odd segment", [](WdnToolFrame&, WdnToolSettings& s) { s.segmentHeight = 33; }, WDN_TOOL_BAD_SETTING,
         "segment height 33 is odd"},
        {"strength", [](WdnToolFrame&, WdnToolSettings& s) { s.strengthScale = NAN; }, WDN_TOOL_BAD_SETTING,
         "strength factor"},
        {"noise level", [](WdnToolFrame&, WdnToolSettings& s) { s.noiseLevel[1] = 101; }, WDN_TOOL_BAD_SETTING,
         "noise level 101"},
        {"planes", [](WdnToolFrame&, WdnToolSettings& s) { s.planes = 0; }, WDN_TOOL_BAD_SETTING, "planes 0 is not"},
        {"segments", [](WdnToolFrame&, WdnToolSettings& s) { s.segmentHeight = 4, s.overlap = 4; },
         WDN_TOOL_TOO_MANY_SEGMENTS, "segment height 4 gives 16 segments for 64 rows; the library takes at most 10"},
        {"shifted segments", [](WdnToolFrame&, WdnToolSettings& s) { s.segmentHeight = 6, s.overlap = 4, s.passes = 2; },
         WDN_TOOL_TOO_MANY_SEGMENTS, "segment height 6 gives 12 segments for 72 rows"},
        {"overlap", [](WdnToolFrame&, WdnToolSettings& s) { s.segmentHeight = 32, s.overlap = 34; },
         WDN_TOOL_OVERLAP_TOO_LARGE, "overlap 34 is larger than the segment height 32"},
        {"tuning value", [](WdnToolFrame&, WdnToolSettings& s) { s.tuning = &badTuning; }, WDN_TOOL_BAD_THRESHOLD,
         "cb.band threshold 300 of level 2 is out of range 0..272.999999"},
    };
    // At 96x64 the chroma planes are 48x32, above the 18 minimum, so the unchanged frame passes;
    // the "small" case's 34 rows leave 17 of chroma. The segment cases follow from the 64 rows
    // too: 64 / 4 = 16, more than 10.
    const Planes original(96, 64, 0, 6, 1);
    std::set<std::string> texts;
    for (const Case& c : cases) {
        Planes p = original;
        WdnToolSettings s = defaults();
        c.change(p.frame, s);
        // The check alone and the full call must agree on the code. The message read below is the
        // one left by the later call, the denoise.
        EXPECT_EQ(wdn_tool_check(&p.frame, &s), c.code) << c.what;
        EXPECT_EQ(wdn_tool_denoise(&p.frame, &s, nullptr, record, nullptr), c.code) << c.what;
        EXPECT_EQ(std::string(wdn_tool_last_message()).rfind(c.message, 0), 0u) << c.what << ": " << wdn_tool_last_message();
        EXPECT_TRUE(p == original) << c.what;
        texts.insert(wdn_tool_error_text(c.code));
    }
    Planes p = original;
    WdnToolSettings s = defaults();
    // Frame and settings are good here, so the missing entry point is the one reason left for the
    // refusal; the next two calls drop the frame and the settings in turn.
    EXPECT_EQ(wdn_tool_denoise(&p.frame, &s, nullptr, nullptr, nullptr), WDN_TOOL_NULL_ARGUMENT);
    EXPECT_EQ(wdn_tool_denoise(nullptr, &s, nullptr, record, nullptr), WDN_TOOL_NULL_ARGUMENT);
    EXPECT_EQ(wdn_tool_denoise(&p.frame, nullptr, nullptr, record, nullptr), WDN_TOOL_NULL_ARGUMENT);
    // Thresholds handed in by the caller are range-checked as well: here a negative diagonal value
    // for cr.
    WdnToolThresholds t[3] = {};
    t[2].diagonal[1] = -1;
    EXPECT_EQ(wdn_tool_denoise(&p.frame, &s, t, record, nullptr), WDN_TOOL_BAD_THRESHOLD);
    // Both the single pass and the repeated passes must leave the frame as it was when the entry
    // point says no. The same p serves both rounds, since the first must not have changed it.
    for (int passes : {1, 3}) {
        s.passes = uint32_t(passes);
        EXPECT_EQ(wdn_tool_denoise(&p.frame, &s, nullptr, refuse, nullptr), WDN_TOOL_REFUSED);
        EXPECT_EQ(std::string(wdn_tool_last_message()).rfind("the library refused the frame (96x64, segment height", 0), 0u);
        EXPECT_TRUE(p == original) << passes << " passes";
    }
    // The table uses nine different codes, several of them more than once; two codes sharing a
    // text would make the set smaller.
    EXPECT_EQ(texts.size(), 9u) << "one text per code";
    EXPECT_STREQ(wdn_tool_error_text(12345), "unknown result code");
}

// What the entry point gets: the words of the thresholds, processFlags 1 for a kept luma plane,
// the caller's planes for one pass; a kept chroma plane is put back.
TEST(ToolAbi, TheRequestAndWhatIsPutBack) {
    const Planes original(96, 64, 2, 6, 2);
    WdnToolTuning keep{};
    keep.keep[0] = keep.keep[1] = 1; // luma and cb left as they are
    WdnToolSettings s = defaults();
    // The settings keep a pointer to the tuning, so it must outlive them, and the later change to
    // keep.keep[2] takes effect without setting it again.
    s.tuning = &keep;
    WdnToolThresholds t[3];
    Planes p = original;
    // Measured before the denoise, while the frame is still untouched: the words built from these
    // thresholds must equal those the automatic run derives for itself.
    ASSERT_EQ(wdn_tool_thresholds(&p.frame, &s, t), WDN_TOOL_OK) << wdn_tool_last_message();
    EXPECT_TRUE(t[0].clean && t[1].clean && !t[2].clean);
    WdnToolRequestWords words;
    ASSERT_EQ(wdn_tool_request_words(t, &s, &words), WDN_TOOL_OK);
    ASSERT_EQ(wdn_tool_denoise(&p.frame, &s, nullptr, record, nullptr), WDN_TOOL_OK) << wdn_tool_last_message();
    EXPECT_EQ(g_seen.processFlags, 1u);
    EXPECT_EQ(g_seen.lumaPlane, p.y.data());
    EXPECT_EQ(g_seen.segmentHeight, 512u);
    EXPECT_EQ(g_seen.subsampling, 2u);
    EXPECT_EQ(std::memcmp(&g_seenChroma, &words.chromaParams, sizeof(DenoiseParams)), 0);
    // record raised the cb bytes too, so equality here proves that they were restored, while cr
    // keeps its change.
    EXPECT_EQ(p.cb, original.cb) << "cb is put back";
    EXPECT_NE(p.cr, original.cr);
    // Thresholds travel as fixed point with 20 fraction bits: 1.5 would become 1.5 * 1048576 =
    // 1572864. The check for more than 0 below keeps two zeros from passing as a match.
    EXPECT_EQ(g_seenChroma.cr.bandThresholdQ20[0], uint32_t(std::lround(t[2].band[0] * 1048576.0)));
    EXPECT_GT(g_seenChroma.cr.bandThresholdQ20[0], 0u);
    // Nothing to denoise: the entry point is not called.
    keep.keep[2] = 1;
    // Cleared because the earlier run left a width of 96; a width still 0 afterwards shows that
    // record was not called.
    g_seen = DenoiseRequest{};
    EXPECT_EQ(wdn_tool_denoise(&p.frame, &s, nullptr, record, nullptr), WDN_TOOL_OK);
    EXPECT_EQ(g_seen.width, 0u);
}

// Passes through a kept workspace give the bytes of passes without one, frame after frame; the
// thresholds given back give the bytes of the automatic run.
TEST(ToolAbi, WorkspaceAndGivenThresholdsChangeNothing) {
    WdnToolWorkspace* ws = wdn_tool_workspace_create();
    ASSERT_NE(ws, nullptr);
    // Both frames share one workspace, so anything left over from the first would spoil the
    // second's comparison.
    for (uint64_t salt : {3, 4}) {
        const Planes original(96, 64, 1, 8, salt);
        WdnToolSettings s = defaults();
        s.passes = 3;
        Planes a = original, b = original, c = original;
        ASSERT_EQ(wdn_tool_denoise(&a.frame, &s, nullptr, camera_denoising_manager, ws), WDN_TOOL_OK);
        ASSERT_EQ(wdn_tool_denoise(&b.frame, &s, nullptr, camera_denoising_manager, nullptr), WDN_TOOL_OK);
        WdnToolThresholds t[3];
        // Taken from c before it is denoised, as the automatic run measures the noisy frame.
        ASSERT_EQ(wdn_tool_thresholds(&c.frame, &s, t), WDN_TOOL_OK);
        ASSERT_EQ(wdn_tool_denoise(&c.frame, &s, t, camera_denoising_manager, ws), WDN_TOOL_OK);
        EXPECT_TRUE(a == b);
        EXPECT_TRUE(a == c);
        // Guards against an empty success: three untouched frames would also equal each other.
        EXPECT_FALSE(a == original);
    }
    wdn_tool_workspace_destroy(ws);
}

TEST(ToolAbi, LayoutsTuningTextAndHelpers) {
    Planes p(96, 64, 0, 6, 5);
    std::vector<uint8_t> raw(size_t(wdn_tool_raw_frame_bytes(96, 64, 0)));
    // 96 * 64 = 6144 luma bytes and two chroma planes of 48 * 32 = 1536 each; the first chroma
    // byte is thus at 6144.
    ASSERT_EQ(raw.size(), 9216u);
    ASSERT_EQ(wdn_tool_pack_raw(&p.frame, "nv12", raw.data(), raw.size()), WDN_TOOL_OK);
    EXPECT_EQ(raw[96 * 64], p.cb[0]) << "nv12 stores Cb first";
    Planes q(96, 64, 0, 0, 6);
    ASSERT_EQ(wdn_tool_unpack_raw(raw.data(), raw.size(), "nv12", &q.frame), WDN_TOOL_OK);
    EXPECT_TRUE(p == q);
    EXPECT_EQ(wdn_tool_unpack_raw(raw.data(), raw.size() - 1, "nv12", &q.frame), WDN_TOOL_BAD_SIZE);
    EXPECT_EQ(wdn_tool_unpack_raw(raw.data(), raw.size(), "nv99", &q.frame), WDN_TOOL_UNKNOWN_LAYOUT);
    // nv16 is 4:2:2 and would need 6144 + 2 * 48 * 64 = 12288 bytes, while this frame is 4:2:0 and
    // the buffer holds 9216.
    EXPECT_EQ(wdn_tool_pack_raw(&p.frame, "nv16", raw.data(), raw.size()), WDN_TOOL_BAD_SIZE);
    WdnToolLayout l;
    ASSERT_EQ(wdn_tool_find_layout("yuv420p", &l), WDN_TOOL_OK);
    EXPECT_STREQ(l.name, "i420");
    // Valid indexes end at the count less one, so the count itself is the first to be refused.
    EXPECT_EQ(wdn_tool_layout(wdn_tool_layout_count(), &l), WDN_TOOL_UNKNOWN_LAYOUT);

    WdnToolTuning t;
    const char text[] = "\xEF\xBB\xBF# camera A\nluma.band 3 2 1 0.5\ncr.keep\n";
    // The parser takes a length; the 1 taken off leaves out the literal's closing zero byte.
    ASSERT_EQ(wdn_tool_parse_tuning(text, sizeof text - 1, &t), WDN_TOOL_OK) << wdn_tool_last_message();
    EXPECT_TRUE(t.band[0] && !t.diagonal[0] && t.keep[2] && !t.keep[1]);
    EXPECT_EQ(t.bandValues[0][3], 0.5);
    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {{"cr.keep 1\n", "line 1: cr.keep takes no thresholds"},
               {"cr.keep\ncr.band 1 1 1 1\n", "line 2: cr.keep and thresholds for cr exclude each other"},
               {"cb.diagonal 1 1 1 1\ncb.keep\n", "line 2: cb.keep and thresholds for cb exclude each other"},
               {"luma.keep\nluma.keep\n", "line 2: luma.keep given twice"},
               {"luma.kept\n", "line 1: unknown key 'luma.kept' (luma, cb or cr, then .band, .diagonal or .keep)"}};
    // Here the whole message must match, line number included: a conflict is reported at the later
    // of the two lines, whichever order they come in.
    for (const Bad& b : bad) {
        EXPECT_EQ(wdn_tool_parse_tuning(b.text, std::strlen(b.text), &t), WDN_TOOL_BAD_TUNING) << b.text;
        EXPECT_STREQ(wdn_tool_last_message(), b.message);
    }
    // Eight entries suffice because 8 is the highest pass count; asking for 9 gives 0 shifts.
    uint32_t dx[8], dy[8];
    EXPECT_EQ(wdn_tool_shifts(2, dx, dy), 2u);
    EXPECT_EQ(dx[1] + dy[1], 2u);
    EXPECT_EQ(wdn_tool_shifts(9, dx, dy), 0u);
    // At 512 rows a segment, 6000 rows would take 12 segments, more than the 10 allowed; at 608
    // they take 10.
    EXPECT_EQ(wdn_tool_segment_height_for(6000, 0), 608u);
    // The luma was made with a sigma of 6, and the bound of half that leaves room for the
    // estimate's error.
    EXPECT_GT(wdn_tool_noise_sigma(p.y.data(), 96, 64, 1), 3.0);
    EXPECT_STREQ(wdn_tool_version(), WDN_VERSION);
}
