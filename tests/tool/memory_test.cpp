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
#include "tools/color.h"
#include "tools/files.h"
#include "tools/image_files.h"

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
    char t[] = "/tmp/wdn_mem_XXXXXX";
    std::string dir = mkdtemp(t);
    std::string e;
    // 2000 frames of 64x48 NV21 (9 MB) against a limit of 4 MB, then one frame that fits.
    const size_t frame = 64 * 48 * 3 / 2;
    ASSERT_TRUE(write_whole_file(dir + "/big.nv21", std::vector<uint8_t>(2000 * frame, 120), e)) << e;
    ASSERT_TRUE(write_whole_file(dir + "/small.nv21", std::vector<uint8_t>(frame, 120), e)) << e;
    std::vector<std::string> args = {"-s", "64x48", "-i", dir + "/big.nv21"};
    std::vector<std::string> failing = {"big.nv21"};
#if defined(WDN_TOOL_HAVE_PNG) && defined(WDN_TOOL_HAVE_JPEG)
    // Pictures within the size limit (16000 x 16000) whose pixels alone take 768 MB.
    ASSERT_TRUE(write_whole_file(dir + "/a.png", wdn_test::picture_claiming(dir + "/a_src.png", true, 16000, 16000), e)) << e;
    ASSERT_TRUE(write_whole_file(dir + "/b.jpg", wdn_test::picture_claiming(dir + "/b_src.jpg", false, 16000, 16000), e)) << e;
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
    std::system(("rm -rf '" + dir + "'").c_str());
}
