// Odd last column and row of the half-resolution pipeline: their means and their corrections, one
// pixel pair (or the lone corner) at a time. They are a column and a row of the segment, so plain
// code suffices beside the 2x2 kernels that take the whole blocks.
#include "denoise/half_resolution_edges.h"

#include <cstddef>

#include "common/numeric.h"

namespace {

using wdn::clamp255;
using wdn::wrap16;

inline uint8_t corrected(uint8_t p, int32_t e) { return clamp255(wrap16(p + e)); }

}  // namespace

void wdn::half_resolution_edge_means(const RowStores& image, uint32_t height, int16_t* plane) {
    const uint32_t w = image.width;
    const size_t stride = w;
    if (w & 1) {
        const uint32_t x = w - 1, i = w >> 1;
        for (uint32_t y = 0; y < height; y += 2) {
            const int32_t a = image.row(y)[x];
            const int32_t c = y + 1 < height ? image.row(y + 1)[x] : a;
            plane[(y >> 1) * stride + i] = static_cast<int16_t>((a + c + 1) >> 1);
        }
    }
    if (height & 1) {
        const uint8_t* last = image.row(height - 1);
        int16_t* band = plane + (height >> 1) * stride;
        for (uint32_t i = 0; i < (w >> 1); i++)
            band[i] = static_cast<int16_t>((last[2 * i] + last[2 * i + 1] + 1) >> 1);
    }
}

void wdn::half_resolution_edge_fold_back(uint8_t* frameRows, const int16_t* lowDenoised, uint32_t width,
                                         uint32_t rows) {
    const size_t stride = width;
    if (width & 1) {
        const uint32_t x = width - 1, i = width >> 1;
        for (uint32_t y = 0; y < rows; y += 2) {
            uint8_t* p0 = frameRows + y * stride + x;
            const int16_t denoised = lowDenoised[(y >> 1) * stride + i];
            if (y + 1 < rows) {
                uint8_t* p1 = p0 + stride;
                const int32_t e = wrap16(denoised - ((*p0 + *p1 + 1) >> 1));
                *p0 = corrected(*p0, e);
                *p1 = corrected(*p1, e);
            } else {
                *p0 = corrected(*p0, wrap16(denoised - *p0));
            }
        }
    }
    if (rows & 1) {
        uint8_t* last = frameRows + (rows - 1) * stride;
        const int16_t* band = lowDenoised + (rows >> 1) * stride;
        for (uint32_t i = 0; i < (width >> 1); i++) {
            uint8_t* p = last + 2 * i;
            const int32_t e = wrap16(band[i] - ((p[0] + p[1] + 1) >> 1));
            p[0] = corrected(p[0], e);
            p[1] = corrected(p[1], e);
        }
    }
}
