// Pictures and figures for people comparing input and output: side by side view, PSNR, test noise.
#ifndef WDN_TOOLS_COMPARE_H
#define WDN_TOOLS_COMPARE_H

#include <cstdint>
#include <vector>

#include "tools/color.h"
#include "tools/gaussian.h"
#include "tools/options.h"

namespace wdn_tool {

// before | after with a grey gap; with a crop, a second row shows that region of both, zoomed by
// the largest whole factor that keeps the zoomed region no wider and no taller than the picture.
// The crop lies inside the picture (the caller checks).
RgbImage side_by_side(const RgbImage& before, const RgbImage& after, const Crop* crop);

// Peak signal-to-noise ratio of two 8-bit planes in dB (infinity when they are equal).
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Adds rounded Gaussian noise of the given sigma to every sample, clamped to 0..255.
void add_gaussian_noise(std::vector<uint8_t>& plane, double sigma, GaussianSource& source);

} // namespace wdn_tool

#endif
