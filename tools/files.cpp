// POSIX file helpers.
#include "tools/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/image_files.h"

namespace wdn_tool {

// Wraps POSIX calls to test, create and list file-system entries, does string work on
// slash-separated paths, and replaces files atomically. The functions that create or replace
// something return false and leave an error text for the caller. The listing and the atomic writer
// both build on the path helpers, and nothing is kept between calls. The writer hands its callback
// a temporary name and moves the result to the final path only after the callback succeeds.
bool path_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_directory(const std::string& path, std::string& error) {
    if (is_directory(path)) return true;
    if (mkdir(path.c_str(), 0777) != 0) {
        error = path + ": cannot create folder: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::vector<std::string> pictures_in(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        std::string path = join_path(dir, name);
        struct stat st;
        FileFormat f;
        // stat follows symbolic links, so a link to a regular picture is listed; the format in f
        // is discarded, only the match counts.
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && format_from_extension(name, f)) out.push_back(path);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string strip_extension(const std::string& name) {
    // The last dot counts: a.tar.gz gives a.tar, while .nv21 keeps its name because its dot is at
    // 0.
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool write_atomically(const std::string& path, const std::function<bool(const std::string&, std::string&)>& write,
                      std::string& error) {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // For out/a.png this is out/.a.png.wdn-XXXXXX. The same folder keeps the rename within one
    // file system, and mkstemp fills in the X's, hence the writable copy below.
    std::string tmpl = dir + "." + base_name(path) + ".wdn-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = path + ": cannot create a temporary file beside it: " + std::strerror(errno);
        return false;
    }
    close(fd);
    std::string tmp(name.data());
    if (!write(tmp, error)) {
        unlink(tmp.c_str());
        return false;
    }
    // mkstemp makes the file private; give it the permissions a new file would get.
    mode_t mask = umask(0);
    umask(mask);
    chmod(tmp.c_str(), 0666 & ~mask);
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        error = path + ": cannot replace: " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace wdn_tool
