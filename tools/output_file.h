// One output of the tool and how it reaches its path without destroying what the path points at.
#ifndef WDN_TOOLS_OUTPUT_FILE_H
#define WDN_TOOLS_OUTPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace wdn_tool {

// What the output path is, decided when the output is opened:
//  - "-" and devices, FIFOs and sockets are written straight through: nothing is replaced, so no
//    -y is needed (`-o /dev/null`);
//  - a symbolic link is followed and its target is what gets written;
//  - a regular file with several hard links is rewritten in place, so every name keeps seeing it;
//  - any other regular file, and a new name, are written to a temporary file beside the target,
//    which takes the target's mode (and owner, where permitted) and is renamed over it once whole.
//    Without -y the final name is created exclusively, so of two runs aiming at one new name only
//    one succeeds.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile(); // removes the temporary file unless commit succeeded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the path and creates the temporary file now, so that a folder that cannot be written
    // is reported before any work is done. `replace` is -y. False with a message naming the path.
    bool open(const std::string& path, bool replace, std::string& error);
    // Writes the bytes and puts them in place; false with a message, the target untouched (for an
    // in-place rewrite or a stream, what was written stays).
    bool commit(const std::vector<uint8_t>& bytes, std::string& error);

    const std::string& temporary_path() const { return tmp_; }

private:
    enum class Kind { Replace, InPlace, Stream, Stdout };
    void discard();

    Kind kind_ = Kind::Replace;
    bool replace_ = false;
    std::string shown_;  // the path as given, for messages
    std::string target_; // the path written (a symbolic link's target)
    std::string tmp_;
    int fd_ = -1;
    int slot_ = -1;
    bool existed_ = false;
    unsigned mode_ = 0;
    long uid_ = -1, gid_ = -1;
};

// Writes all of `data` to a descriptor, retrying short writes; false with errno set.
bool write_all(int fd, const uint8_t* data, size_t size);

} // namespace wdn_tool

#endif
