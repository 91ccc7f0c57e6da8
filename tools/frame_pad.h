// Frames the library cannot take as they are (planes under its minimum size) are mirrored out to
// the nearest geometry it takes, denoised there, and cropped back to their own size.
#ifndef WDN_TOOLS_FRAME_PAD_H
#define WDN_TOOLS_FRAME_PAD_H

#include <cstdint>
#include <vector>

#include "tools/frame.h"

namespace wdn_tool {

// Sample i of a line of n samples (n > 0) extended by mirroring about its end samples, which are
// not repeated (..., x[2], x[1], x[0], x[1], ..., x[n-2], x[n-1], x[n-2], ...); a lone sample
// stands for every position.
uint32_t mirror_index(uint64_t i, uint32_t n);

// A w x h plane (row stride w) mirrored out to pw x ph (pw >= w, ph >= h).
std::vector<uint8_t> mirror_plane(const uint8_t* plane, uint32_t w, uint32_t h, uint32_t pw, uint32_t ph);

// The smallest geometry of at least w x h that the library takes for subsampling sub: every
// plane at least WDN_MIN_SEGMENT_SIZE samples wide and high.
void library_geometry(uint32_t w, uint32_t h, uint32_t sub, uint32_t& pw, uint32_t& ph);

// The frame mirrored out to pw x ph, each plane in its own sample grid; the same storage.
Frame pad_frame(const Frame& frame, uint32_t pw, uint32_t ph);

// The top-left w x h of a frame (its chroma to the chroma size of w x h); the same storage.
Frame crop_frame(const Frame& frame, uint32_t w, uint32_t h);

} // namespace wdn_tool

#endif
