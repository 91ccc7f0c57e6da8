// What users of the command hit around the denoise: exit codes of options that do not fit the
// frame, names that disagree with formats, crops, byte order marks, batch names, --bench on a
// clean frame, the summary's wording, the options' spellings, the order of lines in a log and
// the progress bar on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/color.h"
#include "tools/frame.h"
#include "tools/image_files.h"

using namespace wdn_tool;
namespace fs = std::filesystem;

namespace {

using Result = wdn_test::WdnResult;
Result wdn(std::vector<std::string> args) { return wdn_test::run_wdn_in_process(std::move(args)); }

using wdn_test::put;
using wdn_test::TempDir;
using wdn_test::text_of;

// A 96x64 nv21 frame: noisy, or flat (no measurable noise: every plane is left as it is).
std::string nv21(double sigma, uint64_t salt) {
    Frame f = make_frame(96, 64, 0, 1);
    auto rng = wdn_test::rng(salt);
    std::normal_distribution<double> n(0.0, sigma > 0 ? sigma : 1.0);
    auto at = [&](double v) { return uint8_t(std::clamp(std::lround(v + (sigma > 0 ? n(rng) : 0)), 0L, 255L)); };
    for (size_t i = 0; i < f.y.size(); i++) f.y[i] = at(80 + 60 * std::sin(double(i % 96) / 8.0));
    for (size_t i = 0; i < f.cb.size(); i++) {
        f.cb[i] = at(120);
        f.chroma[i] = at(135);
    }
    std::vector<uint8_t> out;
    pack_raw(f, *find_layout("nv21"), out);
    return std::string(out.begin(), out.end());
}

[[maybe_unused]] RgbImage picture(uint32_t w, uint32_t h, double sigma) {
    RgbImage img;
    img.width = w;
    img.height = h;
    img.rgb.resize(size_t(w) * h * 3);
    auto rng = wdn_test::rng(9);
    std::normal_distribution<double> n(0.0, sigma);
    for (size_t i = 0; i < img.rgb.size(); i++)
        img.rgb[i] = uint8_t(std::clamp(std::lround(100 + 50 * std::sin(double(i % (w * 3)) / 17.0) + n(rng)), 0L, 255L));
    return img;
}

} // namespace

// Each case: the command line, its exit status, the start of its one error line (or "" for
// none), text its output holds, and a path that must not exist afterwards.
TEST(ToolUsability, CommandLinesAndWhatTheyGive) {
    TempDir dir;
    put(dir / "n.nv21", nv21(7, 1));
    put(dir / "flat.nv21", nv21(0, 2));
    put(dir / "t.txt", "luma.band 3 2 1 1\nluma.diagonal 2 1 1 1\n");
    put(dir / "bom.txt", "\xEF\xBB\xBFluma.band 3 2 1 1\nluma.diagonal 2 1 1 1\n");
    fs::create_directory(dir / "one");
    put(dir / "one/a.nv21", nv21(7, 3));
    const std::string s = "96x64";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string error;
        std::string out;
        std::string absent;
    };
    std::vector<Case> cases = {
        {{"-i", dir / "n.nv21", "-s", s, "-o", dir / "x.nv21", "--overlap", "600"}, 2,
         "--overlap 600 is larger than the segment height 512", "", dir / "x.nv21"},
        {{"-i", dir / "n.nv21", "-s", s, "-o", dir / "x.nv21", "--of", "i420"}, 2,
         dir / "x.nv21: the name says nv21 but --of is i420", "", dir / "x.nv21"},
        {{"-i", dir / "n.nv21", "-s", s, "-o", dir / "x.yuv", "--of", "i420"}, 0, "", "", ""}, // .yuv names no layout
        {{"-i", dir / "n.nv21", "-s", s, "--md5", "--compare", dir / "c.jpg"}, 2,
         "--compare " + dir / "c.jpg" + ": the side-by-side picture is a PNG", "", dir / "c.jpg"},
        {{"-i", dir / "one", "-s", s, "-o", dir / "result.png"}, 2, dir / "result.png: several inputs need a folder",
         "", dir / "result.png"},
        {{"-i", dir / "one", "-s", s, "-o", dir / "outs"}, 0, "", "wdn: 1 file: 1 denoised, 0 failed", ""},
        {{"-i", dir / "flat.nv21", "-s", s, "--bench", "3"}, 0, "",
         "frame 0: nothing timed: every plane is left as it is, so the library was not called", ""},
        {{"-i", dir / "n.nv21", "-s", s, "--md5", "--tuning", dir / "bom.txt"}, 0, "", "", ""},
        {{"--input-size", "-i", dir / "n.nv21"}, 2, "unknown option --input-size", "", ""},
        {{"-i", dir / "n.nv21", "--of=nv12", "--overlap=16", "-s", s, "-o", dir / "eq.nv12"}, 0, "", "", ""},
        {{"-s", s, "-o", dir / "dash.nv21", "--", dir / "n.nv21"}, 0, "", "", ""},
        {{"--version"}, 0, "", std::string("wdn ") + WDN_VERSION + "\n", ""},
    };
