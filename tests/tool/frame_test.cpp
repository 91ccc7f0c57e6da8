// Raw layouts: sizes, round trips, and the swapped and planar layouts meeting the direct one.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "tests/support/test_env.h"
#include "tools/frame.h"
#include "tools/frame_pad.h"

using namespace wdn_tool;

namespace {
std::vector<uint8_t> random_bytes(size_t n, uint64_t salt) {
    auto rng = wdn_test::rng(salt);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}
} // namespace

TEST(ToolFrame, RawFrameBytesPerSubsampling) {
    struct Case { const char* layout; uint64_t bytes; } cases[] = {
        {"nv21", 64 * 48 * 3 / 2}, {"nv61", 64 * 48 * 2}, {"yuv440p", 64 * 48 * 2}, {"i420", 64 * 48 * 3 / 2}};
    for (const Case& c : cases) {
        const Layout* l = find_layout(c.layout);
        ASSERT_NE(l, nullptr) << c.layout;
        EXPECT_EQ(raw_frame_bytes(64, 48, l->subsampling), c.bytes) << c.layout;
    }
    // Odd sizes: a halved direction rounds its chroma up, ceil(W / 2) x ceil(H / 2) for 4:2:0.
    EXPECT_EQ(raw_frame_bytes(37, 29, 0), 37u * 29 + 2u * 19 * 15);
    EXPECT_EQ(raw_frame_bytes(37, 29, 1), 37u * 29 + 2u * 37 * 15);
    EXPECT_EQ(raw_frame_bytes(37, 29, 2), 37u * 29 + 2u * 19 * 29);
    EXPECT_EQ(raw_frame_bytes(1, 1, 0), 3u);
    EXPECT_EQ(find_layout("yuv420p"), find_layout("i420"));
    EXPECT_EQ(find_layout("nv42"), nullptr);
}

// Every layout comes back byte for byte, and the library-ready form keeps Cr first (format 0) or
// Cr in `chroma` and Cb in `cb` (format 1).
TEST(ToolFrame, EveryLayoutRoundTripsAndLandsInTheLibraryForm) {
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{40, 22}, {41, 22}, {40, 23}, {37, 29}, {1, 1}})
    for (const Layout& l : layouts()) {
        SCOPED_TRACE(testing::Message() << l.name << " " << w << "x" << h);
        std::vector<uint8_t> raw = random_bytes(raw_frame_bytes(w, h, l.subsampling), 7);
        Frame f = unpack_raw(raw.data(), w, h, l);
        size_t luma = size_t(w) * h, c = size_t(f.cw()) * f.ch();
        // An odd halved direction is one luma sample longer in the frame, its chroma the raw chroma.
        EXPECT_EQ(f.cw(), raw_chroma_width(w, l.subsampling));
        EXPECT_EQ(f.ch(), raw_chroma_height(h, l.subsampling));
        EXPECT_EQ(f.y[0], raw[0]);
        EXPECT_EQ(f.y[size_t(f.width) * (h - 1) + w - 1], raw[luma - 1]);
        std::vector<uint8_t> back;
        pack_raw(f, l, back, w, h);
        EXPECT_EQ(back, raw);
        // The first chroma sample of each component, wherever the layout keeps it.
        uint8_t cr0 = 0, cb0 = 0;
        switch (l.store) {
        case ChromaStore::SemiCrFirst: cr0 = raw[luma]; cb0 = raw[luma + 1]; break;
        case ChromaStore::SemiCbFirst: cb0 = raw[luma]; cr0 = raw[luma + 1]; break;
        case ChromaStore::PlanarCbCr: cb0 = raw[luma]; cr0 = raw[luma + c]; break;
        case ChromaStore::PlanarCrCb: cr0 = raw[luma]; cb0 = raw[luma + c]; break;
        }
        EXPECT_EQ(f.cr_plane()[0], cr0);
        EXPECT_EQ(f.cb_plane()[0], cb0);
        bool semi = l.store == ChromaStore::SemiCrFirst || l.store == ChromaStore::SemiCbFirst;
        EXPECT_EQ(f.planeFormat, semi ? 0u : 1u);
        EXPECT_EQ(f.chroma[0], cr0); // Cr first in both plane formats
    }
}

// nv12 and nv21 files that hold the same picture give the same frame for the library.
TEST(ToolFrame, SwappedPairsGiveTheDirectFrame) {
    const uint32_t w = 36, h = 20;
    struct Pair { const char* swapped; const char* direct; } pairs[] = {
        {"nv12", "nv21"}, {"nv16", "nv61"}, {"semiplanar440-cbcr", "semiplanar440-crcb"}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.swapped);
        const Layout* ls = find_layout(p.swapped);
        const Layout* ld = find_layout(p.direct);
        std::vector<uint8_t> direct = random_bytes(raw_frame_bytes(w, h, ld->subsampling), 11);
        std::vector<uint8_t> swapped = direct;
        for (size_t k = size_t(w) * h; k + 1 < swapped.size(); k += 2) std::swap(swapped[k], swapped[k + 1]);
        Frame a = unpack_raw(direct.data(), w, h, *ld), b = unpack_raw(swapped.data(), w, h, *ls);
        EXPECT_EQ(a.planeFormat, 0u);
        EXPECT_EQ(b.planeFormat, 0u);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.chroma, b.chroma);
    }
}

