// The wdn command end to end, run in-process: layouts, pictures, options, bad input, batch.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/tool/claimed_pictures.h"
#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/cli.h"
#include "tools/color.h"
#include "tools/files.h"
#include "tools/frame.h"
#include "tools/image_files.h"
#include "tools/md5.h"

using namespace wdn_tool;

namespace {

using Result = wdn_test::WdnResult;
// Runs the wdn command inside the test process and checks its exit code, its two output streams
// and the files it leaves. The usual path is a synthetic frame from scene, serialised by raw,
// stored in a TempDir, passed through this call and read back with bytes_of. Expected results come
// from a second run, from size arithmetic or from the bundled sample, so no image digests are kept
// here. Tests that reuse an output name pass -y, because the command refuses to overwrite an
// existing file.
Result wdn(std::vector<std::string> args) { return wdn_test::run_wdn_in_process(std::move(args)); }

using wdn_test::bytes_of;
using wdn_test::put;
using wdn_test::TempDir;

// A picture-like frame: smooth shading, an edge, fine stripes; optionally with Gaussian noise.
Frame scene(uint32_t w, uint32_t h, uint32_t sub, uint32_t planeFormat, double sigma, uint64_t salt) {
    // The noiseless luma stays within 40 to 205 (90 +/- 50, plus 40 in the right half and 25 on
    // stripes in the lower half), so only added noise can reach the clamp.
    Frame f = make_frame(w, h, sub, planeFormat);
    auto rng = wdn_test::rng(salt);
    // A normal distribution needs a positive deviation, so sigma 0 gets a placeholder of 1.0 here
    // and noisy then never draws from it.
    std::normal_distribution<double> n(0.0, sigma > 0 ? sigma : 1.0);
    // Clamping must come before the cast: 260 would otherwise wrap to 4 and turn a bright pixel
    // dark. The bounds are long because std::clamp needs one type and lround returns long.
    auto noisy = [&](double v) { return uint8_t(std::clamp(std::lround(v + (sigma > 0 ? n(rng) : 0)), 0L, 255L)); };
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            f.y[size_t(y) * w + x] = noisy(90 + 50 * std::sin(x / 9.0) * std::cos(y / 13.0) + (x > w / 2 ? 40 : 0) +
                                           (y > h / 2 && (x / 3) % 2 ? 25 : 0));
    // Chroma is built as separate planes at the frame's subsampled size, whatever arrangement the
    // frame stores. Random draws run through luma first and then alternate Cr and Cb, so
    // reordering them changes the picture that a given seed produces.
    std::vector<uint8_t> cr(size_t(f.cw()) * f.ch()), cb(cr.size());
    for (uint32_t y = 0; y < f.ch(); y++)
        for (uint32_t x = 0; x < f.cw(); x++) {
            cr[size_t(y) * f.cw() + x] = noisy(128 + 30 * std::sin(x / 7.0 + y / 11.0));
            // Cb steps from 105 to 145 at the middle column, giving the chroma an edge as well as
            // the smooth Cr shading.
            cb[size_t(y) * f.cw() + x] = noisy(120 + (x * 2 > f.cw() ? 25 : -15));
        }
    // Cr goes first. Both arguments have the same type, so exchanging them would compile and
    // silently swap the colours.
    f.set_chroma(cr, cb);
    return f;
}

std::vector<uint8_t> raw(const Frame& f, const char* layout) {
    std::vector<uint8_t> out;
    // The lookup result is dereferenced at once, so the layout must be a name that find_layout
    // knows.
    pack_raw(f, *find_layout(layout), out);
    return out;
}

// Counts newline characters, so an unterminated last line adds nothing: a count of 1 means one
// message that ends properly.
int count_lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

// The PSNR pairs (before, after) of Y, Cb and Cr from the line that --add-noise prints.
[[maybe_unused]] std::vector<std::pair<double, double>> psnr_pairs(const std::string& out) {
    std::vector<std::pair<double, double>> v;
    // If the heading is absent, at becomes npos, the first label search fails too and the caller
    // gets an empty list. Callers therefore check for three pairs before indexing.
    size_t at = out.find("PSNR noisy -> denoised:");
    for (const char* plane : {" Y ", " Cb ", " Cr "}) {
        size_t p = out.find(plane, at);
        if (p == std::string::npos) return {};
        double a = 0, b = 0;
        std::sscanf(out.c_str() + p + std::string(plane).size(), "%lf -> %lf", &a, &b);
        v.push_back({a, b});
        // The next label is searched for from this one onward, which ties the pairs to the order
        // Y, Cb, Cr and ignores similar text earlier in the output.
        at = p;
    }
    return v;
}

// The tests below rely on this picture being 600x400.
const std::string kSample = std::string(WDN_SOURCE_DIR) + "/samples/coffee.png";

} // namespace

