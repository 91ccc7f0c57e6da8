// File formats: their names, whole files in and out ("-" is standard input), and RGB views of
// the picture codecs.
#include "tools/image_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <memory>
#include <new>

#include <unistd.h>

#include "tools/picture.h"

namespace wdn_tool {

namespace {
// Maps format names and file extensions to a file kind, moves whole files between disk and memory,
// and offers RGB reading and writing on top of the picture codecs. A read loads the complete file
// before decoding it, and a write encodes completely in memory before the output is created, so an
// encoding failure leaves an existing file alone. Failures return false with a message in the
// caller's error string.
std::string lower(std::string s) {
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}
} // namespace

// The result is written only on success. The name is lower-cased first because find_layout
// compares exactly.
bool parse_format(const std::string& name, FileFormat& out) {
    std::string n = lower(name);
    if (n == "png") {
        out = {FileKind::Png, nullptr};
        return true;
    }
    if (n == "jpeg" || n == "jpg") {
        out = {FileKind::Jpeg, nullptr};
        return true;
    }
    if (const Layout* l = find_layout(n)) {
        out = {FileKind::Raw, l};
        return true;
    }
    return false;
}

bool format_from_extension(const std::string& path, FileFormat& out) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "shots.v2/frame" has no extension, while
    // "shots.v2/frame.nv21" has one.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = lower(path.substr(dot + 1));
    if (ext == "jfif" || ext == "jpe") ext = "jpeg"; // JPEG's other extensions
    // These extensions say that the file is raw but not which layout it has, so the layout stays
    // null for the caller to settle.
    if (ext == "yuv" || ext == "raw") {
        out = {FileKind::Raw, nullptr};
        return true;
    }
    return parse_format(ext, out);
}

std::string format_name(const FileFormat& f) {
    switch (f.kind) {
    case FileKind::Png: return "png";
    case FileKind::Jpeg: return "jpeg";
    case FileKind::Raw: break;
    }
    return f.layout ? f.layout->name : "raw";
}

bool format_supported(FileKind kind) {
    switch (kind) {
    case FileKind::Raw: return true;
#ifdef WDN_TOOL_HAVE_PNG
    case FileKind::Png: return true;
#endif
#ifdef WDN_TOOL_HAVE_JPEG
    case FileKind::Jpeg: return true;
#endif
    // Kinds whose codec is not built in have no case above and end up here.
    default: return false;
    }
}

// Earlier contents of the output are dropped once reading starts, and a failed read can leave it
// partly filled.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    if (path == "-") {
        out.clear();
        uint8_t chunk[1 << 16];
        ssize_t n;
        while ((n = read(STDIN_FILENO, chunk, sizeof chunk)) != 0) {
            // A signal can interrupt the read before any byte arrives; that is neither an error
            // nor the end of input, so it is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = "standard input: cannot read: " + std::string(std::strerror(errno));
                return false;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
        return true;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    out.clear();
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    bool failed = std::ferror(f) != 0;
    // Taken before fclose, which may overwrite errno and hide the reason for the read failure.
    int saved = errno;
    std::fclose(f);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(saved);
        return false;
    }
    return true;
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    // Empty data skips fwrite, as an empty vector may have a null data pointer; the result is a
    // file of zero length.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int saved = errno;
    // Buffered bytes may reach the file only on closing, so a failed fclose counts as a failed
    // write. It stands first in the condition so that the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) error = path + ": cannot write: " + std::strerror(saved ? saved : errno);
    return ok;
}

// The RGB views of the picture codecs, for the side-by-side picture and the tests.
bool read_png(const std::string& path, RgbImage& img, std::string& error) {
    std::vector<uint8_t> file;
    Picture pic;
    // Needed by the decoder but dropped on return, since an RgbImage is all the caller gets.
    PictureExtras extras;
    if (!read_whole_file(path, file, error) || !decode_png(file, path, pic, extras, error)) return false;
    img = picture_to_rgb(pic);
    return true;
}

bool write_png(const std::string& path, const RgbImage& img, std::string& error) {
    std::vector<uint8_t> file;
    if (!encode_png(rgb_to_picture(img), PictureExtras{}, file, error)) {
        // The encoder is not given the path, unlike the decoder above, so it is added to the
        // message here.
        error = path + ": " + error;
        return false;
    }
    return write_whole_file(path, file, error);
}

bool read_jpeg(const std::string& path, RgbImage& img, std::string& error) {
    std::vector<uint8_t> file;
    Picture pic;
    PictureExtras extras;
    if (!read_whole_file(path, file, error) || !decode_jpeg(file, path, pic, extras, error)) return false;
    img = picture_to_rgb(pic);
    return true;
}

bool write_jpeg(const std::string& path, const RgbImage& img, int quality, std::string& error) {
    std::vector<uint8_t> file;
    if (!encode_jpeg(rgb_to_picture(img), PictureExtras{}, quality, file, error)) {
        error = path + ": " + error;
        return false;
    }
    return write_whole_file(path, file, error);
}

} // namespace wdn_tool
