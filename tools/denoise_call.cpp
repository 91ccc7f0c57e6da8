// Fills the request from the tool's frame: plane format 0 hands the interleaved (Cr, Cb) plane
// over as it is, plane format 1 the two chroma planes.
#include "tools/denoise_call.h"

#include <cmath>
#include <vector>

namespace wdn_tool {

uint32_t threshold_q20(double value) {
    double q = std::round(value * 1048576.0);
    if (!(q > 0)) return 0;
    return q >= double(WDN_MAX_THRESHOLD_Q20) ? WDN_MAX_THRESHOLD_Q20 : uint32_t(q);
}

void fill_set(DenoiseThresholdSet& set, const PlaneThresholds& t) {
    for (int k = 0; k < 4; k++) {
        set.bandThresholdQ20[k] = threshold_q20(t.band[k]);
        set.diagonalThresholdQ20[k] = threshold_q20(t.diagonal[k]);
    }
}

bool denoise_frame(Frame& frame, const FrameSettings& s) {
    if (!s.denoiseLuma && !s.denoiseCb && !s.denoiseCr) return true;
    // The library always denoises both chroma components; a component to be kept is put back.
    std::vector<uint8_t> keepCr, keepCb;
    if (!s.denoiseCr) keepCr = frame.cr_plane();
    if (!s.denoiseCb) keepCb = frame.cb_plane();

    DenoiseRequest req{};
    req.width = frame.width;
    req.height = frame.height;
    req.subsampling = frame.subsampling;
    req.overlapRows = s.overlap;
    req.lumaParams = &s.lumaParams;
    req.chromaParams = &s.chromaParams;
    req.lumaPlane = frame.y.data();
    req.chromaPlane = frame.chroma.data();
    req.cbPlane = frame.planeFormat == 1 ? frame.cb.data() : nullptr;
    req.planeFormat = frame.planeFormat;
    req.segmentHeight = s.segmentHeight;
    req.processFlags = s.denoiseLuma ? 0 : 1;
    req.lumaComplexity = s.lumaComplexity;
    req.chromaComplexity = s.chromaComplexity;
    if (camera_denoising_manager(&req) != 1) return false;

    if (!s.denoiseCr || !s.denoiseCb) {
        std::vector<uint8_t> cr = s.denoiseCr ? frame.cr_plane() : keepCr;
        std::vector<uint8_t> cb = s.denoiseCb ? frame.cb_plane() : keepCb;
        frame.set_chroma(cr, cb);
    }
    return true;
}

} // namespace wdn_tool
