// Scratch folders and whole-file reads and writes for the tool's tests.
#ifndef WDN_TESTS_TOOL_TOOL_FILES_H
#define WDN_TESTS_TOOL_TOOL_FILES_H

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tools/image_files.h"

namespace wdn_test {

// The names in a folder other than "." and "..", sorted; empty (and a failure) if it cannot be read.
inline std::vector<std::string> entries_of(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        ADD_FAILURE() << dir << ": cannot list: " << std::strerror(errno);
        return out;
    }
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A new folder under /tmp, removed with all it holds when the object goes. A folder that cannot
// be made throws, which ends the test as a failure.
class TempDir {
public:
    TempDir() {
        char t[] = "/tmp/wdn_test_XXXXXX";
        if (!mkdtemp(t)) throw std::runtime_error(std::string("cannot make a folder under /tmp: ") + std::strerror(errno));
        path_ = t;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const { return entries_of(path_); }

private:
    std::string path_;
};

// A file's bytes; a file that cannot be read is a failure of the test and gives no bytes.
inline std::vector<uint8_t> bytes_of(const std::string& path) {
    std::vector<uint8_t> v;
    std::string error;
    if (!wdn_tool::read_whole_file(path, v, error)) {
        ADD_FAILURE() << error;
        v.clear();
    }
    return v;
}

// The same as text.
inline std::string text_of(const std::string& path) {
    const std::vector<uint8_t> v = bytes_of(path);
    return std::string(v.begin(), v.end());
}

// Writes the file whole; a file that cannot be written is a failure of the test.
inline void put(const std::string& path, const std::vector<uint8_t>& data) {
    std::string error;
    if (!wdn_tool::write_whole_file(path, data, error)) ADD_FAILURE() << error;
}
inline void put(const std::string& path, const std::string& text) {
    put(path, std::vector<uint8_t>(text.begin(), text.end()));
}
// Bytes written out in place, `put(p, {1, 2, 3})`, and `put(p, {})` for an empty file.
inline void put(const std::string& path, std::initializer_list<uint8_t> data) {
    put(path, std::vector<uint8_t>(data));
}

} // namespace wdn_test

#endif
