// One frame through the library's entry point.
#ifndef WDN_TOOLS_DENOISE_CALL_H
#define WDN_TOOLS_DENOISE_CALL_H

#include <cstdint>
#include <string>

#include "wdn.h"
#include "tools/frame.h"
#include "tools/noise.h"

namespace wdn_tool {

struct FrameSettings {
    uint32_t segmentHeight = 512;
    uint32_t overlap = 32;
    uint32_t lumaComplexity = 1;
    uint32_t chromaComplexity = 1;
    bool denoiseLuma = true;   // false: processFlags 1, the luma plane is not touched
    bool denoiseCb = true;     // false: the Cb component is put back as it was
    bool denoiseCr = true;
    DenoiseParams lumaParams{};
    DenoiseParams chromaParams{};
};

// Q20 words of a threshold in coefficient units, limited to what the library takes.
uint32_t threshold_q20(double value);
void fill_set(DenoiseThresholdSet& set, const PlaneThresholds& t);

using EntryPoint = int (*)(DenoiseRequest*);

// Denoises the planes in place through `entry` (camera_denoising_manager of whichever copy of the
// library the caller holds). Returns false when the library refused the frame (the frame is then
// unchanged). Does nothing when no plane is to be denoised. Planes are tightly packed; `cb` is
// used with plane format 1 only.
bool denoise_planes(EntryPoint entry, uint32_t width, uint32_t height, uint32_t subsampling, uint32_t planeFormat,
                    uint8_t* y, uint8_t* chroma, uint8_t* cb, const FrameSettings& settings);
bool denoise_frame_via(EntryPoint entry, Frame& frame, const FrameSettings& settings);
// Through the entry point linked into the caller.
inline bool denoise_frame(Frame& frame, const FrameSettings& settings) {
    return denoise_frame_via(camera_denoising_manager, frame, settings);
}

} // namespace wdn_tool

#endif
