// Side-by-side pictures, PSNR and added noise.
#include "tools/compare.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wdn_tool {

namespace {
// Builds comparison pictures, measures the difference between byte planes and adds noise to them.
// side_by_side fills a canvas with grey and copies both pictures onto it, so whatever the copies
// leave uncovered forms the gaps. The copying does no bounds checks and relies on side_by_side to
// clamp its rectangles first.
constexpr uint32_t kGap = 8;
constexpr uint8_t kGapGrey = 128;

void blit(RgbImage& dst, const RgbImage& src, uint32_t x0, uint32_t y0, uint32_t sx, uint32_t sy, uint32_t w,
          uint32_t h, uint32_t zoom) {
    for (uint32_t y = 0; y < h * zoom; y++)
        for (uint32_t x = 0; x < w * zoom; x++) {
            // Integer division repeats each source pixel zoom times in both directions, without
            // smoothing.
            const uint8_t* s = &src.rgb[(size_t(sy + y / zoom) * src.width + sx + x / zoom) * 3];
            uint8_t* d = &dst.rgb[(size_t(y0 + y) * dst.width + x0 + x) * 3];
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
}
} // namespace

RgbImage side_by_side(const RgbImage& before, const RgbImage& after, const Crop* crop) {
    uint32_t w = std::min(before.width, after.width), h = std::min(before.height, after.height);
    Crop c{};
    uint32_t zoom = 1;
    if (crop && crop->x < w && crop->y < h) {
        c = *crop;
        c.w = std::min(c.w, w - c.x);
        // The test above keeps these subtractions from wrapping below zero.
        c.h = std::min(c.h, h - c.y);
        // Bounded by the height too: a one-column crop would otherwise be zoomed to the width.
        zoom = std::max(1u, std::min(w / c.w, h / c.h));
    }
    RgbImage out;
    out.width = 2 * w + kGap;
    // For 640 x 480 pictures and a 100 x 50 crop, zoom is min(6, 9) = 6 and the height is 480 + 8
    // + 300 = 788.
    out.height = h + (c.w ? kGap + c.h * zoom : 0);
    out.rgb.assign(size_t(out.width) * out.height * 3, kGapGrey);
    blit(out, before, 0, 0, 0, 0, w, h, 1);
    blit(out, after, w + kGap, 0, 0, 0, w, h, 1);
    if (c.w) {
        blit(out, before, 0, h + kGap, c.x, c.y, c.w, c.h, zoom);
        blit(out, after, w + kGap, h + kGap, c.x, c.y, c.w, c.h, zoom);
    }
    return out;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double se = 0;
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        double d = double(a[i]) - b[i];
        se += d * d;
    }
    // Identical or empty input would otherwise divide by zero. An error of 1 in each byte gives
    // about 48.13 dB.
    if (se == 0 || n == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

void add_gaussian_noise(std::vector<uint8_t>& plane, double sigma, GaussianSource& source) {
    // Rounds as long before clamping, so 250 plus 12 stores 255 instead of wrapping to 6.
    for (uint8_t& v : plane) v = uint8_t(std::clamp(std::lround(v + sigma * source.next()), 0L, 255L));
}

} // namespace wdn_tool
