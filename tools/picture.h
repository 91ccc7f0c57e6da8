// A picture as it was stored (grey or colour, alpha, 8 or 16 bits) and what travels with it from
// the input file to the output file unchanged.
#ifndef WDN_TOOLS_PICTURE_H
#define WDN_TOOLS_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace wdn_tool {

// What the colour samples are: grey, R G B, or the Y Cb Cr a JPEG stores (kept as they are so a
// JPEG is never converted to RGB and back).
enum class PictureModel { Grey, Rgb, YCbCr };

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    PictureModel model = PictureModel::Rgb;
    bool alpha = false;           // a last channel, never changed by the denoise
    int depth = 8;                // bits per sample, 8 or 16
    std::vector<uint16_t> samples; // width * height * channels(), rows packed, channels interleaved

    int channels() const { return (model == PictureModel::Grey ? 1 : 3) + (alpha ? 1 : 0); }
    int colour_channels() const { return model == PictureModel::Grey ? 1 : 3; }
};

// What the input carried besides its pixels.
struct PictureExtras {
    // PNG ancillary chunks as stored (type and data), and where they stood.
    struct Chunk {
        char type[5];
        std::vector<uint8_t> data;
        uint8_t location; // libpng's position flags: before the palette, before or after the image data
    };
    std::vector<Chunk> chunks;
    // The PNG's transparent colour, background and significant bits, meaningful only while the
    // output keeps the input's colour type and bit depth (sameLayout).
    bool sameLayout = true;
    bool haveTrns = false, haveBkgd = false, haveSbit = false;
    uint16_t trns[3] = {}, bkgd[3] = {};
    uint8_t sbit[4] = {};

    // JPEG APPn and COM markers, in file order.
    struct Marker {
        int code;
        std::vector<uint8_t> data;
    };
    std::vector<Marker> markers;
    bool fromJpeg = false;
    int sampling[3][2] = {}; // the JPEG's horizontal and vertical sampling factor per component
};

// Decoders of whole files in memory; `name` is used in messages. A warning of the codec about
// corrupt or missing data fails the picture; a header that claims more pixels than wdn reads, or
// more than a file of that length can hold, is refused before anything is allocated for it.
bool decode_png(const std::vector<uint8_t>& file, const std::string& name, Picture& pic, PictureExtras& extras,
                std::string& error);
bool decode_jpeg(const std::vector<uint8_t>& file, const std::string& name, Picture& pic, PictureExtras& extras,
                 std::string& error);

// The zlib level of written PNGs: on a 13 MP camera picture level 4 encodes in 0.36 of the time
// of the default level 6 for a file 1 % smaller (bench/picture_bench); level 1 takes 0.15 of the
// time for a file 17 % larger.
constexpr int kPngCompressionLevel = 4;

// Encoders to memory, carrying `extras`: a PNG writes the chunks, a JPEG the markers
// (extras_for_other_format moves them across).
bool encode_png(const Picture& pic, const PictureExtras& extras, std::vector<uint8_t>& file, std::string& error,
                int level = kPngCompressionLevel);
bool encode_jpeg(const Picture& pic, const PictureExtras& extras, int quality, std::vector<uint8_t>& file,
                 std::string& error);

} // namespace wdn_tool

#endif
