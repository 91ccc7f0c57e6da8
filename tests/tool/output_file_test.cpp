// What each kind of output path becomes after a write: regular files replaced whole with their
// mode kept, links followed or kept, FIFOs and devices written through, exclusive creation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tool/tool_files.h"
#include "tools/image_files.h"
#include "tools/output_file.h"

using namespace wdn_tool;

namespace {
using wdn_test::put;
using wdn_test::TempDir;
using wdn_test::text_of;

const std::vector<uint8_t> kNew = {'n', 'e', 'w'};
} // namespace

// One table over the kinds of target: how it is prepared, whether -y is given, whether the write
// succeeds and what is found afterwards.
TEST(ToolOutputFile, EveryKindOfTargetKeepsWhatItIs) {
    struct Case {
        const char* name;
        bool replace;
        bool ok;
        std::function<void(const TempDir&)> prepare;
        std::function<void(const TempDir&)> check;
    };
    const Case cases[] = {
        {"a new name gets a new file's permissions", false, true, [](const TempDir&) {},
         [](const TempDir& d) {
             struct stat st;
             ASSERT_EQ(stat((d / "out").c_str(), &st), 0);
             mode_t mask = umask(0);
             umask(mask);
             EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
             EXPECT_EQ(text_of(d / "out"), "new");
         }},
        {"an existing file is refused without -y and kept", false, false,
         [](const TempDir& d) { put(d / "out", "old"); },
         [](const TempDir& d) { EXPECT_EQ(text_of(d / "out"), "old"); }},
        // Run as root, the file also belongs to another user, who keeps it.
        {"a 0600 file keeps its mode (and owner) when replaced", true, true,
         [](const TempDir& d) {
             put(d / "out", "old");
             chmod((d / "out").c_str(), 0600);
             if (geteuid() == 0) { ASSERT_EQ(chown((d / "out").c_str(), 65534, 65534), 0); }
         },
         [](const TempDir& d) {
             struct stat st;
             ASSERT_EQ(stat((d / "out").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             if (geteuid() == 0) { EXPECT_EQ(st.st_uid, 65534u); }
             EXPECT_EQ(text_of(d / "out"), "new");
         }},
        {"a symbolic link stays a link and its target is replaced", true, true,
         [](const TempDir& d) {
             put(d / "real", "old");
             chmod((d / "real").c_str(), 0640);
             ASSERT_EQ(symlink("real", (d / "out").c_str()), 0);
         },
         [](const TempDir& d) {
             struct stat st;
             ASSERT_EQ(lstat((d / "out").c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode));
             ASSERT_EQ(stat((d / "real").c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_EQ(text_of(d / "real"), "new");
         }},
        {"a dangling symbolic link creates its target", false, true,
         [](const TempDir& d) { ASSERT_EQ(symlink("made", (d / "out").c_str()), 0); },
         [](const TempDir& d) { EXPECT_EQ(text_of(d / "made"), "new"); }},
        {"a hard-linked file is rewritten, both names see it", true, true,
         [](const TempDir& d) {
             put(d / "out", "old");
             ASSERT_EQ(link((d / "out").c_str(), (d / "other").c_str()), 0);
         },
         [](const TempDir& d) {
             struct stat a, b;
             ASSERT_EQ(stat((d / "out").c_str(), &a), 0);
             ASSERT_EQ(stat((d / "other").c_str(), &b), 0);
             EXPECT_EQ(a.st_ino, b.st_ino);
             EXPECT_EQ(a.st_nlink, 2u);
             EXPECT_EQ(text_of(d / "other"), "new");
         }},
        {"a FIFO is written through and stays a FIFO, without -y", false, true,
         [](const TempDir& d) { ASSERT_EQ(mkfifo((d / "out").c_str(), 0600), 0); },
         [](const TempDir& d) {
             struct stat st;
             ASSERT_EQ(lstat((d / "out").c_str(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        c.prepare(d);
        std::vector<std::string> before = d.entries();
        // A FIFO's writer needs a reader, which takes what comes through.
        std::string throughFifo;
        std::thread reader;
        struct stat st;
        bool fifo = lstat((d / "out").c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        if (fifo) reader = std::thread([&] { throughFifo = text_of(d / "out"); });
        OutputFile f;
        std::string error;
        bool ok = f.open(d / "out", c.replace, error) && f.commit(kNew, error);
        if (fifo) reader.join();
        EXPECT_EQ(ok, c.ok) << error;
        if (!c.ok) { EXPECT_EQ(error, d / "out" + " exists (use -y to overwrite)"); }
        if (fifo) { EXPECT_EQ(throughFifo, "new"); }
        c.check(d);
        std::vector<std::string> after = d.entries();
        for (const std::string& name : after)
            EXPECT_EQ(name.find(".wdn-"), std::string::npos) << "temporary file left: " << name;
        if (c.ok && before.empty()) { EXPECT_EQ(after, std::vector<std::string>{"out"}); }
        else if (std::string(c.name).find("dangling") == std::string::npos) { EXPECT_EQ(after, before); }
    }
}

// A device is written straight through and never replaced: /dev/null is still a character device.
TEST(ToolOutputFile, DeviceIsWrittenThroughNotReplaced) {
    OutputFile f;
    std::string error;
    ASSERT_TRUE(f.open("/dev/null", false, error)) << error;
    EXPECT_TRUE(f.temporary_path().empty());
    ASSERT_TRUE(f.commit(kNew, error)) << error;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Two runs without -y aiming at one new name: both may start, only the first to finish creates
// it, the other fails and leaves it alone; neither leaves a temporary file.
TEST(ToolOutputFile, ExclusiveCreationLetsOneOfTwoWritersWin) {
    TempDir d;
    OutputFile first, second;
    std::string error;
    ASSERT_TRUE(first.open(d / "out", false, error)) << error;
    ASSERT_TRUE(second.open(d / "out", false, error)) << error;
    ASSERT_TRUE(first.commit({'o', 'n', 'e'}, error)) << error;
    EXPECT_FALSE(second.commit({'t', 'w', 'o'}, error));
    EXPECT_EQ(error, d / "out" + " exists (use -y to overwrite)");
    EXPECT_EQ(text_of(d / "out"), "one");
    EXPECT_EQ(d.entries(), std::vector<std::string>{"out"});
}

// An output abandoned before its commit, and one whose folder is missing, leave nothing.
TEST(ToolOutputFile, FailuresLeaveNothingBehind) {
    TempDir d;
    std::string error;
    {
        OutputFile f;
        ASSERT_TRUE(f.open(d / "out", false, error)) << error;
        EXPECT_EQ(d.entries().size(), 1u) << "the temporary file exists from the open";
    }
    EXPECT_TRUE(d.entries().empty());
    OutputFile f;
    EXPECT_FALSE(f.open(d / "no/such/out", true, error));
    EXPECT_NE(error.find("cannot create a temporary file beside it"), std::string::npos) << error;
    EXPECT_FALSE(f.open(d.path(), true, error));
    EXPECT_EQ(error, d.path() + " is a folder; give an output file name");
}
