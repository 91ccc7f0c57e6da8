// --emit-thresholds: what it writes for a frame reads back to the same bytes, through --tuning and
// through the library's entry point with the emitted words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "wdn.h"
#include "tests/support/test_env.h"
#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/denoise_call.h"
#include "tools/frame.h"

using namespace wdn_tool;
namespace fs = std::filesystem;

namespace {

using Result = wdn_test::WdnResult;
Result wdn(std::vector<std::string> args) { return wdn_test::run_wdn_in_process(std::move(args)); }

using wdn_test::put;
using wdn_test::TempDir;
using wdn_test::text_of;

// A noisy frame in a raw layout: shading, an edge and stripes in luma, gradients in chroma.
std::string noisy_raw(uint32_t w, uint32_t h, const char* layout, double sigma, uint64_t salt) {
    const Layout* l = find_layout(layout);
    Frame f = make_frame(w, h, l->subsampling, 1);
    auto rng = wdn_test::rng(salt);
    std::normal_distribution<double> n(0.0, sigma);
    auto at = [&](double v) { return uint8_t(std::clamp(std::lround(v + n(rng)), 0L, 255L)); };
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            f.y[size_t(y) * w + x] = at(90 + 50 * std::sin(x / 9.0) + (x > w / 2 ? 40 : 0) + ((x / 3) % 2 ? 20 : 0));
    for (size_t i = 0; i < f.chroma.size(); i++) {
        f.chroma[i] = at(128 + 30 * std::sin(double(i % f.cw()) / 7.0));
        f.cb[i] = at(110 + 20 * std::cos(double(i / f.cw()) / 5.0));
    }
    std::vector<uint8_t> out;
    pack_raw(f, *l, out);
    return std::string(out.begin(), out.end());
}

// The 25 words after `"key": [` in the JSON text.
std::vector<uint32_t> json_words(const std::string& json, const std::string& key) {
    std::vector<uint32_t> words;
    size_t at = json.find("\"" + key + "\": [");
    if (at == std::string::npos) return words;
    const char* p = json.c_str() + json.find('[', at) + 1;
    while (*p && *p != ']') {
        char* end = nullptr;
        words.push_back(uint32_t(std::strtoul(p, &end, 10)));
        p = end;
        while (*p == ',' || *p == ' ') p++;
    }
    return words;
}

// Every number of the C initializer's two blocks, in order (the "u" suffixes dropped).
std::vector<uint32_t> c_words(const std::string& c) {
    std::vector<uint32_t> words;
    size_t body = c.find("= {");
    for (size_t i = body; i < c.size(); i++) {
        if (c.compare(i, 2, "/*") == 0) {
            i = c.find("*/", i);
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c[i]))) {
            char* end = nullptr;
            words.push_back(uint32_t(std::strtoul(c.c_str() + i, &end, 10)));
            i = size_t(end - c.c_str());
        }
    }
    return words;
}

DenoiseParams params_of(const std::vector<uint32_t>& w) {
    DenoiseParams p{};
    static_assert(sizeof(DenoiseParams) == 25 * sizeof(uint32_t), "25 words");
    if (w.size() == 25) std::memcpy(&p, w.data(), sizeof p);
    return p;
}

// The raw frame denoised by one library call with the emitted words, as a camera would make it;
// a chroma component the emission says is not denoised is put back, as the tool does.
std::string through_entry_point(const std::string& raw, uint32_t w, uint32_t h, const char* layout,
                                const std::string& json, uint32_t overlap, uint32_t lumaComplexity,
                                uint32_t chromaComplexity) {
    const Layout* l = find_layout(layout);
    Frame f = unpack_raw(reinterpret_cast<const uint8_t*>(raw.data()), w, h, *l);
    const std::vector<uint8_t> cr = f.cr_plane(), cb = f.cb_plane();
    DenoiseParams luma = params_of(json_words(json, "lumaParams")), chroma = params_of(json_words(json, "chromaParams"));
    DenoiseRequest req{};
    req.width = w;
    req.height = h;
    req.subsampling = l->subsampling;
    req.overlapRows = overlap;
    req.lumaParams = &luma;
    req.chromaParams = &chroma;
    req.lumaPlane = f.y.data();
    req.chromaPlane = f.chroma.data();
    req.cbPlane = f.planeFormat == 1 ? f.cb.data() : nullptr;
    req.planeFormat = f.planeFormat;
    req.segmentHeight = 512;
    req.processFlags = uint32_t(std::atoi(json.c_str() + json.find("\"processFlags\": ") + 16));
    req.lumaComplexity = lumaComplexity;
    req.chromaComplexity = chromaComplexity;
    if (camera_denoising_manager(&req) != 1) return "refused";
    bool keepCb = json.find("\"cb\": false") != std::string::npos, keepCr = json.find("\"cr\": false") != std::string::npos;
    if (keepCb || keepCr) f.set_chroma(keepCr ? cr : f.cr_plane(), keepCb ? cb : f.cb_plane());
    std::vector<uint8_t> out;
    pack_raw(f, *l, out);
    return std::string(out.begin(), out.end());
}

} // namespace

