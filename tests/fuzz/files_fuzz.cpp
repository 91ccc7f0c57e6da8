// What the wdn tool reads from its users: PNG and JPEG files, tuning files and command lines. The
// first byte picks the reader, the rest is the file or the arguments (separated by NUL bytes).
// Every input must end in a value or a refusal, never in a crash, a sanitizer report or a leak;
// a picture that is read must be within the size limit, make a frame of every subsampling, take
// a change, and be written again in its own format and in the other one.
//
// Pictures whose header claims more than kFuzzPixels are skipped before they are read: a few
// hundred bytes can claim a picture of tens of megapixels that takes the decoder seconds per
// input (a progressive JPEG claiming 7680x10240 took over 25 s), so such inputs would only make
// the run slow and its outcome depend on time. The tool's own limit on claimed sizes is tested
// with the tool (tests/tool).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/color.h"
#include "tools/image_files.h"
#include "tools/options.h"
#include "tools/picture.h"
#include "tools/picture_metadata.h"
#include "tools/tuning.h"

using namespace wdn_tool;

namespace {
constexpr uint64_t kFuzzPixels = uint64_t(1) << 20;

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

// The largest area the bytes claim: a PNG's IHDR (which must be the first chunk), or every JPEG
// frame header anywhere in the bytes (the decoder skips stray bytes between markers, so the
// marker is looked for everywhere rather than only where the segments say it should be).
uint64_t claimed_pixels(const uint8_t* data, size_t size, bool png) {
    if (png) {
        if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return 0;
        return uint64_t(be32(data + 16)) * be32(data + 20);
    }
    uint64_t most = 0;
    for (size_t i = 0; i + 9 <= size; i++) {
        const uint8_t m = data[i + 1];
        // Start-of-frame markers C0..CF, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // conditioning); the header is length, precision, height, width.
        if (data[i] != 0xFF || m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        most = std::max(most, uint64_t(be16(data + i + 5)) * be16(data + i + 7));
    }
    return most;
}

// A picture that is read is within the size limit, makes a frame of every subsampling, takes a
// change of that frame with its size kept, and encodes again with what it carried.
void picture(const uint8_t* data, size_t size, bool png) {
    if (claimed_pixels(data, size, png) > kFuzzPixels) return;
    std::vector<uint8_t> file(data, data + size);
    Picture pic;
    PictureExtras extras;
    std::string error;
    bool ok = png ? decode_png(file, "fuzz", pic, extras, error) : decode_jpeg(file, "fuzz", pic, extras, error);
    if (!ok) {
        if (error.empty()) wdn_test::finding("a refused picture without a message");
        if (error.find('\n') != std::string::npos) wdn_test::finding("a message of more than one line");
        return;
    }
    if (uint64_t(pic.width) * pic.height > kMaxPicturePixels) wdn_test::finding("a picture beyond the size limit");
    if (pic.samples.size() != size_t(pic.width) * pic.height * pic.channels()) wdn_test::finding("samples and size disagree");
    for (uint32_t sub : {0u, 1u, 2u}) {
        Frame before = picture_to_frame(pic, sub, 1);
        Frame after = before;
        for (uint8_t& v : after.y) v = uint8_t(255 - v);
        Picture changed = pic;
        apply_frame_change(changed, before, after);
        if (changed.samples.size() != pic.samples.size()) wdn_test::finding("the change resized the picture");
    }
    std::vector<uint8_t> again;
    if (png ? !encode_png(pic, extras, again, error, 1) : !encode_jpeg(pic, extras, 75, again, error))
        wdn_test::finding("a picture that was read cannot be written");
    // And in the other format, with what crosses over.
    PictureExtras other = extras_for_other_format(extras, !png);
    if (png) {
        if (!encode_jpeg(pic, other, 75, again, error)) wdn_test::finding("a PNG that was read cannot be written as JPEG");
    } else {
        ycbcr_to_rgb(pic);
        if (!encode_png(pic, other, again, error, 1)) wdn_test::finding("a JPEG that was read cannot be written as PNG");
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
        wdn_test::finding("a refused command line without a message");
    if (error.find('\n') != std::string::npos) wdn_test::finding("a message of more than one line");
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
            wdn_test::finding("a refused tuning file without a message");
        break;
    }
    case 1: picture(data, size, true); break;
    case 2: picture(data, size, false); break;
    default: command_line(data, size); break;
    }
    return 0;
}
