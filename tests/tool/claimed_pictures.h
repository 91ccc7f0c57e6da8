// Picture files whose header claims another size than the pixels they hold: a small picture is
// written, then its header is patched (the PNG's IHDR CRC redone). Readers that trust the header
// ask for the claimed size before they find the data short.
#ifndef WDN_TESTS_TOOL_CLAIMED_PICTURES_H
#define WDN_TESTS_TOOL_CLAIMED_PICTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/color.h"
#include "tools/image_files.h"

namespace wdn_test {

// The file's bytes; empty if the small picture could not be written or has no frame header. With
// `padTo`, zero bytes follow the picture up to that length, so the file is long enough for what
// its header claims and a reader gets as far as allocating the pixels.
inline std::vector<uint8_t> picture_claiming(const std::string& scratch, bool png, uint32_t width, uint32_t height,
                                             size_t padTo = 0) {
    wdn_tool::RgbImage img;
    img.width = 40;
    img.height = 36;
    img.rgb.assign(40 * 36 * 3, 100);
    std::string e;
    std::vector<uint8_t> b;
    if (!(png ? wdn_tool::write_png(scratch, img, e) : wdn_tool::write_jpeg(scratch, img, 90, e)) ||
        !wdn_tool::read_whole_file(scratch, b, e))
        return {};
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) b[at + i] = uint8_t(v >> (8 * (bytes - 1 - i)));
    };
    if (png) {
        // Signature (8), the chunk's length (4), then "IHDR", width, height and 5 more bytes, and the CRC.
        put(16, width, 4);
        put(20, height, 4);
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 12; i < 12 + 17; i++) {
            crc ^= b[i];
            for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        put(29, ~crc, 4);
        if (b.size() < padTo) b.resize(padTo, 0);
        return b;
    }
    size_t sof = 2; // the frame header: FF C0..C2, length, precision, height, width
    while (sof + 9 < b.size() && !(b[sof] == 0xFF && b[sof + 1] >= 0xC0 && b[sof + 1] <= 0xC2)) sof++;
    if (sof + 9 >= b.size()) return {};
    put(sof + 5, height, 2);
    put(sof + 7, width, 2);
    if (b.size() < padTo) b.resize(padTo, 0);
    return b;
}

} // namespace wdn_test

#endif