// Automatic, scaled, given-level and tuning-file thresholds, both plane formats, planes left as
// they are, noise at the threshold limit and shifted passes: the emitted tuning file through
// --tuning, and (for one pass) the emitted words through camera_denoising_manager, give the bytes
// of the run that emitted them.
TEST(ToolEmitThresholds, WhatIsEmittedReadsBackToTheSameBytes) {
    TempDir dir;
    put(dir / "luma_band.txt", "luma.band 9 6 4 2\n");
    struct Case {
        const char* layout;
        double sigma;
        std::vector<std::string> args;   // of the emitting run
        std::vector<std::string> replay; // what the --tuning run needs besides the file
        uint32_t lumaComplexity, chromaComplexity;
        bool viaEntryPoint;
    } cases[] = {
        {"nv21", 7, {}, {}, 1, 1, true},
        {"i420", 7, {}, {}, 1, 1, true},
        {"nv16", 7, {"--strength", "strong"}, {}, 1, 1, true},
        {"nv21", 7, {"--strength=0.4", "--noise-level", "0,5"}, {}, 1, 1, true}, // luma kept
        {"nv21", 7, {"--luma"}, {}, 1, 1, true},                                    // chroma kept
        {"nv21", 7, {"--tuning", dir / "luma_band.txt"}, {}, 1, 1, true},
        {"yuv440p", 90, {}, {}, 1, 1, true}, // thresholds at the library's limit
        {"nv21", 7, {"--complexity", "half"}, {"--complexity", "half"}, 0, 0, true},
        {"nv21", 7, {"--chroma-complexity", "half", "--overlap", "16"}, {"--chroma-complexity", "half", "--overlap", "16"},
         1, 0, false},
        {"nv21", 9, {"--passes", "2"}, {"--passes", "2"}, 1, 1, false},
        {"i420", 9, {"--quality", "best"}, {"--passes", "4"}, 1, 1, false},
    };
    const uint32_t w = 96, h = 64;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " case " + std::to_string(n));
        const std::string in = dir / ("in" + std::to_string(n) + "." + c.layout), base = dir / ("t" + std::to_string(n)),
                          out = dir / ("out" + std::to_string(n));
        const std::string raw = noisy_raw(w, h, c.layout, c.sigma, 40 + n++);
        put(in, raw);
        std::vector<std::string> emit = {"-i", in, "-s", "96x64", "-o", out + ".a." + c.layout, "--emit-thresholds", base};
        emit.insert(emit.end(), c.args.begin(), c.args.end());
        Result r = wdn(emit);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string denoised = text_of(out + ".a." + c.layout);
        ASSERT_EQ(denoised.size(), raw.size());
        EXPECT_NE(denoised, raw);

        std::vector<std::string> back = {"-i", in, "-s", "96x64", "-o", out + ".b." + c.layout, "--tuning", base + ".txt"};
        back.insert(back.end(), c.replay.begin(), c.replay.end());
        r = wdn(back);
        ASSERT_EQ(r.code, 0) << r.err << text_of(base + ".txt");
        EXPECT_EQ(text_of(out + ".b." + c.layout), denoised) << text_of(base + ".txt");

        const std::string json = text_of(base + ".json");
        std::vector<uint32_t> words = json_words(json, "lumaParams"), chroma = json_words(json, "chromaParams");
        ASSERT_EQ(words.size(), 25u) << json;
        ASSERT_EQ(chroma.size(), 25u) << json;
        words.insert(words.end(), chroma.begin(), chroma.end());
        EXPECT_EQ(c_words(text_of(base + ".h")), words) << text_of(base + ".h");
        // Each value of the tuning file stands for its word exactly.
        std::istringstream lines(text_of(base + ".txt"));
        for (std::string key; lines >> key;) {
            if (key[0] == '#' || key.find(".keep") != std::string::npos) {
                std::getline(lines, key);
                continue;
            }
            size_t first = (key.rfind("luma", 0) == 0 ? 1 : key.rfind("cb", 0) == 0 ? 34 : 42) +
                           (key.find(".diagonal") != std::string::npos ? 4 : 0);
            for (int k = 0; k < 4; k++) {
                double v = 0;
                lines >> v;
                EXPECT_EQ(threshold_q20(v), words[first + k]) << key << " " << v;
            }
        }
        if (c.viaEntryPoint) {
            EXPECT_EQ(through_entry_point(raw, w, h, c.layout, json, 32, c.lumaComplexity, c.chromaComplexity), denoised)
                << json;
        }
    }
    // The limit case really reached the limit, and a kept plane is written as such.
    EXPECT_NE(text_of(dir / "t6.json").find(std::to_string(WDN_MAX_THRESHOLD_Q20)), std::string::npos);
    EXPECT_NE(text_of(dir / "t3.txt").find("\nluma.keep"), std::string::npos) << text_of(dir / "t3.txt");
    EXPECT_NE(text_of(dir / "t3.json").find("\"processFlags\": 1"), std::string::npos);
    EXPECT_NE(text_of(dir / "t4.txt").find("\ncb.keep\ncr.keep\n"), std::string::npos) << text_of(dir / "t4.txt");
    EXPECT_NE(text_of(dir / "t5.txt").find("luma.band 9 6 4 2\n"), std::string::npos) << text_of(dir / "t5.txt");
    EXPECT_NE(text_of(dir / "t5.txt").find("tuning file " + dir / "luma_band.txt" + ", other sets automatic"),
              std::string::npos);
}

