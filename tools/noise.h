// Noise level of a plane and the automatic thresholds derived from it.
#ifndef WDN_TOOLS_NOISE_H
#define WDN_TOOLS_NOISE_H

#include <cstdint>
#include <vector>

namespace wdn_tool {

// The noise of an 8-bit plane read from the flattest parts of the picture. The finest Haar level
// (2x2 blocks) is cut into tiles of 8x8 coefficients; the low quantile kNoiseTileQuantile of the
// tiles' mean squares, divided by what that quantile is for white noise, gives the diagonal band's
// noise level, and the same of the horizontal and vertical bands theirs. White noise puts as much
// in each band. Noise that went through demosaicing and a camera's colour pipeline is spatially
// correlated: the diagonal band holds only part of it (about half its RMS in luma) and the
// horizontal and vertical bands more. Their ratio over kNoiseSpreadFree (at least 1) is the
// spread, and the noise's RMS is the diagonal level times spread^kNoiseSpreadLuma (or Chroma).
// Tiles that touch a sample at 0 or 255 are left out, since clipping hides noise there. With
// fewer than kNoiseMinTiles usable tiles the plane falls back to median_noise_sigma, spread 1.
// These two use the plane's own spread; the luma rules hold it within luma_spread_limit.
struct NoiseReading {
    double sigma = 0;  // RMS of the noise in sample values
    double spread = 1; // 1 for white noise; about 1.65 in luma and 1.2 in chroma of camera frames
};
NoiseReading read_noise(const uint8_t* plane, uint32_t width, uint32_t height, bool luma);
double estimate_noise_sigma(const uint8_t* plane, uint32_t width, uint32_t height, bool luma);
// The noise level the rules run at for noise of that RMS and spread: sigma * spread^kRuleSpreadLuma
// (or Chroma). The rules were calibrated on white noise, and correlated noise of a given RMS needs
// stronger thresholds (it sits in the coarser bands, where the rules' white-noise gains put less).
double rule_level(double sigma, double spread, bool luma);
// The largest spread the luma plane's reading may use, from the two chroma planes' spreads:
// (geometric mean)^kLumaSpreadChromaPower. Texture in the flattest luma tiles of a photograph with
// little noise reads as spread too, but leaves white noise in chroma at spread 1, where a camera's
// demosaiced noise spreads chroma as well (about 1.2 where luma shows 1.6).
double luma_spread_limit(double cbSpread, double crSpread);
// The median absolute value of the finest diagonal Haar band divided by 0.6745. The band holds
// whole multiples of 1/2, so the median is interpolated within its bin rather than taken as one of
// those steps. Texture raises it: on photographs it reads well above the added noise at low levels.
double median_noise_sigma(const uint8_t* plane, uint32_t width, uint32_t height);

// Mean square of the detail bands of each of the pipeline's four levels (a Haar level, then three
// 5/3 levels on the low band), in the pipeline's coefficient units: hv joins the horizontal and
// vertical bands, which share one threshold; diagonal is the diagonal band.
struct BandEnergy {
    double hv[4];
    double diagonal[4];
};
// An 8-bit plane is analysed in whole numbers (as band_histograms): the squares are summed exactly
// and the mean taken in a fixed way from that sum, so the Python view gets the same values to the
// last bit.
BandEnergy band_energy(const uint8_t* plane, uint32_t width, uint32_t height);
// The same analysis of a real-valued plane in floating point (white-noise measurements of the band
// gains).
BandEnergy band_energy(const std::vector<double>& plane, uint32_t width, uint32_t height);

// Histograms of |coefficient| of the detail bands of the pipeline's four levels, in the units of
// band_energy, in steps of 1 / kSureSteps (each coefficient rounded to the nearest step, halves
// up): entry j counts the coefficients of magnitude j / kSureSteps. hv joins the horizontal and
// vertical bands. The analysis runs in whole numbers (the scaled transform's coefficients of 8-bit
// samples are exact binary fractions), so the histograms do not depend on rounding.
struct BandHistograms {
    std::vector<uint64_t> hv[4];
    std::vector<uint64_t> diagonal[4];
};
BandHistograms band_histograms(const uint8_t* plane, uint32_t width, uint32_t height);

// The soft threshold, a multiple of 1 / kSureSteps, that minimises Stein's unbiased estimate of
// the risk for the coefficients of a histogram under white noise of the given variance (0 when
// leaving the band as it is scores best), at most the universal threshold sqrt(2 variance log n).
// One pass over the histogram.
double sure_threshold(const std::vector<uint64_t>& hist, double variance);

// sure_threshold of each band at noise level sigma (variance g * sigma^2, g the band's gain).
struct SureThresholds {
    double hv[4] = {};
    double diagonal[4] = {};
};
SureThresholds sure_thresholds(const BandHistograms& bands, double sigma);

// Thresholds of one plane kind in coefficient units (index 0 the finest level).
struct PlaneThresholds {
    double sigma = 0;    // the noise level the rules ran at (rule_level of rms)
    double rms = 0;      // the noise's RMS in sample values, estimated or given
    double spread = 1;   // the reading's spread (luma: within its limit)
    bool clean = false;  // no measurable noise: the plane is to be left as it is
    double band[4] = {};
    double diagonal[4] = {};
};

// Both run at rule_level of the estimated RMS and spread.
// Luma: per level and band kind a(sigma) * g * sigma^2 / sigma_x (the BayesShrink form), with
// sigma_x^2 = max(energy - g * sigma^2, kSignalFloor) from the plane's own detail bands
// (band_energy) and g the band's white-noise gain. Chroma: per level and band kind c(sigma) * T,
// T the band's risk-minimising threshold (sure_thresholds at the estimated sigma). Both at most
// kMaxNoiseMultiple * sqrt(g) * sigma, with a(sigma) and c(sigma) interpolated in log sigma
// between the calibrated noise levels (held at the end values outside them), and each with its
// own floor below which a plane counts as clean.
// spreadLimit: luma_spread_limit of the frame's chroma planes (kNoiseSpreadMax leaves it free).
PlaneThresholds auto_luma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height, double spreadLimit);
PlaneThresholds auto_chroma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height);

