// The wdn command when memory runs out: the input that could not be held fails with one line and
// the others are still denoised. Allocations above a limit that a test sets throw, as they would
// on a device that is out of memory; this binary replaces the global operator new to get there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/tool/claimed_pictures.h"
#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/color.h"
#include "tools/files.h"
#include "tools/image_files.h"
#include "tools/wdn_tool.h"

namespace {
std::atomic<size_t> g_limit{0}; // bytes; 0: no limit
} // namespace

void* operator new(size_t n) {
    size_t limit = g_limit.load(std::memory_order_relaxed);
    if (limit && n > limit) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace wdn_tool;

namespace {
struct Limit {
    explicit Limit(size_t bytes) { g_limit = bytes; }
    ~Limit() { g_limit = 0; }
};
} // namespace

TEST(ToolMemory, AnInputThatDoesNotFitFailsAloneWithOneLine) {
    const wdn_test::TempDir tmp;
    const std::string& dir = tmp.path();
    std::string e;
    // 2000 frames of 64x48 NV21 (9 MB) against a limit of 4 MB, then one frame that fits.
    const size_t frame = 64 * 48 * 3 / 2;
    ASSERT_TRUE(write_whole_file(dir + "/big.nv21", std::vector<uint8_t>(2000 * frame, 120), e)) << e;
    ASSERT_TRUE(write_whole_file(dir + "/small.nv21", std::vector<uint8_t>(frame, 120), e)) << e;
    std::vector<std::string> args = {"-s", "64x48", "-i", dir + "/big.nv21"};
    std::vector<std::string> failing = {"big.nv21"};
#if defined(WDN_TOOL_HAVE_PNG) && defined(WDN_TOOL_HAVE_JPEG)
    // Pictures within the size limit (16000 x 16000) whose pixels alone take 768 MB, in files long
    // enough (1 MB) for what their headers claim.
    ASSERT_TRUE(write_whole_file(dir + "/a.png", wdn_test::picture_claiming(dir + "/a_src.png", true, 16000, 16000, 1 << 20), e)) << e;
    ASSERT_TRUE(write_whole_file(dir + "/b.jpg", wdn_test::picture_claiming(dir + "/b_src.jpg", false, 16000, 16000, 1 << 20), e)) << e;
    for (const char* name : {"a.png", "b.jpg"}) {
        args.insert(args.end(), {"-i", dir + "/" + name});
        failing.push_back(name);
    }
#endif
    args.insert(args.end(), {"-i", dir + "/small.nv21", "-o", dir + "/out"});
    wdn_test::WdnResult r;
    {
        Limit limit(4u << 20);
        r = wdn_test::run_wdn_in_process(args);
    }
    const std::string& err = r.err;
    EXPECT_EQ(r.code, 1) << err;
    for (const std::string& name : failing) {
        EXPECT_NE(err.find("wdn: " + dir + "/" + name + ": out of memory\n"), std::string::npos) << name << "\n" << err;
        EXPECT_FALSE(path_exists(dir + "/out/" + name)) << name;
    }
    EXPECT_EQ(size_t(std::count(err.begin(), err.end(), '\n')), failing.size()) << err;
    EXPECT_TRUE(path_exists(dir + "/out/small.nv21")) << "the input that fits is still written";
}

// The core's C ABI turns an allocation that fails into its result code, with the frame and
// nothing else changed, and the next call with memory to spare works.
TEST(ToolMemory, TheCoreReportsOutOfMemoryAndLeavesTheFrame) {
    const uint32_t w = 96, h = 64;
    std::vector<uint8_t> y(w * h), cr(w * h / 4), cb(w * h / 4);
    for (size_t i = 0; i < y.size(); i++) y[i] = uint8_t(90 + (i * 7919) % 21); // noise of about 6
    for (size_t i = 0; i < cr.size(); i++) cr[i] = cb[i] = uint8_t(100 + (i * 31) % 50);
    const std::vector<uint8_t> y0 = y, cr0 = cr, cb0 = cb;
    WdnToolFrame f{w, h, 0, 1, y.data(), cr.data(), cb.data()};
    WdnToolSettings s;
    wdn_tool_default_settings(&s);
    for (uint32_t passes : {1u, 2u}) {
        s.passes = passes;
        {
            Limit limit(1024);
            EXPECT_EQ(wdn_tool_denoise(&f, &s, nullptr, camera_denoising_manager, nullptr), WDN_TOOL_OUT_OF_MEMORY);
            EXPECT_STREQ(wdn_tool_last_message(), "out of memory");
        }
        EXPECT_EQ(y, y0);
        EXPECT_EQ(cr, cr0);
        EXPECT_EQ(cb, cb0);
    }
    EXPECT_EQ(wdn_tool_denoise(&f, &s, nullptr, camera_denoising_manager, nullptr), WDN_TOOL_OK) << wdn_tool_last_message();
    EXPECT_NE(y, y0);
}