// Every layout goes in and comes out in its own layout, and the denoised frame is the same whether
// the library got it directly (nv21, i420), swapped (nv12) or rearranged: one reference per
// subsampling, compared frame by frame.
TEST(ToolCli, EveryLayoutGivesTheSameDenoisedFrame) {
    TempDir dir;
    // These sizes must agree with the 160x96 passed to -s. With a segment height of 32 the 96 rows
    // form three segments, so the comparison also covers the joins between them.
    const uint32_t w = 160, h = 96;
    for (uint32_t sub : {0u, 1u, 2u}) {
        Frame noisy = scene(w, h, sub, 1, 8.0, 20 + sub);
        std::vector<uint8_t> reference;
        for (const Layout& l : layouts()) {
            if (l.subsampling != sub) continue;
            SCOPED_TRACE(l.name);
            std::string in = dir / (std::string("in.") + l.name), out = dir / (std::string("out.") + l.name);
            put(in, raw(noisy, l.name));
            // No -f is given: the layout comes from the file extension, which is why both files
            // are named after the layout.
            Result r = wdn({"-i", in, "-o", out, "-s", "160x96", "--segment-height", "32", "--overlap", "16"});
            ASSERT_EQ(r.code, 0) << r.err;
            std::vector<uint8_t> result = bytes_of(out);
            // unpack_raw receives only a pointer and the dimensions, so the length has to be
            // proven before it reads.
            ASSERT_EQ(result.size(), raw_frame_bytes(w, h, sub));
            Frame back = unpack_raw(result.data(), w, h, l);
            // Repacking each result in one common layout removes differences in plane order and
            // interleaving, so that plain byte equality compares the pictures themselves.
            std::vector<uint8_t> canonical = raw(back, "i420");
            if (reference.empty()) {
                reference = canonical;
                // Without this check a command that merely copied its input would satisfy all the
                // comparisons between layouts.
                EXPECT_NE(result, raw(noisy, l.name)) << "the frame was denoised";
            } else {
                EXPECT_EQ(canonical, reference) << l.name << " differs from the first layout of its subsampling";
            }
        }
    }
}

