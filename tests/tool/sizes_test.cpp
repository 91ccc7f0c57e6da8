// Frame sizes that cameras and picture folders really hold, through the wdn command: every
// subsampling code in an interleaved and a planar layout, both pipelines. Each comes back in its
// own size and layout with exit status 0, the scalar and vector kernels giving the same bytes;
// frames under the library's smallest planes are mirrored out and cropped back by the tool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/files.h"
#include "tools/frame.h"
#include "tools/image_files.h"

using namespace wdn_tool;

namespace {

struct Size {
    uint32_t w, h;
};

void PrintTo(const Size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

// The 12-megapixel frames go through the entry point's table; here the tool's own work (noise,
// strength, layouts) would make each of them take a minute.
const Size kSizes[] = {{1366, 768}, {1001, 667}, {852, 698}, {640, 426}, {450, 300}, {599, 401},
                       {37, 29},    {18, 18},    {17, 17},   {2, 2},     {1, 1}};

const char* const kLayouts[] = {"nv21", "i420", "nv61", "yuv422p", "semiplanar440-crcb", "yuv440p"};

using wdn_test::bytes_of;
using wdn_test::TempDir;

// Smooth shading with an edge: the tool adds the noise (--add-noise).
std::vector<uint8_t> raw_frame(uint32_t w, uint32_t h, uint32_t sub) {
    std::vector<uint8_t> raw(raw_frame_bytes(w, h, sub));
    const size_t luma = size_t(w) * h;
    for (size_t i = 0; i < raw.size(); i++)
        raw[i] = i < luma ? uint8_t(60 + (i % w) * 97 / (w + 1) + ((i / w) * 2 > h ? 50 : 0)) : uint8_t(110 + i % 29);
    return raw;
}

// The vector kernels where the build has them; a build without them compares the scalar ones with
// themselves and still checks every size and layout.
#if defined(WDN_HAVE_NEON)
constexpr const char* kVectorCpu = "neon";
#else
constexpr const char* kVectorCpu = "c";
#endif

class ToolSizes : public ::testing::TestWithParam<Size> {};

TEST_P(ToolSizes, ComeBackInTheirOwnSizeAndLayout) {
    const Size s = GetParam();
    TempDir dir;
    const std::string geometry = std::to_string(s.w) + "x" + std::to_string(s.h);
    for (const char* name : kLayouts) {
        const Layout& l = *find_layout(name);
        const std::vector<uint8_t> in = raw_frame(s.w, s.h, l.subsampling);
        std::string e;
        ASSERT_TRUE(write_whole_file(dir / "in.yuv", in, e)) << e;
        for (const char* complexity : {"full", "half"}) {
            SCOPED_TRACE(testing::Message() << name << " " << complexity);
            std::vector<uint8_t> out[2];
            for (int cpu = 0; cpu < 2; cpu++) {
                const std::string o = dir / (std::string("out") + char('0' + cpu) + ".yuv");
                wdn_test::WdnResult r = wdn_test::run_wdn_in_process(
                    {"-i", dir / "in.yuv", "-f", name, "-s", geometry, "-o", o, "-y", "--add-noise", "8",
                     "--complexity", complexity, "--cpu", cpu == 0 ? kVectorCpu : "c"});
                ASSERT_EQ(r.code, 0) << r.err;
                out[cpu] = bytes_of(o);
            }
            EXPECT_EQ(out[0].size(), in.size());
            EXPECT_TRUE(out[0] == out[1]) << "scalar and vector kernels differ";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Camera, ToolSizes, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

// The 16:9 crop of a 12-megapixel sensor, whose 4:2:0 chroma has an odd height (1125).
TEST(ToolSizes, TheSixteenByNineCropOfATwelveMegapixelFrame) {
    TempDir dir;
    const std::vector<uint8_t> in = raw_frame(4000, 2250, 0);
    std::string e;
    ASSERT_TRUE(write_whole_file(dir / "in.nv21", in, e)) << e;
    wdn_test::WdnResult r = wdn_test::run_wdn_in_process(
        {"-i", dir / "in.nv21", "-s", "4000x2250", "-o", dir / "out.nv21", "--add-noise", "8"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytes_of(dir / "out.nv21").size(), in.size());
}

#if defined(WDN_TOOL_HAVE_PNG)
// Pictures of any size: a 1x1 and a 37x29 picture come back in their size, with exit status 0.
TEST(ToolSizes, PicturesOfAnySizeComeBack) {
    TempDir dir;
    for (Size s : {Size{1, 1}, Size{37, 29}, Size{2, 3}, Size{599, 401}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        RgbImage img;
        img.width = s.w;
        img.height = s.h;
        img.rgb.resize(size_t(s.w) * s.h * 3);
        for (size_t i = 0; i < img.rgb.size(); i++) img.rgb[i] = uint8_t(40 + (i * 37) % 180);
        std::string e;
        ASSERT_TRUE(write_png(dir / "in.png", img, e)) << e;
        wdn_test::WdnResult r =
            wdn_test::run_wdn_in_process({"-i", dir / "in.png", "-o", dir / "out.png", "-y", "--add-noise", "8"});
        ASSERT_EQ(r.code, 0) << r.err;
        RgbImage back;
        ASSERT_TRUE(read_png(dir / "out.png", back, e)) << e;
        EXPECT_EQ(back.width, s.w);
        EXPECT_EQ(back.height, s.h);
    }
}
#endif

} // namespace
