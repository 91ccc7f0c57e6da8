// Fills the request from the tool's frame: plane format 0 hands the interleaved (Cr, Cb) plane
// over as it is, plane format 1 the two chroma planes.
#include "tools/denoise_call.h"

#include <cmath>
#include <cstddef>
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

namespace {
// One chroma component's samples out of its storage (every second byte of interleaved pairs, or
// its own plane), and back.
void copy_component(const uint8_t* from, size_t count, size_t step, uint8_t* to) {
    for (size_t i = 0; i < count; i++) to[i] = from[i * step];
}
void put_component(const uint8_t* from, size_t count, size_t step, uint8_t* to) {
    for (size_t i = 0; i < count; i++) to[i * step] = from[i];
}
} // namespace

bool denoise_planes(EntryPoint entry, uint32_t width, uint32_t height, uint32_t subsampling, uint32_t planeFormat,
                    uint8_t* y, uint8_t* chroma, uint8_t* cb, const FrameSettings& s) {
    if (!s.denoiseLuma && !s.denoiseCb && !s.denoiseCr) return true;
    // The library always denoises both chroma components; a component to be kept is put back.
    const size_t count = size_t(chroma_width(width, subsampling)) * chroma_height(height, subsampling);
    const size_t step = planeFormat == 1 ? 1 : 2;
    uint8_t* cr = chroma;
    uint8_t* cbAt = planeFormat == 1 ? cb : chroma + 1;
    std::vector<uint8_t> keepCr, keepCb;
    if (!s.denoiseCr) {
        keepCr.resize(count);
        copy_component(cr, count, step, keepCr.data());
    }
    if (!s.denoiseCb) {
        keepCb.resize(count);
        copy_component(cbAt, count, step, keepCb.data());
    }

    DenoiseRequest req{};
    req.width = width;
    req.height = height;
    req.subsampling = subsampling;
    req.overlapRows = s.overlap;
    req.lumaParams = &s.lumaParams;
    req.chromaParams = &s.chromaParams;
    req.lumaPlane = y;
    req.chromaPlane = chroma;
    req.cbPlane = planeFormat == 1 ? cb : nullptr;
    req.planeFormat = planeFormat;
    req.segmentHeight = s.segmentHeight;
    req.processFlags = s.denoiseLuma ? 0 : 1;
    req.lumaComplexity = s.lumaComplexity;
    req.chromaComplexity = s.chromaComplexity;
    if (entry(&req) != 1) return false;

    if (!s.denoiseCr) put_component(keepCr.data(), count, step, cr);
    if (!s.denoiseCb) put_component(keepCb.data(), count, step, cbAt);
    return true;
}

bool denoise_frame_via(EntryPoint entry, Frame& frame, const FrameSettings& s) {
    return denoise_planes(entry, frame.width, frame.height, frame.subsampling, frame.planeFormat, frame.y.data(),
                          frame.chroma.data(), frame.planeFormat == 1 ? frame.cb.data() : nullptr, s);
}

} // namespace wdn_tool