// Several frames in one raw file are denoised each in turn, exactly as alone.
TEST(ToolCli, MultiFrameRawIsDenoisedFrameByFrame) {
    TempDir dir;
    std::vector<uint8_t> all, expected;
    for (int i = 0; i < 3; i++) {
        // The noise rises with the frame, sigma 5, 9 and 13, so a strength carried over from one
        // frame to the next would show up as a difference from the frames denoised alone.
        std::vector<uint8_t> one = raw(scene(64, 48, 0, 0, 5.0 + 4 * i, 40 + i), "nv21");
        put(dir / "one.nv21", one);
        // From the second round on one_out.nv21 already exists, hence -y.
        Result r = wdn({"-y", "-i", dir / "one.nv21", "-o", dir / "one_out.nv21", "-s", "64x48"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> d = bytes_of(dir / "one_out.nv21");
        all.insert(all.end(), one.begin(), one.end());
        expected.insert(expected.end(), d.begin(), d.end());
    }
    put(dir / "three.yuv", all);
    // The extension .yuv does not say which layout is inside, so -f has to. The frame count
    // follows from the length: 13824 bytes are three frames of 4608.
    Result r = wdn({"-f", "nv21", "-s", "64x48", "-i", dir / "three.yuv", "-o", dir / "three_out.yuv", "--md5"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytes_of(dir / "three_out.yuv"), expected);
    Md5 m;
    m.update(expected.data(), expected.size());
    // The digest covers the whole output file, all three frames, and is printed as the hex digits,
    // two spaces and the path.
    EXPECT_NE(r.out.find(m.hex() + "  " + dir / "three_out.yuv"), std::string::npos) << r.out;
}

#if defined(WDN_TOOL_HAVE_PNG) && defined(WDN_TOOL_HAVE_JPEG)
// Pictures in and out: PNG to JPEG, JPEG to PNG, PNG to raw; --md5 digests the pixel data.
TEST(ToolCli, PicturesConvertInAndOut) {
    TempDir dir;
    Result r = wdn({"-i", kSample, "-o", dir / "a.png", "--md5"});
    ASSERT_EQ(r.code, 0) << r.err;
    RgbImage a;
    std::string e;
    ASSERT_TRUE(read_png(dir / "a.png", a, e)) << e;
    EXPECT_EQ(a.width, 600u);
    EXPECT_EQ(a.height, 400u);
    Md5 m;
    // For a picture the digest is taken over the decoded RGB samples, not the compressed file, so
    // it has to be recomputed from what read_png returns.
    m.update(a.rgb.data(), a.rgb.size());
    EXPECT_NE(r.out.find(m.hex() + "  " + dir / "a.png"), std::string::npos) << r.out;

    r = wdn({"-i", kSample, "-o", dir / "b.jpg"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = wdn({"-i", dir / "b.jpg", "-o", dir / "c.nv61"});
    ASSERT_EQ(r.code, 0) << r.err;
    // nv61 stores two bytes per pixel, so this is 480000 bytes. The file has no header, which is
    // why the next conversion must state its format and size again.
    EXPECT_EQ(bytes_of(dir / "c.nv61").size(), raw_frame_bytes(600, 400, 2));
    r = wdn({"-f", "nv61", "-s", "600x400", "-i", dir / "c.nv61", "-o", dir / "d.png"});
    ASSERT_EQ(r.code, 0) << r.err;
}
#endif

#if defined(WDN_TOOL_HAVE_PNG)
// The documented margin of the automatic strength on the bundled sample (which the calibration
// never saw), in dB of PSNR per plane: luma gains at least 0.4 at sigma 5, 2 at sigma 10 and 4 at
// sigma 20; chroma at least 4, 7 and 10 (measured: luma 1.13, 2.75, 5.19; Cb 5.31, 9.01, 12.79; Cr
// 4.44, 7.67, 11.14).
TEST(ToolCli, AutomaticStrengthReducesTheErrorOfTheNoisySample) {
    struct Case { double sigma, lumaGain, chromaGain; } cases[] = {{5, 0.4, 4.0}, {10, 2.0, 7.0}, {20, 4.0, 10.0}};
    for (const Case& c : cases) {
        // No -o is needed, since --md5 already gives the run something to produce.
        Result r = wdn({"-i", kSample, "--add-noise", std::to_string(c.sigma), "--md5"});
        ASSERT_EQ(r.code, 0) << r.err;
        auto p = psnr_pairs(r.out);
        ASSERT_EQ(p.size(), 3u) << r.out;
        // Each pair is (before, after), so the difference is the gain in dB. A gain of 4 dB means
        // the mean squared error fell to about 40 percent of its former value.
        EXPECT_GE(p[0].second - p[0].first, c.lumaGain) << "Y at sigma " << c.sigma << ": " << r.out;
        EXPECT_GE(p[1].second - p[1].first, c.chromaGain) << "Cb at sigma " << c.sigma << ": " << r.out;
        EXPECT_GE(p[2].second - p[2].first, c.chromaGain) << "Cr at sigma " << c.sigma << ": " << r.out;
    }
}
#endif

// A frame without measurable noise comes back unchanged; --luma and --chroma leave the other
// planes exactly as they were.
TEST(ToolCli, CleanFramesAndPlaneChoicesLeaveTheRestUntouched) {
    TempDir dir;
    Frame clean = make_frame(64, 48, 0, 0);
    // The modulus equals the width, so every row is the same ramp from 40 to 103: there is detail,
    // but nothing that varies like noise.
    for (size_t i = 0; i < clean.y.size(); i++) clean.y[i] = uint8_t(40 + i % 64);
    for (size_t i = 0; i < clean.chroma.size(); i++) clean.chroma[i] = uint8_t(100 + i % 2 * 30);
    put(dir / "clean.nv21", raw(clean, "nv21"));
    Result r = wdn({"-i", dir / "clean.nv21", "-s", "64x48", "-o", dir / "clean_out.nv21", "-v"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytes_of(dir / "clean_out.nv21"), raw(clean, "nv21"));
    EXPECT_NE(r.out.find("no measurable noise, left as it is"), std::string::npos) << r.out;

    Frame noisy = scene(64, 48, 0, 0, 9.0, 60);
    put(dir / "n.nv21", raw(noisy, "nv21"));
    // The plane choices, and a given noise level in place of the estimate, per plane kind (0 is
    // below every floor).
    struct Case { std::vector<std::string> options; bool lumaKept, chromaKept; const char* shown; } cases[] = {
        {{"--luma"}, false, true, "Cb: sigma "},
        {{"--chroma"}, true, false, "Y: sigma "},
        {{"--noise-level", "0"}, true, true, "Y: sigma 0.000 (given), below the rule's floor, left as it is"},
        {{"--noise-level", "9,0"}, false, true, "Y: sigma 9.000 (given), "},
        {{"--noise-level", "0,9"}, true, false, "Cr: sigma 9.000 (given), "}};
    // A single level applies to both plane kinds, while 9,0 means 9 for luma and 0 for chroma;
    // that row therefore expects changed luma and untouched chroma.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
        std::vector<std::string> args = {"-y", "-v", "-i", dir / "n.nv21", "-s", "64x48", "-o", dir / "n_out.nv21"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        r = wdn(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        std::vector<uint8_t> out = bytes_of(dir / "n_out.nv21");
        Frame f = unpack_raw(out.data(), 64, 48, *find_layout("nv21"));
        // The comparison works both ways: a plane marked as kept must be identical, and one not
        // marked must really have changed.
        EXPECT_EQ(f.y == noisy.y, c.lumaKept);
        EXPECT_EQ(f.chroma == noisy.chroma, c.chromaKept);
    }
}

// --bench reports the spread and a plain copy; --cpu c and neon, and --dsp, give the same bytes; --compare
// writes input | output with the zoomed crop below.
TEST(ToolCli, MeasurementOptions) {
    TempDir dir;
    put(dir / "n.nv21", raw(scene(96, 64, 0, 0, 7.0, 70), "nv21"));
    Result r = wdn({"-i", dir / "n.nv21", "-s", "96x64", "--bench", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("3 runs, median "), std::string::npos) << r.out;
    // The byte count is that of one nv21 frame: 96 x 64 luma bytes plus half as many for chroma,
    // 6144 + 3072 = 9216.
    EXPECT_NE(r.out.find(" ms; plain copy of its 9216 bytes "), std::string::npos) << r.out;

    Result c = wdn({"-i", dir / "n.nv21", "-s", "96x64", "--md5", "--cpu", "c"});
    Result v = wdn({"-i", dir / "n.nv21", "-s", "96x64", "--md5", "--cpu", "neon"});
    ASSERT_EQ(c.code, 0) << c.err;
    // The first 32 characters are the MD5 in hex; cutting there leaves out the rest of the line. A
    // build without vector kernels may fail the neon run, but only with that message.
    if (v.code == 0) EXPECT_EQ(c.out.substr(0, 32), v.out.substr(0, 32));
    else EXPECT_NE(v.err.find("no vector kernels"), std::string::npos) << v.err;

    // --dsp sends worker 0's items through the emulated DSP: the same bytes, and the DSP segment's
    // timing line in the library's log.
    Result d = wdn({"-i", dir / "n.nv21", "-s", "96x64", "--md5", "--dsp"});
    Result dv = wdn({"-i", dir / "n.nv21", "-s", "96x64", "--md5", "--dsp", "-v"});
    // The control run: verbose like dv but without --dsp, so the timing line checked below can be
    // put down to the option and not to -v.
    Result cv = wdn({"-i", dir / "n.nv21", "-s", "96x64", "--md5", "-v"});
    if (d.code == 0) {
        EXPECT_EQ(d.out.substr(0, 32), c.out.substr(0, 32));
        ASSERT_EQ(dv.code, 0) << dv.err;
        // Both streams are joined because the test does not care which one carries the library's
        // log.
        EXPECT_NE((dv.out + dv.err).find("DSP Proc:"), std::string::npos) << dv.out << dv.err;
        EXPECT_EQ((cv.out + cv.err).find("DSP Proc:"), std::string::npos) << "the DSP ran without --dsp";
    } else {
        EXPECT_NE(d.err.find("this build has no emulated DSP"), std::string::npos) << d.err;
    }

#if defined(WDN_TOOL_HAVE_PNG)
    r = wdn({"-i", dir / "n.nv21", "-s", "96x64", "-o", dir / "o.nv21", "--compare", dir / "cmp.png", "--crop",
             "20x10+40+30"});
    ASSERT_EQ(r.code, 0) << r.err;
    RgbImage cmp;
    std::string e;
    ASSERT_TRUE(read_png(dir / "cmp.png", cmp, e)) << e;
    // Two 96-pixel panels with an 8-pixel gap make 200. The crop is enlarged by the whole factor
    // 96 / 20 = 4, so its 10 rows add 40 below another gap: 64 + 8 + 40 = 112.
    EXPECT_EQ(cmp.width, 2u * 96 + 8);
    EXPECT_EQ(cmp.height, 64u + 8 + 10 * (96 / 20));
#endif
}

// Every bad input: one line, the right exit code, nothing written, nothing overwritten.
TEST(ToolCli, BadInputGivesOneClearLineAndNoOutput) {
    TempDir dir;
    put(dir / "ok.nv21", raw(scene(64, 48, 0, 0, 5.0, 80), "nv21"));
    put(dir / "short.nv21", std::vector<uint8_t>(4000, 7));
    put(dir / "empty.nv21", {});
    put(dir / "junk.png", {1, 2, 3});
    // Recognisable content for a file that must survive: a refused run has to leave these four
    // bytes as they are.
    put(dir / "mine.nv21", {'k', 'e', 'e', 'p'});
    put(dir / "tuning.txt", {'l', 'u', 'm', 'a', '.', 'b', 'a', 'n', 'd', ' ', '1', '\n'});
    struct Case { std::vector<std::string> args; int code; std::string message; };
    // Each message is the start of the expected line after "wdn: ". ok.yuv and ok.bmp are never
    // created, so their rows also show that the format is judged before the file is opened. At
    // 63x48 chroma rounds up to 32x24 pairs: 3024 + 1536 = 4560 bytes.
    std::vector<Case> cases = {
        {{"-i", dir / "missing.nv21", "-s", "64x48", "-o", dir / "x.nv21"}, 1, dir / "missing.nv21: cannot open"},
        {{"-i", dir / "new\nline.nv21", "-s", "64x48", "-o", dir / "x.nv21"}, 1, dir / "new\\nline.nv21: cannot open"},
        {{"-i", dir / "short.nv21", "-s", "64x48", "-o", dir / "x.nv21"}, 1,
         dir / "short.nv21: 4000 bytes is not a whole number of 64x48 nv21 frames (4608 bytes each)"},
        {{"-i", dir / "empty.nv21", "-s", "64x48", "-o", dir / "x.nv21"}, 1, dir / "empty.nv21: empty file"},
        {{"-i", dir / "ok.nv21", "-o", dir / "x.nv21"}, 1, dir / "ok.nv21: raw input needs its frame size: -s WxH"},
        {{"-i", dir / "ok.nv21", "-s", "63x48", "-o", dir / "x.nv21"}, 1,
         dir / "ok.nv21: 4608 bytes is not a whole number of 63x48 nv21 frames (4560 bytes each)"},
        {{"-i", dir / "ok.yuv", "-s", "64x48", "-o", dir / "x.nv21"}, 1, dir / "ok.yuv: raw input needs its layout"},
        {{"-i", dir / "ok.bmp", "-o", dir / "x.nv21"}, 1, dir / "ok.bmp: unknown format; give -f FORMAT"},
        {{"-f", "nv42", "-i", dir / "ok.nv21", "-o", dir / "x.nv21"}, 1, "unknown format 'nv42'"},
        {{"-i", dir / "ok.nv21", "-s", "64x48", "-o", dir / "x.tiff"}, 1, dir / "x.tiff: unknown output format"},
        {{"-i", dir / "ok.nv21", "-s", "64x48", "-o", dir / "mine.nv21"}, 1, dir / "mine.nv21 exists (use -y to overwrite)"},
        {{"-i", dir / "ok.nv21", "-s", "64x48", "-o", dir / "x.nv21", "--segment-height", "4", "--overlap", "4"}, 2,
         "--segment-height 4 gives 12 segments for 48 rows; the library takes at most 10"},
        {{"-i", dir / "ok.nv21", "-s", "64x48", "-o", dir / "x.nv21", "--tuning", dir / "tuning.txt"}, 2,
         dir / "tuning.txt: line 1: luma.band needs four thresholds"},
        {{"-i", dir / "ok.nv21", "-s", "64x48", "-o", dir / "x.nv21", "--overlap", "7"}, 2, "invalid value '7' for --overlap"},
        {{"-i", dir / "ok.nv21", "-s", "64x48", "-o", dir.path()}, 2, dir.path() + " is a folder"},
    };
#if defined(WDN_TOOL_HAVE_PNG)
    cases.push_back({{"-i", dir / "missing.png", "-o", dir / "x.png"}, 1, dir / "missing.png: cannot open"});
    cases.push_back({{"-i", dir / "junk.png", "-o", dir / "x.png"}, 1, dir / "junk.png: not a readable PNG file"});
    // Headers that claim more pixels than wdn reads are refused before the picture is allocated.
    put(dir / "huge.png", wdn_test::picture_claiming(dir / "huge_source.png", true, 1000000, 1000000));
    // 20000 x 16384 is 327680000 pixels, over the limit of 268435456 (16384 x 16384) by a modest
    // margin, whereas the previous file exceeds it vastly.
    put(dir / "wide.png", wdn_test::picture_claiming(dir / "wide_source.png", true, 20000, 16384));
    cases.push_back({{"-i", dir / "huge.png", "-o", dir / "x.png"}, 1,
                     dir / "huge.png: 1000000x1000000 is more than wdn reads (at most 268435456 pixels)"});
    cases.push_back({{"-i", dir / "wide.png", "-o", dir / "x.png"}, 1, dir / "wide.png: 20000x16384 is more than wdn reads"});
#else
    cases.push_back({{"-i", dir / "junk.png", "-o", dir / "x.nv21"}, 1, dir / "junk.png: this build of wdn cannot read png"});
    cases.push_back({{"-i", dir / "ok.nv21", "-s", "64x48", "--md5", "--compare", dir / "c.png"}, 2,
                     "--compare: this build of wdn has no PNG support"});
#endif
#if defined(WDN_TOOL_HAVE_JPEG)
    // A JPEG frame header holds each side in two bytes, so the claimed sides must stay below
    // 65536; 65000 squared still gives 4225000000 pixels.
    put(dir / "huge.jpg", wdn_test::picture_claiming(dir / "huge_source.jpg", false, 65000, 65000));
    cases.push_back({{"-i", dir / "huge.jpg", "-o", dir / "x.jpg"}, 1,
                     dir / "huge.jpg: 65000x65000 is more than wdn reads (at most 268435456 pixels)"});
#endif
    for (const auto& c : cases) {
        Result r = wdn(c.args);
        EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
        // rfind with position 0 can only match at the start, which makes this a prefix test: a
        // message in the table may stop before the end of the real line.
        EXPECT_EQ(r.err.rfind("wdn: " + c.message, 0), 0u) << "got: " << r.err;
        // The path containing a newline depends on this check: printed unescaped, it would split
        // the message in two.
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_FALSE(path_exists(dir / "x.nv21")) << c.message;
    }
    EXPECT_EQ(bytes_of(dir / "mine.nv21"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // With -y the same command replaces it.
    Result r = wdn({"-y", "-i", dir / "ok.nv21", "-s", "64x48", "-o", dir / "mine.nv21"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytes_of(dir / "mine.nv21").size(), 4608u);
}

#if defined(WDN_TOOL_HAVE_PNG) && defined(WDN_TOOL_HAVE_JPEG)
// Batch: a folder with one broken file; the others are written, the broken one leaves nothing,
// no temporary file survives, the summary counts both and the exit status is 1.
TEST(ToolCli, BatchReportsFailuresAndWritesAtomically) {
    // Separate folders keep the results out of the input folder, so the listing below holds
    // nothing but what the command wrote.
    TempDir in, out;
    std::string e;
    RgbImage img;
    ASSERT_TRUE(read_png(kSample, img, e)) << e;
    ASSERT_TRUE(write_png(in / "a.png", img, e)) << e;
    ASSERT_TRUE(write_jpeg(in / "b.jpg", img, 90, e)) << e;
    // The name and the first four bytes are those of a PNG, so the file is accepted as a picture
    // and fails only when it is read. notes.txt is passed over, which is why the summary says 3
    // files and not 4.
    put(in / "c.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    put(in / "notes.txt", {'x'});
    // This folder does not exist yet; the command has to create it.
    std::string outDir = out / "results";
    Result r = wdn({"-i", in.path(), "-o", outDir});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("wdn: 3 files: 2 denoised, 1 failed"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("c.png: not a readable PNG file"), std::string::npos) << r.err;
    DIR* d = opendir(outDir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    while (dirent* ent = readdir(d))
        if (std::string(ent->d_name) != "." && std::string(ent->d_name) != "..") names.push_back(ent->d_name);
    closedir(d);
    // readdir returns entries in no particular order, so they are sorted before the exact
    // comparison, which rejects a leftover temporary file as well as a c.png.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.jpg"}));

    // Run again: the outputs exist now, so without -y both are refused and kept.
    std::vector<uint8_t> before = bytes_of(outDir + "/a.png");
    r = wdn({"-i", in / "a.png", "-i", in / "b.jpg", "-o", outDir, "-q"});
    EXPECT_EQ(r.code, 1);
    // -q silences the normal output only; the refusal must still appear on the error stream.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("a.png exists (use -y to overwrite)"), std::string::npos) << r.err;
    EXPECT_EQ(bytes_of(outDir + "/a.png"), before);
    r = wdn({"-y", "-i", in / "a.png", "-i", in / "b.jpg", "-o", outDir, "--of", "nv21"});
    EXPECT_EQ(r.code, 0) << r.err;
    // --of replaces the extension along with the format, so a.png becomes a.nv21, with 600 x 400 x
    // 3 / 2 = 360000 bytes.
    EXPECT_EQ(bytes_of(outDir + "/a.nv21").size(), raw_frame_bytes(600, 400, 0));
}
#endif
