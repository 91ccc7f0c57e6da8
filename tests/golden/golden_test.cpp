// Today's output, pinned: fixed frames through camera_denoising_manager and the MD5 of what comes
// back, against digests kept below. The relative checks elsewhere (vector against scalar, one
// worker against another) cannot see a change that moves every path alike; these can.
//
// The frames are made here from integer arithmetic only (no std distributions, whose output
// differs between standard libraries), so the digests are the same on every host and target and
// with --cpu=c. After an intended change of the output, print the new table with
//     golden_tests --print-golden
// (add --gtest_filter=Golden.* to keep it short), check the change, and paste the table below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/standin/ion_device_standin.h"
#include "platform/standin/vorlink_standin.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/test_env.h"
#include "tools/md5.h"
#include "wdn.h"

namespace {

using wdn_test::Frame;

// splitmix64: a fixed sequence from a fixed seed, in plain 64-bit integer arithmetic.
struct SplitMix {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

// Roughly Gaussian noise of sigma / 10 sample values: the sum of four uniform bytes (mean 510,
// standard deviation 147.8) scaled in integers; division truncates towards zero.
int noise(SplitMix& g, int sigmaTenths) {
    const uint64_t r = g.next();
    const int sum = int(r & 255) + int((r >> 8) & 255) + int((r >> 16) & 255) + int((r >> 24) & 255);
    return (sum - 510) * sigmaTenths / 1478;
}

uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Blocks, a ramp, a diagonal edge and fine stripes, so that every band has something to keep.
void fill(Frame& f, uint64_t seed, int sigmaTenths) {
    SplitMix g{seed};
    for (uint32_t y = 0; y < f.height; y++)
        for (uint32_t x = 0; x < f.width; x++) {
            int v = ((x / 37 + y / 23) % 2 ? 170 : 80) + int(x / 20) - int(y / 30);
            if (x + 2 * y > f.width) v += 30;
            if (y % 64 < 8 && (x / 2) % 2) v -= 25;
            f.luma[size_t(y) * f.width + x] = clamp255(v + noise(g, sigmaTenths));
        }
    // Chroma: smooth gradients with an edge; format 0 holds (Cr, Cb) pairs.
    for (uint32_t y = 0; y < f.hc; y++)
        for (uint32_t x = 0; x < f.wc; x++) {
            const size_t k = size_t(y) * f.wc + x;
            const uint8_t cr = clamp255(128 + int(x % 50) - 25 + (y > f.hc / 2 ? 20 : 0) + noise(g, sigmaTenths));
            const uint8_t cb = clamp255(120 + int(y % 40) - 20 + (x * 3 > f.wc ? -15 : 10) + noise(g, sigmaTenths));
            if (f.format == 0) {
                f.chroma[2 * k] = cr;
                f.chroma[2 * k + 1] = cb;
            } else {
                f.chroma[k] = cr;
                f.cb[k] = cb;
            }
        }
}

// Threshold levels in Q20: each level differs per plane kind and per wavelet level, so that a
// set or a level read from the wrong place changes the output.
enum Level { kTiny, kMild, kStrong, kMax };

DenoiseThresholdSet threshold_set(Level level, uint32_t kind) {
    static const uint32_t base[] = {1u << 12, 3u << 20, 14u << 20, WDN_MAX_THRESHOLD_Q20};
    DenoiseThresholdSet s;
    for (uint32_t k = 0; k < 4; k++) {
        if (level == kMax) {
            s.bandThresholdQ20[k] = s.diagonalThresholdQ20[k] = WDN_MAX_THRESHOLD_Q20;
            continue;
        }
        // Finest level strongest: 4/4, 3/4, 2/4, 1/4 of the base, chroma kinds a little apart.
        const uint64_t band = uint64_t(base[level]) * (4 - k) / 4 + kind * (base[level] / 8);
        s.bandThresholdQ20[k] = uint32_t(band);
        s.diagonalThresholdQ20[k] = uint32_t(band * 3 / 4);
    }
    return s;
}

DenoiseParams params(Level level) {
    DenoiseParams p;
    p.leadingWord = 0;
    p.luma = threshold_set(level, 0);
    p.cr = threshold_set(level, 1);
    p.cb = threshold_set(level, 2);
    return p;
}

struct Case {
    const char* name;
    uint32_t width, height, sub, format;
    uint32_t segmentHeight, overlap;
    uint32_t lumaComplexity, chromaComplexity, flags;
    Level luma, chroma;
    int sigmaTenths;
    bool dsp;  // the host's emulated DSP on, so that worker 0 sends its items there
};

// Sizes are the least the request check takes or not multiples of 8 or 16; segment heights give
// several segments whose overlap rows cross the borders, and last segments shorter than the rest.
const Case kCases[] = {
    // name                        W    H    sub fmt  N    O   lc cc fl  luma     chroma  sigma dsp
    {"least_420_nv",               36,  36,  0,  0,  36,  0,  1, 1, 0, kMild,   kMild,   60, false},
    {"odd_420_nv_segments",       148, 204,  0,  0,  42, 10,  1, 1, 0, kMild,   kMild,   80, false},
    {"odd_420_planar_segments",   212, 140,  0,  1,  30, 14,  1, 1, 0, kStrong, kMild,  120, false},
    {"sub1_nv_segments",          100, 260,  1,  0,  64, 16,  1, 1, 0, kMild,   kStrong, 80, false},
    {"sub1_planar_half",          100, 260,  1,  1,  64, 16,  0, 0, 0, kMild,   kMild,   80, false},
    {"sub2_nv_half",              164, 180,  2,  0,  50, 20,  0, 0, 0, kStrong, kStrong,100, false},
    {"sub2_planar_segments",      164, 180,  2,  1,  20, 18,  1, 1, 0, kMild,   kMild,   80, false},
    {"420_mixed_complexity",      196, 300,  0,  0,  64, 16,  1, 0, 0, kMild,   kStrong, 90, false},
    {"420_planar_mixed_other",    196, 300,  0,  1,  64, 16,  2, 1, 2, kStrong, kMild,   90, false},
    {"tiny_threshold",            148, 204,  0,  0,  42, 10,  1, 1, 0, kTiny,   kTiny,   80, false},
    {"tiny_threshold_half",       148, 204,  0,  1,  42, 10,  0, 0, 0, kTiny,   kTiny,   80, false},
    {"max_threshold",             148, 204,  0,  0,  42, 10,  1, 1, 0, kMax,    kMax,    80, false},
    {"chroma_only",               148, 204,  0,  0,  42, 10,  1, 1, 1, kMild,   kStrong, 80, false},
    {"chroma_only_flags3",        164, 180,  2,  1,  50, 20,  0, 1, 3, kMild,   kMild,   80, false},
    {"one_segment_no_overlap",    256,  96,  0,  0,  96,  0,  1, 1, 0, kMild,   kMild,   70, false},
    {"ten_segments",              132, 400,  0,  0,  40, 12,  1, 1, 0, kMild,   kMild,   80, false},
    {"dsp_420_nv",                192, 512,  0,  0,  96, 16,  1, 1, 0, kMild,   kMild,  140, true},
    {"dsp_420_planar_half",       192, 512,  0,  1,  96, 16,  0, 0, 0, kStrong, kMild,  140, true},
    {"dsp_sub1_nv",               192, 512,  1,  0,  96, 16,  1, 1, 0, kMild,   kStrong,140, true},
    {"dsp_sub2_planar",           192, 512,  2,  1,  96, 16,  1, 0, 0, kMild,   kMild,  140, true},
    // Odd sizes: odd chroma widths in middle segments, odd chroma and luma heights (an odd last
    // segment), odd luma widths, in both pipelines and through the DSP.
    {"least_odd_420",              37,  37,  0,  0,  64,  0,  1, 1, 0, kMild,   kMild,   60, false},
    {"odd_chroma_width_nv",       166, 204,  0,  0,  42, 10,  1, 1, 0, kMild,   kMild,   80, false},
    {"odd_chroma_both_planar_half", 166, 206, 0, 1,  42, 10,  0, 0, 0, kStrong, kMild,   80, false},
    {"odd_luma_sub1_nv",          101, 259,  1,  0,  64, 16,  1, 1, 0, kMild,   kStrong, 80, false},
    {"odd_luma_sub1_planar_half", 101, 259,  1,  1,  64, 16,  0, 0, 0, kMild,   kMild,   80, false},
    {"odd_sub2_nv_half",          163, 181,  2,  0,  50, 20,  0, 0, 0, kStrong, kStrong,100, false},
    {"odd_sub2_planar",           163, 181,  2,  1,  20, 18,  1, 1, 0, kMild,   kMild,   80, false},
    {"odd_420_mixed",             199, 301,  0,  0,  64, 16,  1, 0, 0, kMild,   kStrong, 90, false},
    {"dsp_odd_420_nv_half",       193, 511,  0,  0,  96, 16,  0, 0, 0, kMild,   kMild,  140, true},
    {"dsp_odd_sub1_planar",       193, 511,  1,  1,  96, 16,  1, 1, 0, kMild,   kStrong,140, true},
};

// The digests of today's output: MD5 of the luma plane, then the chroma plane, then (format 1)
// the Cb plane, after the call.
struct Golden {
    const char* name;
    const char* md5;
};
const Golden kGolden[] = {
    {"least_420_nv", "e81a2a6e287f7ff962ee33014d728e62"},
    {"odd_420_nv_segments", "fcb3c20a5a038c31ff86f274500ab7be"},
    {"odd_420_planar_segments", "f38cd032033ade67571675a6cfec5117"},
    {"sub1_nv_segments", "659727f0554db3655eae4a0f08b8c7d8"},
    {"sub1_planar_half", "2039b6bc674e1f28cbb637a214a54f69"},
    {"sub2_nv_half", "0a2da9de7878cd745b14db5ac9f861d9"},
    {"sub2_planar_segments", "5a54f6c3d8505c6a9d5443a291b0b975"},
    {"420_mixed_complexity", "903636333d0334dec443a80b06bd693b"},
    {"420_planar_mixed_other", "d9a90307228af08173f815eeaf9a8a48"},
    {"tiny_threshold", "c8911e8b600f3a7650240f67f8e278f9"},
    {"tiny_threshold_half", "4e16806dbc8d8f4e84a18a867ceefbce"},
    {"max_threshold", "d62c479b83efade75fcd290647551f47"},
    {"chroma_only", "e42d6d3e0073642764c00ac2912f1881"},
    {"chroma_only_flags3", "5995871b3074df77d641401b0bbdbf00"},
    {"one_segment_no_overlap", "3b75603272399e40150c14a8d44ab566"},
    {"ten_segments", "8a5eb295474910011d9a7f0f0d479f68"},
    {"dsp_420_nv", "8d8daba962cbb117ac5377ade832a7de"},
    {"dsp_420_planar_half", "182d72615364d1979b922312d1a7f316"},
    {"dsp_sub1_nv", "a66ad5aa0142491816f88100957d36a8"},
    {"dsp_sub2_planar", "3ef6440c92eda7eab0196361fe803408"},
    {"least_odd_420", "2afe47840f8d44aafb268dd3b517c13e"},
    {"odd_chroma_width_nv", "a6fab86774bd0c240f8b8ab2b59f7ee7"},
    {"odd_chroma_both_planar_half", "7b8b6c775ecbb8cb43432d9fb775aa3c"},
    {"odd_luma_sub1_nv", "4674c2c71be22cf2ed217c0d9a50333a"},
    {"odd_luma_sub1_planar_half", "e42f3c41ddf4dad227f0adf12f5a3e1f"},
    {"odd_sub2_nv_half", "38768e591380da1993dc9f172dbfde75"},
    {"odd_sub2_planar", "933c829bfa8fabe7a9af4c28a215b94f"},
    {"odd_420_mixed", "9e833c6503b099739a58f828f001030e"},
    {"dsp_odd_420_nv_half", "51128bed46bfdbbbfe261ce12209f516"},
    {"dsp_odd_sub1_planar", "0ac84541dff15d714efbd36363fad2df"},
};

const char* pinned(const std::string& name) {
    for (const Golden& g : kGolden)
        if (name == g.name) return g.md5;
    return nullptr;
}

// Calls of the DSP's segment method that were served.
size_t dsp_segments() {
    std::vector<VorlinkCall> calls(4096);
    const size_t n = vorlink_standin_calls(calls.data(), calls.size());
    size_t se = 0;
    for (size_t i = 0; i < n && i < calls.size(); i++) se += calls[i].method == 2 && calls[i].result == 0;
    return se;
}

std::string denoised_md5(const Case& c) {
    Frame f(c.width, c.height, c.sub, c.format);
    f.req.segmentHeight = c.segmentHeight;
    f.req.overlapRows = c.overlap;
    f.req.lumaComplexity = c.lumaComplexity;
    f.req.chromaComplexity = c.chromaComplexity;
    f.req.processFlags = c.flags;
    f.lumaParams = params(c.luma);
    f.chromaParams = params(c.chroma);
    uint64_t seed = 0;
    for (const char* p = c.name; *p; p++) seed = seed * 131 + uint8_t(*p);
    fill(f, seed, c.sigmaTenths);

    ion_device_standin_reset();
    vorlink_standin_reset();
    ion_device_standin_enable(c.dsp ? 1 : 0);
    const int result = camera_denoising_manager(f.bind());
    ion_device_standin_enable(0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(f.req.chromaAborted, 0);
    if (c.dsp) {
        EXPECT_GT(dsp_segments(), 0u) << "the DSP worker took no item";
    }
    vorlink_standin_reset();
    ion_device_standin_reset();

    wdn_tool::Md5 md5;
    md5.update(f.luma.data(), f.luma.size());
    md5.update(f.chroma.data(), f.chroma.size());
    if (!f.cb.empty()) md5.update(f.cb.data(), f.cb.size());  // update() hands even 0 bytes to memcpy
    return md5.hex();
}

TEST(Golden, DenoisedFramesMatchTheirDigests) {
    if (wdn_test::print_golden()) std::printf("const Golden kGolden[] = {\n");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string got = denoised_md5(c);
        if (wdn_test::print_golden()) {
            std::printf("    {\"%s\", \"%s\"},\n", c.name, got.c_str());
            continue;
        }
        const char* want = pinned(c.name);
        if (!want) {
            ADD_FAILURE() << "no digest kept for this case (print them with --print-golden)";
            continue;
        }
        EXPECT_EQ(got, want) << "the output changed; if that is intended, print the new digests with "
                                "--print-golden and update the table";
    }
    if (wdn_test::print_golden()) std::printf("};\n");
}

// The table names only cases that exist, once each, so a renamed case cannot leave a stale digest
// behind that nothing checks.
TEST(Golden, EveryDigestBelongsToOneCase) {
    for (const Golden& g : kGolden) {
        int cases = 0, digests = 0;
        for (const Case& c : kCases) cases += std::string(c.name) == g.name;
        for (const Golden& h : kGolden) digests += std::string(h.name) == g.name;
        EXPECT_EQ(cases, 1) << g.name;
        EXPECT_EQ(digests, 1) << g.name;
    }
}

}  // namespace
