// Mirroring out and cropping back, for frames below the library's smallest plane size.
#include "tools/frame_pad.h"

#include <algorithm>

#include "wdn.h"

namespace wdn_tool {

// Enlarges planes by reflection and cuts them back to their top-left part, so that a small frame
// can pass through the library and return to its own size. Rows and columns both take their source
// position from the same index mapping. Chroma is split into components, reshaped in its own
// sample grid and stored back in the frame's plane format.
uint32_t mirror_index(uint64_t i, uint32_t n) {
    if (n <= 1) return 0;
    // The reflected pattern repeats after this many samples. With n = 4 the period is 6, so
    // positions 4, 5 and 6 read samples 2, 1 and 0. The early return for a single sample also
    // avoids a division by zero here.
    const uint64_t period = 2ull * (n - 1);
    i %= period;
    return static_cast<uint32_t>(i < n ? i : period - i);
}

std::vector<uint8_t> mirror_plane(const uint8_t* plane, uint32_t w, uint32_t h, uint32_t pw, uint32_t ph) {
    std::vector<uint8_t> out(size_t(pw) * ph);
    for (uint32_t y = 0; y < ph; y++) {
        const uint8_t* src = plane + size_t(mirror_index(y, h)) * w;
        uint8_t* dst = out.data() + size_t(y) * pw;
        std::copy(src, src + w, dst);
        for (uint32_t x = w; x < pw; x++) dst[x] = src[mirror_index(x, w)];
    }
    return out;
}

// A size that is already large enough passes through unchanged, each direction on its own.
void library_geometry(uint32_t w, uint32_t h, uint32_t sub, uint32_t& pw, uint32_t& ph) {
    // A halved direction needs twice the minimum in luma samples for its chroma.
    const uint32_t minW = sub == 1 ? WDN_MIN_SEGMENT_SIZE : 2 * WDN_MIN_SEGMENT_SIZE;
    const uint32_t minH = sub == 2 ? WDN_MIN_SEGMENT_SIZE : 2 * WDN_MIN_SEGMENT_SIZE;
    pw = std::max(w, minW);
    ph = std::max(h, minH);
}

namespace {

// Each chroma component through `reshape`, from the frame's chroma size to that of `to`.
template <class Reshape>
void reshape_chroma(const Frame& from, Frame& to, Reshape reshape) {
    std::vector<uint8_t> cr = from.cr_plane(), cb = from.cb_plane();
    // The target must already have its final geometry, because its chroma size is the size asked
    // of reshape.
    to.set_chroma(reshape(cr, from.cw(), from.ch(), to.cw(), to.ch()),
                  reshape(cb, from.cw(), from.ch(), to.cw(), to.ch()));
}

// The unused height keeps the signature that reshape_chroma calls. The source must be at least cw
// x ch.
std::vector<uint8_t> top_left(const std::vector<uint8_t>& p, uint32_t w, uint32_t, uint32_t cw, uint32_t ch) {
    std::vector<uint8_t> out(size_t(cw) * ch);
    for (uint32_t y = 0; y < ch; y++) std::copy_n(p.data() + size_t(y) * w, cw, out.data() + size_t(y) * cw);
    return out;
}

} // namespace

Frame pad_frame(const Frame& frame, uint32_t pw, uint32_t ph) {
    Frame out = make_frame(pw, ph, frame.subsampling, frame.planeFormat);
    out.y = mirror_plane(frame.y.data(), frame.width, frame.height, pw, ph);
    reshape_chroma(frame, out, [](const std::vector<uint8_t>& p, uint32_t w, uint32_t h, uint32_t cw, uint32_t ch) {
        return mirror_plane(p.data(), w, h, cw, ch);
    });
    return out;
}

Frame crop_frame(const Frame& frame, uint32_t w, uint32_t h) {
    Frame out = make_frame(w, h, frame.subsampling, frame.planeFormat);
    out.y = top_left(frame.y, frame.width, frame.height, w, h);
    reshape_chroma(frame, out, top_left);
    return out;
}

} // namespace wdn_tool
