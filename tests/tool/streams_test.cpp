// The command's own outputs: standard input and output as files ("-"), and a batch whose outputs
// would collide, refused before anything is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/files.h"
#include "tools/image_files.h"

using namespace wdn_tool;

namespace {
using wdn_test::bytes_of;
using wdn_test::TempDir;

// Runs the command with descriptor 0 read from `in` and descriptor 1 written to `out`.
wdn_test::WdnResult run_with_streams(const std::string& in, const std::string& out, std::vector<std::string> args) {
    std::fflush(stdout);
    int savedIn = dup(0), savedOut = dup(1);
    int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(i, 0);
    dup2(o, 1);
    wdn_test::WdnResult r = wdn_test::run_wdn_in_process(std::move(args));
    dup2(savedIn, 0);
    dup2(savedOut, 1);
    for (int fd : {i, o, savedIn, savedOut}) close(fd);
    return r;
}

// A frame with noise that the automatic strength denoises.
std::vector<uint8_t> noisy_nv21(uint32_t w, uint32_t h) {
    std::vector<uint8_t> f(size_t(w) * h * 3 / 2);
    uint32_t s = 12345;
    for (size_t i = 0; i < f.size(); i++) {
        s = s * 1103515245u + 12345u;
        f[i] = uint8_t((i < size_t(w) * h ? 100 : 128) + int(s >> 28) - 8);
    }
    return f;
}
} // namespace

// "-i -" and "-o -" carry raw frames and pictures; the output is what writing a file gives, and
// the reports go to standard error.
TEST(ToolStreams, StandardInputAndOutputAreFiles) {
    TempDir dir;
    std::string e;
    ASSERT_TRUE(write_whole_file(dir / "in.nv21", noisy_nv21(64, 48), e)) << e;
    wdn_test::WdnResult byFile = wdn_test::run_wdn_in_process({"-s", "64x48", "-i", dir / "in.nv21", "-o", dir / "file.nv21"});
    ASSERT_EQ(byFile.code, 0) << byFile.err;
    wdn_test::WdnResult r = run_with_streams(dir / "in.nv21", dir / "stdout.nv21", {"-s", "64x48", "-f", "nv21", "-i", "-", "-o", "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytes_of(dir / "stdout.nv21"), bytes_of(dir / "file.nv21"));
    EXPECT_EQ(r.out, "") << "nothing but the frame goes to standard output";
    EXPECT_NE(r.err.find("-: 64x48, 1 frame"), std::string::npos) << r.err;
#if defined(WDN_TOOL_HAVE_PNG)
    // A picture through both streams, and a raw frame to a picture on standard output.
    ASSERT_EQ(wdn_test::run_wdn_in_process({"-s", "64x48", "-i", dir / "in.nv21", "-o", dir / "a.png"}).code, 0);
    r = run_with_streams(dir / "a.png", dir / "b.png", {"-f", "png", "-i", "-", "-o", "-", "--add-noise", "4"});
    ASSERT_EQ(r.code, 0) << r.err;
    RgbImage a, b;
    ASSERT_TRUE(read_png(dir / "a.png", a, e)) << e;
    ASSERT_TRUE(read_png(dir / "b.png", b, e)) << e;
    EXPECT_EQ(b.width, a.width);
    EXPECT_NE(b.rgb, a.rgb) << "the noise and the denoise went through";
#endif
}

// d1/x and d2/x into one folder: exit 2 with one line naming both, and neither the folder nor an
// output is created.
TEST(ToolStreams, CollidingBatchOutputsAreRefusedBeforeAnyWork) {
    TempDir dir;
    std::string e;
    ASSERT_TRUE(make_directory(dir / "d1", e) && make_directory(dir / "d2", e)) << e;
    for (const char* d : {"d1", "d2"}) ASSERT_TRUE(write_whole_file(dir / d + "/x.nv21", noisy_nv21(64, 48), e)) << e;
    ASSERT_TRUE(write_whole_file(dir / "d2/x.nv12", noisy_nv21(64, 48), e)) << e;
    struct Case { std::vector<std::string> args; std::string message; } cases[] = {
        {{"-s", "64x48", dir / "d1/x.nv21", dir / "d2/x.nv21", "-o", dir / "out"},
         dir / "d1/x.nv21 and " + dir / "d2/x.nv21 would both be written to " + dir / "out/x.nv21"},
        {{"-s", "64x48", "-y", dir / "d1/x.nv21", dir / "d2/x.nv12", "-o", dir / "out", "--of", "nv21"},
         dir / "d1/x.nv21 and " + dir / "d2/x.nv12 would both be written to " + dir / "out/x.nv21"},
    };
    for (const Case& c : cases) {
        wdn_test::WdnResult r = wdn_test::run_wdn_in_process(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("wdn: " + c.message, 0), 0u) << r.err;
        EXPECT_FALSE(path_exists(dir / "out"));
    }
}
