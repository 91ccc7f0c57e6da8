// Shift-averaged denoising: the library runs on several shifted copies of a frame, each result is
// shifted back, and the results are averaged, so that the block grid of the first wavelet levels
// falls in a different place in each pass and its artefacts average out.
#ifndef WDN_TOOLS_PASSES_H
#define WDN_TOOLS_PASSES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tools/denoise_call.h"
#include "tools/frame.h"

namespace wdn_tool {

constexpr uint32_t kMaxPasses = 8;
// Passes of --quality best, picked from the measurement in tools/PASSES.md.
constexpr uint32_t kBestPasses = 4;
// Luma samples added to each axis of a shifted copy (chroma: this many of its own samples, halved
// on a subsampled axis), so that every sample of the frame is inside every copy.
constexpr uint32_t kShiftPad = 8;

// Where a pass puts the frame's first sample in its copy, in samples of the plane's own grid
// (luma and chroma alike, so 4:2:0 chroma is shifted in its own sample grid).
struct Shift {
    uint32_t dx, dy;
};

// The shifts of n passes (1..kMaxPasses), first (0,0):
//   2: (0,0) (1,1)                         both parities of the Haar level
//   4: (0,0) (1,3) (2,1) (3,2)             one shift in each of the four phases of the Haar level
//                                          and, per axis, of the first 5/3 level (phases mod 4)
//   8: the four above and the same moved by (2,2), taken mod 4: (2,2) (3,1) (0,3) (1,0)
//   3, 5, 6, 7: the first n of the eight.
std::vector<Shift> shifts_for_passes(uint32_t n);

// Copies a w x h plane (row stride w) into a dw x dh plane (dw, dh >= w + dx, h + dy) with its
// first sample at (dx, dy); the border is filled by mirroring about the edge samples (no
// wrap-around). Needs dw - w < w and dh - h < h.
void shift_plane(const uint8_t* src, uint32_t w, uint32_t h, uint8_t* dst, uint32_t dw, uint32_t dh, uint32_t dx,
                 uint32_t dy);
// dst[i] = (rows[0][i] + ... + rows[n - 1][i] + n / 2) / n for i < count: the mean of n passes
// (1..kMaxPasses), rounded once, half up.
void average_rows(const uint8_t* const* rows, uint32_t n, uint8_t* dst, size_t count);

// Runs `denoise` on one copy of the frame per shift (at most kMaxPasses; false for more) and
// writes the rounded mean back into the frame. One shift of (0,0) is the plain call on the frame
// itself; otherwise every copy is kShiftPad samples larger on each luma axis, holds its chroma as
// planes (plane format 1) whatever the frame's storage, and `denoise` gets it with the copy's
// segment height (segment_height_for(copy height, requestedSegmentHeight)). False when any call
// fails (the frame is then unchanged). The copies take N times the frame's size, padded (about
// 18 MB each for a 12 MP 4:2:0 frame).
// `reuse`, when given, keeps the copies and the worker threads from one call to the next, so that
// frames of one geometry (the frames of a raw file, repeated timing runs) neither fault fresh
// pages in nor start threads every time; the copies' contents between calls mean nothing.
class PassWorkers;
struct PassBuffers {
    std::vector<Frame> copies;
    std::shared_ptr<PassWorkers> workers;
};
using FrameDenoiser = std::function<bool(Frame&, const FrameSettings&)>;
bool denoise_shifted(Frame& frame, const FrameSettings& settings, uint32_t requestedSegmentHeight,
                     const std::vector<Shift>& shifts, const FrameDenoiser& denoise = denoise_frame,
                     PassBuffers* reuse = nullptr);

} // namespace wdn_tool

#endif
