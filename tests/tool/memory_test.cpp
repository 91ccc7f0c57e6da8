// The wdn command when memory runs out: the input that could not be held fails with one line and
// the others are still denoised. Allocations above a limit that a test sets throw, as they would
// on a device that is out of memory; this binary replaces the global operator new to get there.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/tool/claimed_pictures.h"
#include "tools/cli.h"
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

int run(std::vector<std::string> args, std::string& err) {
    std::vector<char*> argv{const_cast<char*>("wdn")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* errBuf = nullptr;
    size_t errLen = 0;
    FILE* out = std::fopen("/dev/null", "w");
    FILE* e = open_memstream(&errBuf, &errLen);
    int code = run_wdn(int(argv.size()) - 1, argv.data(), out, e);
    std::fclose(out);
    std::fclose(e);
    err = errBuf ? errBuf : "";
    std::free(errBuf);
    return code;
}
} // namespace

#if defined(WDN_TOOL_HAVE_PNG) && defined(WDN_TOOL_HAVE_JPEG)
TEST(ToolMemory, AnInputThatDoesNotFitFailsAloneWithOneLine) {
    char t[] = "/tmp/wdn_mem_XXXXXX";
    std::string dir = mkdtemp(t);
    std::string e;
    // Within the size limit (16000 x 16000 pixels), but 768 MB of pixels against a limit of 64 MB.
    ASSERT_TRUE(write_whole_file(dir + "/a.png", wdn_test::picture_claiming(dir + "/a_src.png", true, 16000, 16000), e)) << e;
    ASSERT_TRUE(write_whole_file(dir + "/b.jpg", wdn_test::picture_claiming(dir + "/b_src.jpg", false, 16000, 16000), e)) << e;
    RgbImage ok;
    ok.width = 64;
    ok.height = 48;
    ok.rgb.assign(64 * 48 * 3, 150);
    ASSERT_TRUE(write_png(dir + "/c.png", ok, e)) << e;
    std::string err;
    int code;
    {
        Limit limit(64u << 20);
        code = run({"-i", dir + "/a.png", "-i", dir + "/b.jpg", "-i", dir + "/c.png", "-o", dir + "/out"}, err);
    }
    EXPECT_EQ(code, 1) << err;
    EXPECT_NE(err.find("wdn: " + dir + "/a.png: out of memory\n"), std::string::npos) << err;
    EXPECT_NE(err.find("wdn: " + dir + "/b.jpg: out of memory\n"), std::string::npos) << err;
    EXPECT_TRUE(path_exists(dir + "/out/c.png")) << "the input that fits is still written";
    EXPECT_FALSE(path_exists(dir + "/out/a.png"));
    EXPECT_FALSE(path_exists(dir + "/out/b.jpg"));
    std::system(("rm -rf '" + dir + "'").c_str());
}
#endif
