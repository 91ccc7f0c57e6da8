// Reading and writing the tool's file formats: raw YUV, PNG and JPEG.
#ifndef WDN_TOOLS_IMAGE_FILES_H
#define WDN_TOOLS_IMAGE_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/color.h"
#include "tools/frame.h"

namespace wdn_tool {

enum class FileKind { Raw, Png, Jpeg };

struct FileFormat {
    FileKind kind = FileKind::Raw;
    const Layout* layout = nullptr; // raw only; nullptr while not yet known (".yuv" without -f)
};

// A -f value: "png", "jpeg"/"jpg" or a raw layout name.
bool parse_format(const std::string& name, FileFormat& out);
// From the file's extension (case-insensitive): .png, .jpg/.jpeg, .yuv/.raw (layout unknown) or
// a layout name such as .nv21.
bool format_from_extension(const std::string& path, FileFormat& out);
// "png", "jpeg" or the layout name.
std::string format_name(const FileFormat& f);
// Whether this build can read and write the kind (PNG and JPEG need their libraries).
bool format_supported(FileKind kind);

// The largest picture wdn reads, in pixels (16384 x 16384, beyond any camera frame). A PNG or JPEG
// whose header gives more is refused before anything is allocated for it.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 28;

// Whole file into memory; false with a message naming the file and the reason.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error);
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& data, std::string& error);

bool read_png(const std::string& path, RgbImage& img, std::string& error);
bool write_png(const std::string& path, const RgbImage& img, std::string& error);
bool read_jpeg(const std::string& path, RgbImage& img, std::string& error);
bool write_jpeg(const std::string& path, const RgbImage& img, int quality, std::string& error);

} // namespace wdn_tool

#endif
