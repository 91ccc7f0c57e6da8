// RGB pictures and their conversion to and from YUV frames (full-range BT.601, as in JPEG).
#ifndef WDN_TOOLS_COLOR_H
#define WDN_TOOLS_COLOR_H

#include <cstdint>
#include <vector>

#include "tools/frame.h"

namespace wdn_tool {

struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // width * height * 3, rows packed
};

// Converts a picture to a frame of the given subsampling and plane format. Chroma is the rounded
// mean of each pixel block's Cb and Cr. The library needs even sizes, so an odd last column or row
// is repeated; frame_to_rgb with the picture's own size drops it again.
Frame rgb_to_frame(const RgbImage& img, uint32_t subsampling, uint32_t planeFormat);
// Converts a frame back, repeating each chroma sample over its block, and keeps the top-left
// width x height pixels.
RgbImage frame_to_rgb(const Frame& frame, uint32_t width, uint32_t height);

} // namespace wdn_tool

#endif
