// What the wdn tool reads from its users: PNG and JPEG files, tuning files and command lines. The
// first byte picks the reader, the rest is the file or the arguments (separated by NUL bytes).
// Every input must end in a value or a refusal, never in a crash, a sanitizer report or a leak;
// a picture that is read must be within the size limit and convert to every subsampling and back.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/color.h"
#include "tools/image_files.h"
#include "tools/options.h"
#include "tools/tuning.h"

using namespace wdn_tool;

namespace {
// The readers take a path, so each picture goes through a scratch file of this process.
const std::string& scratch(bool png) {
    static const std::string base = "/tmp/wdn_fuzz_files_" + std::to_string(getpid());
    static const std::string p = base + ".png", j = base + ".jpg";
    return png ? p : j;
}

void picture(const uint8_t* data, size_t size, bool png) {
    const std::string& path = scratch(png);
    std::string error;
    if (!write_whole_file(path, std::vector<uint8_t>(data, data + size), error)) return;
    RgbImage img;
    bool ok = png ? read_png(path, img, error) : read_jpeg(path, img, error);
    unlink(path.c_str());
    if (!ok) {
        if (error.empty()) wdn_fuzz::finding("a refused picture without a message");
        return;
    }
    if (uint64_t(img.width) * img.height > kMaxPicturePixels) wdn_fuzz::finding("a picture beyond the size limit");
    if (img.rgb.size() != size_t(img.width) * img.height * 3) wdn_fuzz::finding("pixels and size disagree");
    for (uint32_t sub : {0u, 1u, 2u}) {
        RgbImage back = frame_to_rgb(rgb_to_frame(img, sub, 1), img.width, img.height);
        if (back.width != img.width || back.height != img.height || back.rgb.size() != img.rgb.size())
            wdn_fuzz::finding("the conversion changed the picture's size");
    }
}

void command_line(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"wdn"};
    std::string arg;
    for (size_t i = 0; i < size && args.size() < 64; i++) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += char(data[i]);
        }
    }
    args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Options o;
    std::string error;
    if (!parse_options(int(argv.size()) - 1, argv.data(), o, error) && error.empty())
        wdn_fuzz::finding("a refused command line without a message");
    if (error.find('\n') != std::string::npos) wdn_fuzz::finding("a message of more than one line");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t kind = data[0] % 4;
    data++;
    size--;
    switch (kind) {
    case 0: {
        Tuning t;
        std::string error;
        if (!parse_tuning(std::string(reinterpret_cast<const char*>(data), size), t, error) && error.empty())
            wdn_fuzz::finding("a refused tuning file without a message");
        break;
    }
    case 1: picture(data, size, true); break;
    case 2: picture(data, size, false); break;
    default: command_line(data, size); break;
    }
    return 0;
}
