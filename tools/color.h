// RGB pictures and their conversion to and from YUV frames (full-range BT.601, as in JPEG).
#ifndef WDN_TOOLS_COLOR_H
#define WDN_TOOLS_COLOR_H

#include <cstdint>
#include <vector>

#include "tools/frame.h"
#include "tools/picture.h"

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

// The frame the library denoises for a picture: Y Cb Cr as rgb_to_frame makes them from RGB, the
// stored Y Cb Cr of a JPEG as they are, grey as luma with neutral chroma; 16-bit samples scaled
// to 8 bits. Alpha plays no part.
Frame picture_to_frame(const Picture& pic, uint32_t subsampling, uint32_t planeFormat);
// Adds what the denoise changed in the frame (after - before) to the picture's own samples, at
// their precision: luma pixel for pixel, the chroma change bilinearly interpolated to full
// resolution, so the picture keeps its own chroma detail and nothing that the denoise left alone
// moves. Alpha is untouched. True when any sample changed.
bool apply_frame_change(Picture& pic, const Frame& before, const Frame& after);
// A JPEG's stored Y Cb Cr as RGB (full-range BT.601), for writing it as PNG.
void ycbcr_to_rgb(Picture& pic);
// 8-bit RGB views of a picture and back (grey repeated, alpha left out, 16 bits rounded to 8).
RgbImage picture_to_rgb(const Picture& pic);
Picture rgb_to_picture(const RgbImage& img);

} // namespace wdn_tool

#endif
