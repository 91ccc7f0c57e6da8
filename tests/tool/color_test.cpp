// BT.601 full-range conversion, odd sizes, and the picture file formats.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_env.h"
#include "tests/tool/tool_files.h"
#include "tools/color.h"
#include "tools/image_files.h"

using namespace wdn_tool;

namespace {
// Pixels are packed as three bytes with no row padding, so pixel (x, y) starts at byte (y * w + x)
// * 3; the tests below index into `rgb` on that basis.
RgbImage flat(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    RgbImage img;
    img.width = w;
    img.height = h;
    // Widening `w` first makes the whole product size_t, so it can't wrap at 32 bits.
    img.rgb.resize(size_t(w) * h * 3);
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        img.rgb[i] = r;
        img.rgb[i + 1] = g;
        img.rgb[i + 2] = b;
    }
    return img;
}
} // namespace

TEST(ToolColor, KnownColoursFollowTheJpegMatrix) {
    struct Case { uint8_t r, g, b, y, cb, cr; } cases[] = {
        {0, 0, 0, 0, 128, 128},     {255, 255, 255, 255, 128, 128}, {255, 0, 0, 76, 85, 255},
        {0, 255, 0, 150, 44, 21},   {0, 0, 255, 29, 255, 107},      {128, 128, 128, 128, 128, 128}};
    // Pure red, for example: Y = 0.299 * 255 = 76.2, stored as 76; Cb = 128 - 0.1687 * 255 = 85;
    // Cr = 128 + 0.5 * 255 = 255.5, which has to stay at 255 to fit a byte.
    for (const Case& c : cases) {
        Frame f = rgb_to_frame(flat(4, 4, c.r, c.g, c.b), 0, 1);
        EXPECT_EQ(f.y[0], c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(f.cb[0], c.cb);
        EXPECT_EQ(f.chroma[0], c.cr);
    }
}

TEST(ToolColor, ChromaIsTheBlockMeanAndComesBackRepeated) {
    // Left column pair red, right pair blue: each 2x2 block is uniform, so the round trip is close.
    RgbImage img = flat(4, 2, 0, 0, 0);
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 4; x++) {
            uint8_t* p = &img.rgb[(y * 4 + x) * 3];
            p[0] = x < 2 ? 200 : 10;
            p[1] = 60;
            p[2] = x < 2 ? 10 : 200;
        }
    Frame f = rgb_to_frame(img, 0, 0);
    RgbImage back = frame_to_rgb(f, 4, 2);
    // The tolerance of 2 absorbs rounding to whole bytes on the way to YCbCr and again on the way
    // back.
    for (size_t i = 0; i < img.rgb.size(); i++) EXPECT_NEAR(back.rgb[i], img.rgb[i], 2) << i;
    // A block mixing the two colours gets the mean chroma of its pixels.
    RgbImage mixed = flat(2, 2, 200, 60, 10);
    // Bytes 3 to 5 and 9 to 11 are pixels 1 and 3, the right column of the 2x2 block.
    for (int k = 0; k < 3; k++) mixed.rgb[3 + k] = mixed.rgb[9 + k] = uint8_t(k == 0 ? 10 : k == 1 ? 60 : 200);
    Frame m = rgb_to_frame(mixed, 0, 1);
    // `f` holds the left colour's Cb at index 0 and the right one's at index 1; each was rounded
    // separately, hence the margin of 1.
    EXPECT_NEAR(m.cb[0], (f.cb_plane()[0] + f.cb_plane()[1]) / 2.0, 1.0);
}

TEST(ToolColor, OddSizesArePaddedAndCroppedBack) {
    auto rng = wdn_test::rng(3);
    RgbImage img = flat(5, 3, 0, 0, 0);
    for (uint8_t& v : img.rgb) v = uint8_t(rng() % 256);
    Frame f = rgb_to_frame(img, 0, 1);
    EXPECT_EQ(f.width, 6u);
    EXPECT_EQ(f.height, 4u);
    // The repeated column and row copy the last real ones.
    EXPECT_EQ(f.y[5], f.y[4]);
    // Rows are 6 samples apart after padding, so this compares index 20 with index 14.
    EXPECT_EQ(f.y[3 * 6 + 2], f.y[2 * 6 + 2]);
    // The frame only knows its padded 6x4 size, so the caller passes the real one.
    RgbImage back = frame_to_rgb(f, 5, 3);
    EXPECT_EQ(back.width, 5u);
    EXPECT_EQ(back.height, 3u);
}

#ifdef WDN_TOOL_HAVE_PNG
TEST(ToolImageFiles, PngRoundTripsAndBadFilesSayWhy) {
    wdn_test::TempDir dir;
    std::string path = dir / "a.png";
    auto rng = wdn_test::rng(5);
    // A row of 21 bytes isn't a multiple of 4, so a row-alignment mistake would show up.
    RgbImage img = flat(7, 5, 0, 0, 0);
    for (uint8_t& v : img.rgb) v = uint8_t(rng());
    std::string error;
    ASSERT_TRUE(write_png(path, img, error)) << error;
    RgbImage back;
    ASSERT_TRUE(read_png(path, back, error)) << error;
    EXPECT_EQ(back.width, 7u);
    EXPECT_EQ(back.height, 5u);
    EXPECT_EQ(back.rgb, img.rgb);

    std::string junk = dir / "junk.png";
    // Four bytes are shorter than the 8-byte PNG signature.
    ASSERT_TRUE(write_whole_file(junk, {1, 2, 3, 4}, error));
    EXPECT_FALSE(read_png(junk, back, error));
    EXPECT_NE(error.find("junk.png: not a readable PNG file"), std::string::npos) << error;
    EXPECT_FALSE(read_png(dir / "missing.png", back, error));
    EXPECT_NE(error.find("missing.png"), std::string::npos) << error;
}
#endif

#ifdef WDN_TOOL_HAVE_JPEG
TEST(ToolImageFiles, JpegRoundTripsCloselyAndBadFilesSayWhy) {
    wdn_test::TempDir dir;
    std::string path = dir / "a.jpg";
    // One flat colour leaves no detail for the lossy coding to blur, which permits a tight
    // tolerance.
    RgbImage img = flat(16, 16, 90, 160, 30);
    std::string error;
    ASSERT_TRUE(write_jpeg(path, img, 95, error)) << error;
    RgbImage back;
    ASSERT_TRUE(read_jpeg(path, back, error)) << error;
    ASSERT_EQ(back.rgb.size(), img.rgb.size());
    for (size_t i = 0; i < img.rgb.size(); i++) EXPECT_NEAR(back.rgb[i], img.rgb[i], 3) << i;
    std::string junk = dir / "junk.jpg";
    // FF D8 is the JPEG start marker, so the file opens like a real one and must fail later.
    ASSERT_TRUE(write_whole_file(junk, {0xFF, 0xD8, 0xFF, 0x00, 7}, error));
    EXPECT_FALSE(read_jpeg(junk, back, error));
    EXPECT_NE(error.find("junk.jpg: not a readable JPEG file"), std::string::npos) << error;
}
#endif
