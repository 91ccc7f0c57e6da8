// Output targets: temporary-and-rename for regular files, straight writes for streams.
#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tools/files.h"
#include "tools/signals.h"

namespace wdn_tool {

namespace {
std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Where a symbolic link points, relative targets taken from the link's folder; the link chain is
// followed as far as it goes, so a dangling link names the file to create.
std::string follow_links(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char buf[PATH_MAX];
        ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return p;
        std::string to(buf, size_t(n));
        p = to[0] == '/' ? to : folder_of(p) + to;
    }
    return p;
}

// Moves `from` to `to` only if `to` does not exist. A hard link does it on every POSIX file
// system that has them; renameat2 covers those that do not.
int rename_exclusive(const char* from, const char* to) {
    if (link(from, to) == 0) return unlink(from), 0;
    if (errno == EEXIST) return -1;
#ifdef SYS_renameat2
    if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */) == 0) return 0;
#endif
    return -1;
}
} // namespace

bool write_all(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) unlink(tmp_.c_str());
    release_temporary(slot_);
    slot_ = -1;
    tmp_.clear();
}

bool OutputFile::open(const std::string& path, bool replace, std::string& error) {
    shown_ = path;
    replace_ = replace;
    if (path == "-") {
        kind_ = Kind::Stdout;
        return true;
    }
    target_ = follow_links(path);
    struct stat st;
    existed_ = stat(target_.c_str(), &st) == 0;
    if (existed_) {
        if (S_ISDIR(st.st_mode)) {
            error = path + " is a folder; give an output file name";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            kind_ = Kind::Stream;
            return true;
        }
        if (!replace) {
            error = path + " exists (use -y to overwrite)";
            return false;
        }
        if (st.st_nlink > 1) {
            kind_ = Kind::InPlace;
            if (access(target_.c_str(), W_OK) != 0) {
                error = path + ": cannot write: " + std::strerror(errno);
                return false;
            }
            return true;
        }
        mode_ = st.st_mode & 07777;
        uid_ = long(st.st_uid);
        gid_ = long(st.st_gid);
    }
    kind_ = Kind::Replace;

    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = folder_of(target_) + "." + base_name(target_) + ".wdn-";
        for (int i = 0; i < 6; i++) name += letters[pick() % (sizeof letters - 1)];
        // Registered before it exists: a signal in between unlinks a name nobody has yet.
        slot_ = register_temporary(name.c_str());
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            tmp_ = name;
            return true;
        }
        int saved = errno;
        release_temporary(slot_);
        slot_ = -1;
        if (saved != EEXIST) {
            error = path + ": cannot create a temporary file beside it: " + std::strerror(saved);
            return false;
        }
    }
    error = path + ": cannot create a temporary file beside it: no free name";
    return false;
}

bool OutputFile::commit(const std::vector<uint8_t>& bytes, std::string& error) {
    const uint8_t* data = bytes.data();
    switch (kind_) {
    case Kind::Stdout:
        if (!write_all(STDOUT_FILENO, data, bytes.size())) {
            error = "standard output: cannot write: " + std::string(std::strerror(errno));
            return false;
        }
        return true;
    case Kind::Stream:
    case Kind::InPlace: {
        int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | (kind_ == Kind::InPlace ? O_TRUNC : 0));
        if (fd < 0) {
            error = shown_ + ": cannot open for writing: " + std::strerror(errno);
            return false;
        }
        bool ok = write_all(fd, data, bytes.size());
        int saved = errno;
        ok = close(fd) == 0 && ok;
        if (!ok) error = shown_ + ": cannot write: " + std::strerror(saved ? saved : errno);
        return ok;
    }
    case Kind::Replace: break;
    }
    if (fd_ < 0) {
        error = shown_ + ": not opened for writing";
        return false;
    }
    bool ok = write_all(fd_, data, bytes.size());
    int saved = errno;
    if (ok) {
        // A replaced file keeps its mode and, where this user may give it, its owner; a new file
        // gets the permissions any new file would.
        if (existed_) {
            // Only root may give a file to another user; the group may still be kept.
            if (fchown(fd_, uid_t(uid_), gid_t(gid_)) != 0 && fchown(fd_, uid_t(-1), gid_t(gid_)) != 0) {
                // neither: the file stays the caller's, as any new file would be
            }
            fchmod(fd_, mode_t(mode_));
        } else {
            mode_t mask = umask(0);
            umask(mask);
            fchmod(fd_, 0666 & ~mask);
        }
    }
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok) {
        error = shown_ + ": cannot write: " + std::strerror(saved ? saved : errno);
        discard();
        return false;
    }
    if (replace_ ? rename(tmp_.c_str(), target_.c_str()) != 0 : rename_exclusive(tmp_.c_str(), target_.c_str()) != 0) {
        error = errno == EEXIST ? shown_ + " exists (use -y to overwrite)"
                                : shown_ + ": cannot replace: " + std::strerror(errno);
        discard();
        return false;
    }
    tmp_.clear();
    release_temporary(slot_);
    slot_ = -1;
    return true;
}

} // namespace wdn_tool