#if defined(WDN_TOOL_HAVE_PNG)
    std::string e;
    ASSERT_TRUE(write_png(dir / "p.png", picture(96, 64, 6), e)) << e;
    cases.push_back({{"-i", dir / "p.png", "-o", dir / "o.png", "--compare", dir / "cmp.png", "--crop", "20x10+90+60"}, 2,
                     "--crop 20x10+90+60 reaches outside the 96x64 picture", "", dir / "o.png"});
    cases.push_back({{"-i", dir / "p.png", "-o", dir / "crop1.png", "--compare", dir / "cmp1.png", "--crop", "1x60+95+0"},
                     0, "", "", ""});
#if defined(WDN_TOOL_HAVE_JPEG)
    cases.push_back({{"-i", dir / "p.png", "-o", dir / "o.png", "--of", "jpeg"}, 2,
                     dir / "o.png: the name says png but --of is jpeg", "", dir / "o.png"});
    ASSERT_TRUE(write_jpeg(dir / "j.jfif", picture(96, 64, 6), 90, e)) << e;
    cases.push_back({{"-i", dir / "j.jfif", "-o", dir / "j.jpe"}, 0, "", "", ""});
#endif
#endif
    for (const Case& c : cases) {
        Result r = wdn(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
        if (c.error.empty()) {
            EXPECT_EQ(r.err, "") << shown;
        } else {
            EXPECT_EQ(r.err.rfind("wdn: " + c.error, 0), 0u) << shown << "\ngot: " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_NE(r.out.find(c.out), std::string::npos) << shown << "\ngot: " << r.out;
        if (!c.absent.empty()) {
            EXPECT_FALSE(fs::exists(c.absent)) << shown;
        }
    }
    // The byte order mark changes nothing, and the tuning file is what the run used.
    Result plain = wdn({"-q", "-i", dir / "n.nv21", "-s", s, "--md5", "--tuning", dir / "t.txt"});
    Result bom = wdn({"-q", "-i", dir / "n.nv21", "-s", s, "--md5", "--tuning", dir / "bom.txt"});
    Result automatic = wdn({"-q", "-i", dir / "n.nv21", "-s", s, "--md5"});
    ASSERT_EQ(plain.out.find(' '), 32u) << plain.out; // the digest leads the line
    EXPECT_EQ(plain.out.substr(0, 32), bom.out.substr(0, 32));
    EXPECT_NE(plain.out.substr(0, 32), automatic.out.substr(0, 32));
    // --name=value and -- reach the same frame as the plain spellings.
    Result spaced = wdn({"-i", dir / "n.nv21", "--of", "nv12", "--overlap", "16", "-s", s, "-o", dir / "sp.nv12"});
    ASSERT_EQ(spaced.code, 0) << spaced.err;
    EXPECT_EQ(text_of(dir / "sp.nv12"), text_of(dir / "eq.nv12"));
    Result direct = wdn({"-s", s, "-o", dir / "direct.nv21", "-i", dir / "n.nv21"});
    ASSERT_EQ(direct.code, 0) << direct.err;
    EXPECT_EQ(text_of(dir / "direct.nv21"), text_of(dir / "dash.nv21"));
#if defined(WDN_TOOL_HAVE_PNG)
    // A one-column crop is zoomed no taller than the picture.
    RgbImage cmp;
    ASSERT_TRUE(read_png(dir / "cmp1.png", cmp, e)) << e;
    EXPECT_EQ(cmp.width, 2u * 96 + 8);
    EXPECT_EQ(cmp.height, 64u + 8 + 60);
#endif
}

// A terminal sees the batch's progress bar and then a clean line: the bar is erased when done.
TEST(ToolUsability, ProgressBarIsErasedOnATerminal) {
    TempDir dir;
    fs::create_directory(dir / "in");
    put(dir / "in/a.nv21", nv21(7, 4));
    put(dir / "in/b.nv21", nv21(7, 5));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    FILE* err = fdopen(slave, "w");
    ASSERT_NE(err, nullptr);
    std::vector<std::string> args = {"-i", dir / "in", "-s", "96x64", "-o", dir / "out", "-q"};
    std::vector<char*> argv{const_cast<char*>("wdn")};
    for (std::string& a : args) argv.push_back(a.data());
    char* outBuf = nullptr;
    size_t outLen = 0;
    FILE* out = open_memstream(&outBuf, &outLen);
    int code = run_wdn(int(argv.size()), argv.data(), out, err);
    std::fclose(out);
    std::free(outBuf);
    std::fclose(err);
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, size_t(n));
    close(master);
    EXPECT_EQ(code, 0);
    // -q hides the bar; without it the bar is drawn, ends erased, and nothing of it is left.
    EXPECT_EQ(shown, "");

    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    err = fdopen(slave, "w");
    args.back() = "-y";
    argv = {const_cast<char*>("wdn")};
    for (std::string& a : args) argv.push_back(a.data());
    out = open_memstream(&outBuf, &outLen);
    code = run_wdn(int(argv.size()), argv.data(), out, err);
    std::fclose(out);
    std::string summary = outBuf ? outBuf : "";
    std::free(outBuf);
    std::fclose(err);
    fcntl(master, F_SETFL, O_NONBLOCK);
    shown.clear();
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) shown.append(buf, size_t(n));
    close(master);
    EXPECT_EQ(code, 0);
    EXPECT_NE(shown.find("] 1/2 "), std::string::npos) << shown;
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "the bar leaves no line behind";
    EXPECT_NE(summary.find("wdn: 2 files: 2 denoised"), std::string::npos) << summary;
}

#if defined(WDN_TOOL_BINARY)
// The command's results and errors reach a log that takes both in the order they happened, also
// when stdout is a file (line-buffered, not block-buffered).
TEST(ToolUsability, ResultsAndErrorsInterleaveInALog) {
    TempDir dir;
    put(dir / "a.nv21", nv21(7, 6));
    put(dir / "b.nv21", "short");
    put(dir / "c.nv21", nv21(7, 7));
    const std::string log = dir / "log.txt";
    std::string command = std::string(WDN_TOOL_BINARY) + " -s 96x64 --md5 '" + dir / "a.nv21" + "' '" + dir / "b.nv21" +
                          "' '" + dir / "c.nv21" + "' > '" + log + "' 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::string text = text_of(log);
    size_t a = text.find("a.nv21: 96x64"), b = text.find("wdn: " + dir / "b.nv21"), c = text.find("c.nv21: 96x64");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(c, std::string::npos) << text;
    EXPECT_LT(a, b) << text;
    EXPECT_LT(b, c) << text;
}
#endif
