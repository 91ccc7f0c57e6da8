// SIGINT and SIGTERM during a run: the temporary output file is removed and the command ends with
// 128 + the signal. The command runs in a forked child of this test, which has started no
// threads of its own, so the child's library starts its workers afresh.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/image_files.h"
#include "tools/signals.h"

namespace {
using wdn_test::entries_of;

bool has_temporary(const std::string& dir) {
    for (const std::string& n : entries_of(dir))
        if (n.find(".out.nv21.wdn-") == 0) return true;
    return false;
}
} // namespace

TEST(ToolSignals, StopSignalRemovesTheTemporaryFileAndGivesTheConventionalStatus) {
    struct Case { int signo; int status; } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signo);
        const wdn_test::TempDir tmp;
        const std::string& dir = tmp.path();
        std::string e;
        ASSERT_TRUE(wdn_tool::write_whole_file(dir + "/in.nv21", std::vector<uint8_t>(640 * 480 * 3 / 2, 90), e)) << e;
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Denoises the frame over and over (minutes at the least) with its output opened.
            wdn_tool::install_cleanup_handlers();
            FILE* sink = std::fopen("/dev/null", "w");
            std::vector<std::string> args = {"-s", "640x480", "-f", "nv21", "-i", dir + "/in.nv21",
                                             "-o", dir + "/out.nv21", "--bench", "100000"};
            std::vector<char*> argv{const_cast<char*>("wdn")};
            for (std::string& a : args) argv.push_back(a.data());
            _exit(wdn_tool::run_wdn(int(argv.size()), argv.data(), sink, sink));
        }
        // The temporary file exists from the start of the run; the signal comes while it does.
        bool seen = false;
        for (int i = 0; i < 6000 && !seen; i++) {
            seen = has_temporary(dir);
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(seen) << "no temporary file appeared";
        kill(child, seen ? c.signo : SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        if (WIFEXITED(status)) { EXPECT_EQ(WEXITSTATUS(status), c.status); }
        EXPECT_EQ(entries_of(dir), std::vector<std::string>{"in.nv21"});
    }
}