TEST(ToolFrame, ChromaResamplingMeansDownAndRepeatsUp) {
    // 4:2:2 -> 4:2:0 averages vertical pairs; 4:2:0 -> 4:2:2 repeats rows.
    Frame f = make_frame(36, 4, 2, 1);
    for (size_t i = 0; i < f.cb.size(); i++) {
        f.cb[i] = uint8_t(i / 18 * 10);    // rows 0, 10, 20, 30
        f.chroma[i] = uint8_t(i / 18 + 1); // rows 1, 2, 3, 4
    }
    Frame down = resample_chroma(f, 0, 0);
    ASSERT_EQ(down.cw(), 18u);
    ASSERT_EQ(down.ch(), 2u);
    EXPECT_EQ(down.cb_plane()[0], 5);   // (0 + 10 + 1) / 2 rounded
    EXPECT_EQ(down.cb_plane()[18], 25);
    EXPECT_EQ(down.cr_plane()[0], 2);   // (1 + 2) / 2 rounded up
    Frame up = resample_chroma(down, 2, 1);
    EXPECT_EQ(up.cb[0], 5);
    EXPECT_EQ(up.cb[18], 5);
    EXPECT_EQ(up.cb[36], 25);
}

// Mirroring about the end samples, which are not repeated; a lone sample stands everywhere.
TEST(ToolFramePad, MirrorIndex) {
    struct Case { uint64_t i; uint32_t n, want; } cases[] = {
        {0, 1, 0}, {5, 1, 0}, {2, 3, 2}, {3, 3, 1}, {4, 3, 0}, {5, 3, 1}, {6, 3, 2}, {2, 2, 0}, {3, 2, 1}, {37, 37, 35}};
    for (const Case& c : cases) EXPECT_EQ(mirror_index(c.i, c.n), c.want) << c.i << " of " << c.n;
}

// The smallest geometry the library takes: 18 samples in every plane, so 36 luma samples along a
// halved direction; larger frames keep their size.
TEST(ToolFramePad, LibraryGeometry) {
    struct Case { uint32_t w, h, sub, pw, ph; } cases[] = {
        {2, 2, 0, 36, 36}, {38, 30, 0, 38, 36}, {38, 30, 1, 38, 36}, {38, 30, 2, 38, 30},
        {17, 17, 1, 18, 36}, {17, 17, 2, 36, 18}, {600, 402, 0, 600, 402}};
    for (const Case& c : cases) {
        uint32_t pw = 0, ph = 0;
        library_geometry(c.w, c.h, c.sub, pw, ph);
        EXPECT_EQ(pw, c.pw) << c.w << "x" << c.h << " sub " << c.sub;
        EXPECT_EQ(ph, c.ph) << c.w << "x" << c.h << " sub " << c.sub;
    }
}

// Padding mirrors every plane in its own grid and cropping gives the frame back exactly.
TEST(ToolFramePad, PadThenCropGivesTheFrameBack) {
    for (uint32_t sub : {0u, 1u, 2u}) {
        for (uint32_t fmt : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "sub " << sub << " format " << fmt);
            Frame f = make_frame(6, 4, sub, fmt);
            f.y = random_bytes(f.y.size(), 21 + sub);
            f.set_chroma(random_bytes(size_t(f.cw()) * f.ch(), 22), random_bytes(size_t(f.cw()) * f.ch(), 23));
            Frame p = pad_frame(f, 36, 40);
            ASSERT_EQ(p.width, 36u);
            ASSERT_EQ(p.height, 40u);
            EXPECT_EQ(p.planeFormat, fmt);
            EXPECT_EQ(p.y[6], f.y[4]);                      // x = 6 mirrors to x = 4
            EXPECT_EQ(p.y[size_t(4) * 36], f.y[size_t(2) * 6]); // y = 4 mirrors to y = 2
            EXPECT_EQ(p.cr_plane()[f.cw()], f.cr_plane()[f.cw() >= 2 ? f.cw() - 2 : 0]);
            Frame back = crop_frame(p, 6, 4);
            EXPECT_EQ(back.y, f.y);
            EXPECT_EQ(back.cr_plane(), f.cr_plane());
            EXPECT_EQ(back.cb_plane(), f.cb_plane());
        }
    }
}
