// File formats: raw bytes as they are, PNG through libpng's simplified API, JPEG through libjpeg.
#include "tools/image_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csetjmp>
#include <memory>
#include <new>

#ifdef WDN_TOOL_HAVE_PNG
#include <png.h>
#endif
#ifdef WDN_TOOL_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace wdn_tool {

namespace {
// Maps names and extensions to file formats and moves whole files between disk and memory, as
// plain bytes or as packed 8-bit RGB pictures. Readers and writers return false with a message
// that starts with the path. The PNG and JPEG readers check the header's size against the pixel
// limit before they allocate, and if memory still runs out they release the library's state and
// let std::bad_alloc pass to the caller. Where a library is not built in, functions of the same
// signature only report that.
std::string lower(std::string s) {
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// True means refused, with error already set. 16384x16384 is exactly 268435456 pixels and passes;
// 32-bit sizes cannot overflow the 64-bit product. Unused when neither PNG nor JPEG is built in.
[[maybe_unused]] bool too_large(const std::string& path, uint64_t width, uint64_t height, std::string& error) {
    if (width * height <= kMaxPicturePixels) return false;
    error = path + ": " + std::to_string(width) + "x" + std::to_string(height) + " is more than wdn reads (at most " +
            std::to_string(kMaxPicturePixels) + " pixels)";
    return true;
}
} // namespace

// Case is ignored, and out is written only on a match. find_layout gets the lowered name, so NV21
// is accepted here.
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
    // A dot before the last slash belongs to a folder: in a.b/frame the dot at 1 precedes the
    // slash at 3, so there is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = lower(path.substr(dot + 1));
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
    default: return false;
    }
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    out.clear();
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart, and errno is saved
    // before fclose can change it.
    bool failed = std::ferror(f) != 0;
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
    // Empty data skips fwrite, as data() may then be null; a short count means failure.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int saved = errno;
    // fclose comes first in the expression so that it runs even after a failed write. It flushes
    // buffered bytes, so its failure counts too.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) error = path + ": cannot write: " + std::strerror(saved ? saved : errno);
    return ok;
}

#ifdef WDN_TOOL_HAVE_PNG
bool read_png(const std::string& path, RgbImage& img, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = path + ": not a readable PNG file (" + png.message + ")";
        return false;
    }
    // From a successful begin until finish_read, png holds libpng's state, which each early way
    // out has to free.
    if (too_large(path, png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    img.width = png.width;
    img.height = png.height;
    try {
        // Three bytes a pixel; the limit checked above keeps this below 2^32, at most 805306368.
        img.rgb.resize(PNG_IMAGE_SIZE(png));
    } catch (const std::bad_alloc&) {
        png_image_free(&png); // the caller reports the failure; libpng's state goes first
        throw;
    }
    if (!png_image_finish_read(&png, nullptr, img.rgb.data(), 0, nullptr)) {
        error = path + ": damaged PNG file (" + png.message + ")";
        png_image_free(&png);
        return false;
    }
    return true;
}

bool write_png(const std::string& path, const RgbImage& img, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = img.width;
    png.height = img.height;
    png.format = PNG_FORMAT_RGB;
    // Stride 0 means tightly packed rows, so img.rgb must hold width * height * 3 bytes.
    if (!png_image_write_to_file(&png, path.c_str(), 0, img.rgb.data(), 0, nullptr)) {
        error = path + ": cannot write PNG (" + png.message + ")";
        return false;
    }
    return true;
}
#else
bool read_png(const std::string& path, RgbImage&, std::string& error) {
    error = path + ": this build of wdn has no PNG support";
    return false;
}
bool write_png(const std::string& path, const RgbImage&, std::string& error) {
    error = path + ": this build of wdn has no PNG support";
    return false;
}
#endif

#ifdef WDN_TOOL_HAVE_JPEG
namespace {
struct JpegError {
    // Must stay first: libjpeg knows only the address of mgr, and jpeg_fail casts that to
    // JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    uint64_t width, height; // from the header, when it was read
};

// Replaces libjpeg's default handler, which would end the process. The text is formatted before
// the jump, while cinfo is still intact, and control resumes at the setjmp in decode_jpeg or
// encode_jpeg.
void jpeg_fail(j_common_ptr cinfo) {
    JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Decodes into img, whose storage exists before setjmp so that no destructor is skipped.
bool decode_jpeg(FILE* f, RgbImage& img, JpegError& err) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    // Set before the decoder is created, since any later libjpeg error jumps back here; this
    // second return frees the decoder and reports failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    err.width = cinfo.image_width;
    err.height = cinfo.image_height;
    // Leaves message empty; read_jpeg recognises this case from width and height.
    if (err.width * err.height > kMaxPicturePixels) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    img.width = cinfo.output_width;
    img.height = cinfo.output_height;
    try {
        img.rgb.resize(size_t(img.width) * img.height * 3);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&cinfo); // the caller reports the failure; libjpeg's state goes first
        throw;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline advances with each row read: at width 640, row 2 starts at byte 2 * 640
        // * 3 = 3840.
        JSAMPROW row = img.rgb.data() + size_t(cinfo.output_scanline) * img.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool encode_jpeg(FILE* f, const RgbImage& img, int quality, JpegError& err) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = img.width;
    cinfo.image_height = img.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so they follow it, and they would overwrite a quality
    // set earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.rgb.data() + size_t(cinfo.next_scanline) * img.width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}
} // namespace

bool read_jpeg(const std::string& path, RgbImage& img, std::string& error) {
    struct Close {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, Close> f(std::fopen(path.c_str(), "rb")); // closed on every way out
    if (!f) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // Zeroed, so a failure before the header is read leaves 0x0, which passes too_large and gets
    // the decoder's message.
    JpegError err{};
    bool ok = decode_jpeg(f.get(), img, err);
    f.reset();
    // too_large writes its own message: 20000x20000 is 400000000 pixels, above 268435456, so the
    // file is reported as too big and not as unreadable.
    if (!ok && !too_large(path, err.width, err.height, error))
        error = path + ": not a readable JPEG file (" + err.message + ")";
    return ok;
}

bool write_jpeg(const std::string& path, const RgbImage& img, int quality, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    JpegError err{};
    bool ok = encode_jpeg(f, img, quality, err);
    ok = (std::fclose(f) == 0) && ok;
    // An empty message means libjpeg raised no error and fclose failed, so errno gives the reason.
    if (!ok) error = path + ": cannot write JPEG (" + (err.message[0] ? err.message : std::strerror(errno)) + ")";
    return ok;
}
#else
bool read_jpeg(const std::string& path, RgbImage&, std::string& error) {
    error = path + ": this build of wdn has no JPEG support";
    return false;
}
bool write_jpeg(const std::string& path, const RgbImage&, int, std::string& error) {
    error = path + ": this build of wdn has no JPEG support";
    return false;
}
#endif

} // namespace wdn_tool
