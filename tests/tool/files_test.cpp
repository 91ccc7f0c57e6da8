// Atomic replacement: the target changes only when the whole write succeeded, and no temporary
// file is left either way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/tool/tool_files.h"
#include "tools/files.h"
#include "tools/image_files.h"

using namespace wdn_tool;

using wdn_test::text_of;

TEST(ToolFiles, AtomicWriteReplacesOnlyOnSuccess) {
    wdn_test::TempDir dir;
    std::string target = dir / "out.yuv";
    std::string error;
    ASSERT_TRUE(write_whole_file(target, {'o', 'l', 'd'}, error));

    // A writer that writes half and fails: the old file stays, the temporary one is gone.
    bool ok = write_atomically(target, [](const std::string& tmp, std::string& e) {
        std::string ignored;
        write_whole_file(tmp, {'h', 'a', 'l', 'f'}, ignored);
        e = "disk full";
        return false;
    }, error);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(text_of(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.yuv"});

    ok = write_atomically(target, [](const std::string& tmp, std::string& e) {
        return write_whole_file(tmp, {'n', 'e', 'w'}, e);
    }, error);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(text_of(target), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.yuv"});
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the result has a new file's permissions, not the temporary's";

    // A folder that does not exist: one clear message, nothing created.
    EXPECT_FALSE(write_atomically(dir / "no/such/x.png",
                                  [](const std::string&, std::string&) { return true; }, error));
    EXPECT_NE(error.find("cannot create a temporary file"), std::string::npos) << error;
}

TEST(ToolFiles, FoldersListKnownFormatsInOrder) {
    wdn_test::TempDir dir;
    std::string d = dir.path(), error;
    for (const char* name : {"b.png", "a.nv21", "notes.txt", ".hidden.png", "c.JPG"})
        ASSERT_TRUE(write_whole_file(d + "/" + name, {1}, error));
    ASSERT_TRUE(make_directory(d + "/sub.png", error));
    EXPECT_EQ(pictures_in(d), (std::vector<std::string>{d + "/a.nv21", d + "/b.png", d + "/c.JPG"}));
}
