// The digest `wdn --md5` prints for a fixed NV21 frame with fixed thresholds, against the one kept
// here: the command's whole path (raw reader, layout, request, library, writer) pinned to today's
// bytes. The frame comes from integer arithmetic and the thresholds from a tuning file, so nothing
// depends on the standard library's generators or on the automatic strength.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/image_files.h"
#include "tools/md5.h"

namespace {

const uint32_t kWidth = 200, kHeight = 148;

// Y rows, then rows of (Cr, Cb) pairs: blocks, a ramp and stripes with xorshift noise of +-7.
std::vector<uint8_t> nv21_frame() {
    std::vector<uint8_t> f;
    uint32_t s = 2463534242u;
    auto noise = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return int(s % 15) - 7;
    };
    auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (uint32_t y = 0; y < kHeight; y++)
        for (uint32_t x = 0; x < kWidth; x++)
            f.push_back(clamp(((x / 29 + y / 17) % 2 ? 160 : 90) + int(x / 10) + ((y / 3) % 2 && x > 120 ? 20 : 0) +
                              noise()));
    for (uint32_t y = 0; y < kHeight / 2; y++)
        for (uint32_t x = 0; x < kWidth / 2; x++) {
            f.push_back(clamp(128 + int(x % 40) - 20 + noise()));
            f.push_back(clamp(118 + (y > kHeight / 4 ? 15 : -10) + noise()));
        }
    return f;
}

const char kTuning[] =
    "luma.band 6 4 2.5 1.5\n"
    "luma.diagonal 5 3 2 1\n"
    "cb.band 7 5 3 2\n"
    "cb.diagonal 6 4 2 1\n"
    "cr.band 8 5.5 3.5 2\n"
    "cr.diagonal 6.5 4 2.5 1.5\n";

std::string file_md5(const std::string& path) {
    const std::vector<uint8_t> bytes = wdn_test::bytes_of(path);
    wdn_tool::Md5 md5;
    md5.update(bytes.data(), bytes.size());
    return md5.hex();
}

TEST(ToolPinnedOutput, Md5OfAFixedFrameIsTheKeptOne) {
    const wdn_test::TempDir dir;
    const std::string in = dir / "frame.nv21", tuning = dir / "tuning.txt";
    std::string error;
    ASSERT_TRUE(wdn_tool::write_whole_file(in, nv21_frame(), error)) << error;
    ASSERT_TRUE(wdn_tool::write_whole_file(tuning, std::vector<uint8_t>(kTuning, kTuning + sizeof kTuning - 1), error))
        << error;

    // The scalar kernels and the emulated DSP give the same bytes as the default path.
    struct Case {
        std::vector<std::string> extra;
        const char* md5;
    };
    const char* kFull = "49c7b3a91a16a38b1c2eb56a3a8e0b69";
    const char* kHalf = "62e404c2c291d6ab357110f714825fbd";
    const Case cases[] = {
        {{}, kFull},
        {{"--cpu", "c"}, kFull},
        {{"--dsp"}, kFull},
        {{"--complexity", "half"}, kHalf},
        {{"--complexity", "half", "--cpu", "c"}, kHalf},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.extra) shown += " " + a;
        SCOPED_TRACE("wdn" + shown);
        const std::string out = dir / "out.nv21";
        std::vector<std::string> args{"-i", in, "-f", "nv21", "-s", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                      "--tuning", tuning, "--segment-height", "64", "--overlap", "16",
                                      "-o", out, "-y", "--md5"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const wdn_test::WdnResult r = wdn_test::run_wdn_in_process(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // The last line is the digest; the one before it reports the time taken.
        const std::string line = std::string(c.md5) + "  " + out + "\n";
        EXPECT_TRUE(r.out.size() >= line.size() && r.out.compare(r.out.size() - line.size(), line.size(), line) == 0)
            << r.out;
        // The printed digest is the written file's.
        EXPECT_EQ(file_md5(out), c.md5);
    }
}

}  // namespace