// The same rules at a noise RMS the caller knows (from a camera's noise profile, say) in place of
// the estimate, which dense fine texture with no flat part misreads as noise. The spread is still
// read from the plane; a rule level below the rule's floor leaves the plane as it is.
PlaneThresholds luma_thresholds_at(const uint8_t* plane, uint32_t width, uint32_t height, double sigma,
                                   double spreadLimit);
PlaneThresholds chroma_thresholds_at(const uint8_t* plane, uint32_t width, uint32_t height, double sigma);

// The thresholds that the automatic rules give for a rule level and the measurements (the part
// of the functions above after the measurement; rms is set to the level).
PlaneThresholds luma_thresholds_for(double sigma, const BandEnergy& energy);
PlaneThresholds chroma_thresholds_for(double sigma, const SureThresholds& sure);

// a(sigma) or c(sigma) for one level from a table of one row per calibrated noise level (kSigmaGrid, the rows
// of the table header), linear in log sigma between rows and held at the end rows outside them.
double interpolate_in_sigma(const double (*table)[4], int level, double sigma);

// Scales automatic thresholds for `passes` shifted passes (1..8): each of the eight thresholds
// (band levels, then diagonal levels, finest first) by its factor in kPassScaleLuma or
// kPassScaleChroma for that count, interpolated in log sigma (t.sigma) between the noise levels of
// kPassSigmaGrid and held at the end values outside them. Averaging shifted passes removes noise
// and grid artefacts of its own, which moves the best strength of each level differently. Camera
// noise wants other factors at the same levels: a plane whose spread (t.spread) reads above white
// noise's takes the white-noise factor plus camera_pass_weight(t.spread) times the difference to
// its camera factor (kPassScaleLumaCamera, kPassScaleChromaCamera, interpolated the same way). One
// pass leaves the thresholds as they are.
void scale_for_passes(PlaneThresholds& t, bool luma, uint32_t passes);
// The weight of the camera-noise pass factors for a plane's spread: 0 up to kPassSpreadWhite, 1
// from kPassSpreadCamera on, linear between.
double camera_pass_weight(double spread);

} // namespace wdn_tool

#endif