// Frames of one file each get their own files; several inputs, existing files without -y and an
// empty base are refused.
TEST(ToolEmitThresholds, FramesInputsAndExistingFiles) {
    TempDir dir;
    const std::string two = noisy_raw(96, 64, "nv21", 6, 1) + noisy_raw(96, 64, "nv21", 12, 2);
    put(dir / "two.nv21", two);
    Result r = wdn({"-i", dir / "two.nv21", "-s", "96x64", "--emit-thresholds", dir / "t"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"t-0.txt", "t-0.h", "t-0.json", "t-1.txt", "t-1.h", "t-1.json"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_NE(text_of(dir / "t-0.txt"), text_of(dir / "t-1.txt"));
    EXPECT_NE(text_of(dir / "t-1.json").find("\"frame\": 1"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"-i", dir / "two.nv21", "-s", "96x64", "--emit-thresholds", dir / "t"}, 1, dir / "t-0.txt exists (use -y"},
        {{"-i", dir / "two.nv21", "-i", dir / "two.nv21", "-s", "96x64", "--emit-thresholds", dir / "u"}, 2,
         "--emit-thresholds takes a single input"},
        {{"-i", dir / "two.nv21", "-s", "96x64", "--emit-thresholds="}, 2, "invalid value '' for --emit-thresholds"},
        {{"-i", dir / "two.nv21", "-s", "96x64", "--emit-thresholds", dir / "missing/t"}, 1,
         dir / "missing/t-0.txt: cannot create a temporary file beside it"},
    };
    for (const Case& c : cases) {
        Result bad = wdn(c.args);
        EXPECT_EQ(bad.code, c.code) << bad.err;
        EXPECT_EQ(bad.err.rfind("wdn: " + c.message, 0), 0u) << bad.err;
    }
    EXPECT_TRUE(wdn({"-y", "-i", dir / "two.nv21", "-s", "96x64", "--emit-thresholds", dir / "t"}).code == 0);
}
