// Full-range BT.601 conversion: Y = 0.299 R + 0.587 G + 0.114 B, Cb and Cr centred on 128.
#include "tools/color.h"

#include <algorithm>
#include <cmath>

namespace wdn_tool {

namespace {
// Pictures become YUV frames and come back through two mirrored functions. rgb_to_frame writes
// luma pixel by pixel but holds chroma as doubles until each block is averaged, so chroma is
// rounded only once. frame_to_rgb looks up the chroma sample covering each pixel and inverts the
// matrix. Both finish in clamp_round, which limits the value before the cast so that it cannot
// wrap.
uint8_t clamp_round(double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); }
} // namespace

Frame rgb_to_frame(const RgbImage& img, uint32_t sub, uint32_t planeFormat) {
    uint32_t w = img.width + (img.width & 1), h = img.height + (img.height & 1);
    Frame f = make_frame(w, h, sub, planeFormat);
    std::vector<double> cbf(size_t(w) * h), crf(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++) {
        // Padding rows reread the last picture row. With height 0 the loop never runs, so height -
        // 1 cannot wrap here.
        uint32_t sy = std::min(y, img.height - 1);
        for (uint32_t x = 0; x < w; x++) {
            uint32_t sx = std::min(x, img.width - 1);
            const uint8_t* p = &img.rgb[(size_t(sy) * img.width + sx) * 3];
            double r = p[0], g = p[1], b = p[2];
            size_t i = size_t(y) * w + x;
            f.y[i] = clamp_round(0.299 * r + 0.587 * g + 0.114 * b);
            // The weights of each chroma sum to zero, so any grey gives 128. Pure blue gives
            // 255.5, left unclamped until after averaging.
            cbf[i] = 128.0 - 0.168735892 * r - 0.331264108 * g + 0.5 * b;
            crf[i] = 128.0 + 0.5 * r - 0.418687589 * g - 0.081312411 * b;
        }
    }
    uint32_t cw = f.cw(), chh = f.ch();
    // Subsampling 1 averages blocks 1 wide and 2 tall, 2 takes 2 wide and 1 tall, and other values
    // take 2x2.
    uint32_t bx = sub == 1 ? 1 : 2, by = sub == 2 ? 1 : 2;
    std::vector<uint8_t> cr(size_t(cw) * chh), cbp(size_t(cw) * chh);
    for (uint32_t y = 0; y < chh; y++)
        for (uint32_t x = 0; x < cw; x++) {
            double sb = 0, sr = 0;
            for (uint32_t j = 0; j < by; j++)
                for (uint32_t i = 0; i < bx; i++) {
                    size_t k = size_t(y * by + j) * w + x * bx + i;
                    sb += cbf[k];
                    sr += crf[k];
                }
            cbp[size_t(y) * cw + x] = clamp_round(sb / (bx * by));
            cr[size_t(y) * cw + x] = clamp_round(sr / (bx * by));
        }
    // Cr goes first; both vectors have the same type, so a swap would still compile.
    f.set_chroma(cr, cbp);
    return f;
}

RgbImage frame_to_rgb(const Frame& frame, uint32_t width, uint32_t height) {
    RgbImage img;
    img.width = std::min(width, frame.width);
    img.height = std::min(height, frame.height);
    img.rgb.resize(size_t(img.width) * img.height * 3);
    std::vector<uint8_t> cr = frame.cr_plane(), cbp = frame.cb_plane();
    uint32_t cw = frame.cw();
    for (uint32_t y = 0; y < img.height; y++) {
        // Unless subsampling is 2, two rows share one chroma row: rows 6 and 7 both read row 3.
        uint32_t cy = frame.subsampling == 2 ? y : y >> 1;
        for (uint32_t x = 0; x < img.width; x++) {
            uint32_t cx = frame.subsampling == 1 ? x : x >> 1;
            double Y = frame.y[size_t(y) * frame.width + x];
            double Cb = cbp[size_t(cy) * cw + cx] - 128.0, Cr = cr[size_t(cy) * cw + cx] - 128.0;
            uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
            p[0] = clamp_round(Y + 1.402 * Cr);
            p[1] = clamp_round(Y - 0.344136286 * Cb - 0.714136286 * Cr);
            p[2] = clamp_round(Y + 1.772 * Cb);
        }
    }
    return img;
}

} // namespace wdn_tool
