// Constants of the automatic strength, written by tools/calibrate.py (rerun it to refresh them).
// Thresholds are in coefficient units; index 0 is the finest level.
#ifndef WDN_TOOLS_AUTO_STRENGTH_TABLE_H
#define WDN_TOOLS_AUTO_STRENGTH_TABLE_H

namespace wdn_tool {
// calibration: astronaut.png, chelsea.png, rocket.jpg, motorcycle_left.png (luma also camera.png, moon.png, grass.png, gravel.png, brick.png, coins.png, grace_hopper.jpg), sigma 2/3/5/8/12/18/25 (passes at 5/10/20; 4 kept, fitted on camera noise), 4 noise draws, through camera_denoising_manager as wdn calls it
// Noise estimate: the quantile kNoiseTileQuantile of the mean squares of tiles of
// kNoiseTileBlocks x kNoiseTileBlocks finest diagonal coefficients, divided by kNoiseTileCorrection
// (that quantile of chi-square with kNoiseTileBlocks^2 degrees of freedom over its degrees), gives
// sigma^2; below kNoiseMinTiles usable tiles the median estimate is used.
constexpr int kNoiseTileBlocks = 8;
constexpr double kNoiseTileQuantile = 0.1;
constexpr double kNoiseTileCorrection = 0.7811920346;
constexpr double kNoiseMinTiles = 8;
// The same quantile for the horizontal and vertical bands (2 kNoiseTileBlocks^2 degrees of freedom).
constexpr double kNoiseTileHvCorrection = 0.8435231539;
// Spread: the horizontal and vertical bands' noise level over the diagonal band's, divided by
// kNoiseSpreadFree (texture alone takes white noise on photographs up to about that), within 1 ..
// kNoiseSpreadMax, and 1 where the diagonal level is below kNoiseSpreadMinLevel.
// RMS = diagonal level * spread^kNoiseSpread*; the rules run at RMS * spread^kRuleSpread*.
// Fitted on the camera-noise set of tools/camera_noise.py (tools/camera_report.py).
constexpr double kNoiseSpreadFree = 1.1000;
constexpr double kNoiseSpreadMax = 2.0000;
constexpr double kNoiseSpreadMinLevel = 0.8000;
constexpr double kNoiseSpreadLuma = 1.3000;
constexpr double kNoiseSpreadChroma = 1.6000;
constexpr double kRuleSpreadLuma = 0.4500;
constexpr double kRuleSpreadChroma = 1.3500;
// The luma spread is at most the chroma planes' (geometric mean) to this power.
constexpr double kLumaSpreadChromaPower = 3.0000;
// White-noise gain of each level's bands (horizontal and vertical together; diagonal).
constexpr double kGainHv[4] = {1.0001, 1.0781, 2.3252, 3.3779};
constexpr double kGainDiagonal[4] = {0.9994, 0.5626, 1.7863, 3.0897};
// Resolution of the coefficient histograms of the risk estimate: steps per coefficient unit.
constexpr int kSureSteps = 4;
// Noise levels at which the multiples a and c were fitted; they are interpolated in log sigma.
constexpr int kSigmaPoints = 7;
constexpr double kSigmaGrid[7] = {2.0000, 3.0000, 5.0000, 8.0000, 12.0000, 18.0000, 25.0000};
// Luma: threshold = a(sigma) * g * sigma^2 / sigma_x, one row per noise level, finest level first.
constexpr double kLumaBandA[7][4] = {
    {9.9417, 7.8354, 3.0000, 3.0000},
    {7.5729, 9.2458, 5.3029, 3.0000},
    {5.8656, 8.4252, 6.9592, 3.0000},
    {5.7000, 6.9592, 5.7483, 3.5400},
    {4.8450, 5.9153, 4.8861, 5.8481},
    {4.8450, 6.4915, 4.8861, 4.8305},
    {4.5059, 6.4915, 4.3184, 3.4796}};
constexpr double kLumaDiagonalA[7][4] = {
    {3.5400, 3.0000, 3.0000, 3.0000},
    {2.9240, 2.1000, 3.0000, 3.0000},
    {1.7252, 2.1000, 2.1000, 3.0000},
    {1.2076, 2.1000, 2.1000, 3.0000},
    {0.8453, 1.4700, 2.1000, 2.1000},
    {0.6983, 1.0290, 2.1000, 2.1000},
    {0.6983, 1.0290, 1.4700, 2.1000}};
// Chroma: threshold = c(sigma) * T, T the band's risk-minimising soft threshold, one row per
// noise level, finest level first.
constexpr double kChromaBandC[7][4] = {
    {2.1509, 2.3871, 1.9494, 0.5000},
    {2.3197, 3.0050, 1.9494, 0.9800},
    {2.3197, 2.8084, 2.1392, 1.6520},
    {2.7373, 3.3139, 2.3002, 1.6520},
    {3.2300, 3.3139, 2.3002, 1.9494},
    {4.4075, 3.6367, 2.3002, 2.3002},
    {6.2964, 4.2913, 2.3002, 1.9552}};
constexpr double kChromaDiagonalC[7][4] = {
    {1.6520, 1.9494, 1.9494, 0.5000},
    {1.4042, 1.6102, 1.9494, 0.5000},
    {1.4042, 1.6102, 1.3646, 1.4000},
    {1.4042, 1.6102, 1.6102, 1.9600},
    {1.6570, 1.6102, 1.6102, 1.9600},
    {1.6570, 1.6102, 1.9000, 3.2379},
    {1.6570, 1.6102, 2.2420, 3.2379}};
// Below these estimated sigmas a plane is left as it is: there is no measurable noise, or too
// little for the pipeline, which is not transparent even at zero thresholds, to gain on.
constexpr double kLumaCleanSigma = 2.0000;
constexpr double kChromaCleanSigma = 1.5000;
// Floor of sigma_x^2 (luma), and the largest threshold as a multiple of the band's noise level.
constexpr double kSignalFloor = 0.0100;
constexpr double kMaxNoiseMultiple = 12.0000;
// Factors of the automatic thresholds for N shifted passes (index N; 0 and 1 are the single
// pass): one row per noise level of kPassSigmaGrid, interpolated in log sigma; in each row the
// band levels, then the diagonal levels, finest first.
constexpr int kPassSigmaPoints = 4;
constexpr double kPassSigmaGrid[4] = {4.0000, 5.0000, 10.0000, 20.0000};
constexpr double kPassScaleLuma[9][4][8] = {
    {{1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000}},
    {{1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000}},
    {{1.6709, 0.7140, 1.2000, 1.2000, 1.0200, 1.0200, 1.4160, 1.2000},
     {1.6709, 0.7140, 1.2000, 1.2000, 1.0200, 1.0200, 1.4160, 1.2000},
     {1.9824, 0.7640, 0.8400, 1.3169, 0.9912, 0.7140, 0.8400, 0.8400},
     {2.3392, 0.7640, 0.8400, 0.9912, 0.8400, 0.8400, 0.8400, 0.7140}},
    {{1.6709, 0.8425, 1.4160, 1.2000, 1.0200, 1.0200, 1.4160, 1.2000},
     {1.6709, 0.8425, 1.4160, 1.2000, 1.0200, 1.0200, 1.4160, 1.2000},
     {1.6850, 0.9015, 0.8400, 1.5539, 0.8425, 0.7140, 0.8400, 0.8400},
     {2.3392, 0.7640, 0.8400, 0.9912, 0.7140, 0.8400, 0.8400, 0.7140}},
    {{1.6709, 1.1830, 1.9716, 3.9648, 0.7140, 0.7140, 1.4160, 2.4000},
     {1.6709, 0.8425, 1.4160, 1.2000, 1.0200, 1.0200, 1.4160, 1.2000},
     {1.9883, 0.7663, 0.8400, 1.5539, 0.8425, 0.7140, 0.8400, 0.8400},
     {2.3392, 0.7640, 0.7140, 0.9912, 0.7140, 0.8400, 0.8400, 0.7140}},
    {{1.6709, 0.8425, 1.4160, 1.2000, 1.0200, 1.0200, 1.4160, 1.2000},
     {1.6709, 0.8425, 1.4160, 1.2000, 1.0200, 1.0200, 1.4160, 1.2000},
     {1.9883, 0.7663, 0.8400, 1.5539, 0.8425, 0.7140, 0.8400, 0.8400},
     {2.3392, 0.7640, 0.7140, 0.9912, 0.7140, 0.8400, 0.8400, 0.7140}},
    {{1.7878, 0.8425, 1.4160, 1.6800, 0.9486, 1.0200, 1.6709, 1.2000},
     {1.7878, 0.8425, 1.4160, 1.6800, 0.9486, 1.0200, 1.6709, 1.2000},
     {1.9883, 0.7663, 0.8400, 1.5539, 0.8425, 0.7140, 0.8400, 0.8400},
     {2.3392, 0.7640, 0.7140, 0.9912, 0.7140, 0.8400, 0.8400, 0.7140}},
    {{1.7878, 0.8425, 1.4160, 1.6800, 0.9486, 1.0200, 1.6709, 1.2000},
     {1.7878, 0.8425, 1.4160, 1.6800, 0.9486, 1.0200, 1.6709, 1.2000},
     {1.9883, 0.7663, 0.8400, 1.5539, 0.8425, 0.7140, 0.8400, 0.8400},
     {2.3392, 0.7640, 0.7140, 0.9912, 0.7140, 0.8400, 0.8400, 0.7140}},
    {{1.7878, 0.8425, 1.4160, 1.9824, 0.9486, 1.0200, 1.6709, 1.2000},
     {1.7878, 0.8425, 1.4160, 1.9824, 0.9486, 1.0200, 1.6709, 1.2000},
     {1.9883, 0.7663, 0.8400, 1.5539, 0.8425, 0.7140, 0.8400, 0.8400},
     {2.3392, 0.7640, 0.7140, 0.9912, 0.7140, 0.8400, 0.8400, 0.7140}}};
constexpr double kPassScaleChroma[9][4][8] = {
    {{1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000}},
    {{1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000},
     {1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000}},
    {{1.3924, 0.7000, 0.8260, 1.0000, 1.0000, 0.8500, 1.0000, 1.0000},
     {1.3924, 0.7000, 0.8260, 1.0000, 1.0000, 0.8500, 1.0000, 1.0000},
     {1.5942, 0.6510, 0.7682, 0.8260, 1.0000, 1.0000, 1.0000, 0.8500},
     {1.6520, 0.7000, 0.7682, 0.8260, 1.1800, 1.4000, 1.0000, 0.5950}},
    {{1.3924, 0.7000, 0.8260, 1.0000, 0.8500, 0.8500, 1.0000, 1.0000},
     {1.3924, 0.7000, 0.8260, 1.0000, 0.8500, 0.8500, 1.0000, 1.0000},
     {1.5942, 0.6510, 0.7682, 0.8260, 0.8500, 1.0000, 1.0000, 0.8500},
     {1.6520, 0.8260, 0.6530, 0.7021, 1.1800, 0.9800, 1.0000, 0.5950}},
    {{1.3924, 0.7000, 0.9747, 1.4042, 0.7225, 0.5057, 0.8260, 2.8000},
     {1.3924, 0.7000, 0.8260, 0.8500, 0.8500, 0.8500, 1.0000, 1.0000},
     {1.8811, 0.6510, 0.6530, 0.7021, 0.8500, 0.8500, 1.0000, 0.8500},
     {1.6520, 0.7021, 0.6530, 0.7021, 1.1800, 0.9800, 1.0000, 0.7021}},
    {{1.3924, 0.7000, 0.8260, 1.0030, 0.8500, 0.8500, 1.0000, 1.1800},
     {1.3924, 0.7000, 0.8260, 1.0030, 0.8500, 0.8500, 1.0000, 1.1800},
     {1.5989, 0.6510, 0.6530, 0.7021, 0.8500, 0.8500, 1.0000, 0.8500},
     {1.6520, 0.7021, 0.6530, 0.7021, 1.1800, 0.9800, 1.0000, 0.7021}},
    {{1.5280, 0.7000, 0.7512, 0.9328, 0.9095, 0.7731, 1.0000, 1.6520},
     {1.5280, 0.7000, 0.7512, 0.9328, 0.9095, 0.7731, 1.0000, 1.6520},
     {1.8868, 0.6510, 0.6530, 0.7021, 0.8500, 0.8500, 1.0000, 0.8500},
     {1.6520, 0.7021, 0.6530, 0.7021, 1.1800, 0.9800, 1.0000, 0.7021}},
    {{1.5280, 0.7000, 0.7512, 0.9328, 0.9095, 0.7731, 1.1800, 1.6520},
     {1.5280, 0.7000, 0.7512, 0.9328, 0.9095, 0.7731, 1.1800, 1.6520},
     {1.8868, 0.6510, 0.6530, 0.7021, 0.8500, 0.8500, 1.0000, 0.8500},
     {1.6520, 0.7021, 0.6530, 0.7021, 1.1800, 0.9800, 1.0000, 0.7021}},
    {{1.5280, 0.7000, 0.7512, 0.9328, 0.9095, 0.7731, 1.0030, 1.6520},
     {1.5280, 0.7000, 0.7512, 0.9328, 0.9095, 0.7731, 1.0030, 1.6520},
     {1.8868, 0.6510, 0.6530, 0.7021, 0.8500, 0.8500, 1.0000, 0.8500},
     {1.6520, 0.7021, 0.6530, 0.7021, 1.1800, 0.9800, 1.0000, 0.7021}}};
} // namespace wdn_tool

#endif
