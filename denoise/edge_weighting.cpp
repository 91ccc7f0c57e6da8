// Scalar reference of the edge-weighted shrinkage of one level's detail bands, value by value.
#include <cstddef>
#include <cstdint>

#include "common/numeric.h"
#include "denoise/denoise_kernels.h"
#include "wdn.h"

namespace {

// The smoothed low band is formed in 16 bits and wraps.
using wdn::wrap16;

inline uint32_t magnitude(int32_t v) { return static_cast<uint32_t>(v < 0 ? -v : v); }

// Shrinks one coefficient c with gradient g and soft threshold t. The products are formed in 64
// bits so that parameters outside the documented ranges stay defined; inside them (weights up
// to 32768) the results equal the 32-bit ones.
int16_t shrink(int16_t c, uint32_t g, uint32_t edgeLimit, int32_t flatWeight, int32_t edgeGain,
               int32_t t) {
    const uint32_t gc = g < edgeLimit ? g : edgeLimit;
    const int64_t w = flatWeight + static_cast<int64_t>(gc) * edgeGain;
    const int64_t a = c < 0 ? -static_cast<int64_t>(c) : c;
    const int64_t s = (w * a + 16384) >> 15;
    const int64_t r = s > a - t ? s : a - t;
    const int64_t out = c > 0 ? r : -r;
    return static_cast<int16_t>(static_cast<uint16_t>(out));
}

// The three low-band rows around processed row y: row -1 mirrors to row 1 and row Hl
// replicates row Hl-1. A low band of one row uses that row for all three.
struct LowRows {
    const int16_t* up;
    const int16_t* mid;
    const int16_t* down;
    uint32_t wl;

    // Low-band column x, replicating the last column past the right end.
    uint32_t col(uint32_t x) const { return x < wl ? x : wl - 1; }
    int32_t vs(uint32_t x) const {
        const uint32_t c = col(x);
        return wrap16(up[c] + 2 * mid[c] + down[c]);
    }
    int32_t vd(uint32_t x) const {
        const uint32_t c = col(x);
        return wrap16(mid[c] - down[c]);
    }
};

}  // namespace

extern "C" void edge_weighting_split_rows_c(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t width,
                                            uint32_t height, uint32_t stride, int32_t flatWeight, uint32_t edgeLimit,
                                            int32_t threshold, int32_t diagonalThreshold, int32_t edgeGain,
                                            uint32_t firstRow, uint32_t endRow) {
    if (edgeLimit == 0) return;
    const uint32_t wl = (width + 1) >> 1, hl = (height + 1) >> 1;
    const uint32_t cols = width >> 1, rows = height >> 1;
    const uint32_t end = endRow < rows ? endRow : rows;
    for (uint32_t y = firstRow; y < end; y++) {
        const uint32_t up = y == 0 ? (hl > 1 ? 1 : 0) : y - 1;
        const uint32_t down = y + 1 < hl ? y + 1 : hl - 1;
        const LowRows low{plane + static_cast<size_t>(up) * stride, plane + static_cast<size_t>(y) * stride,
                          plane + static_cast<size_t>(down) * stride, wl};
        int16_t* hband = plane + static_cast<size_t>(y) * stride + wl;
        int16_t* vband = lower + static_cast<size_t>(y) * lowerStride;
        int16_t* dband = vband + wl;
        for (uint32_t x = 0; x < cols; x++) {
            // vd[-1] mirrors vd[1] (which itself replicates vd[0] in a one-column low band).
            const int32_t vd_left = x == 0 ? low.vd(1) : low.vd(x - 1);
            const uint32_t gh = magnitude(low.vs(x) - low.vs(x + 1));
            const uint32_t gv = magnitude(vd_left + 2 * low.vd(x) + low.vd(x + 1));
            const uint32_t gd = (gh + gv) >> 1;
            hband[x] = shrink(hband[x], gh, edgeLimit, flatWeight, edgeGain, threshold);
            vband[x] = shrink(vband[x], gv, edgeLimit, flatWeight, edgeGain, threshold);
            dband[x] = shrink(dband[x], gd, edgeLimit, flatWeight, edgeGain, diagonalThreshold);
        }
    }
}

extern "C" void edge_weighting_rows_c(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                      int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                      int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow,
                                      uint32_t endRow) {
    const size_t hl = (height + 1) >> 1;
    edge_weighting_split_rows_c(plane, plane + hl * stride, stride, width, height, stride, flatWeight, edgeLimit,
                                threshold, diagonalThreshold, edgeGain, firstRow, endRow);
}

extern "C" void edge_weighting_c(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                                 int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                                 int32_t diagonalThreshold, int32_t edgeGain) {
    edge_weighting_rows_c(plane, width, height, stride, flatWeight, edgeLimit, threshold, diagonalThreshold,
                          edgeGain, 0, height >> 1);
}

#if !defined(WDN_HAVE_NEON)
extern "C" void edge_weighting(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                               int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                               int32_t diagonalThreshold, int32_t edgeGain) {
    edge_weighting_c(plane, width, height, stride, flatWeight, edgeLimit, threshold, diagonalThreshold,
                     edgeGain);
}
#endif
