// Noise estimate and automatic thresholds; the constants come from tools/calibrate.py.
#include "tools/noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/auto_strength_table.h"

namespace wdn_tool {

double estimate_noise_sigma(const uint8_t* p, uint32_t w, uint32_t h) {
    // Mean square of the diagonal coefficients ((a - b) - (c - d)) / 2 of each tile of 8x8 blocks
    // (16x16 samples) that no clipped sample touches.
    const uint32_t tile = 2 * kNoiseTileBlocks;
    std::vector<double> energies;
    for (uint32_t ty = 0; ty + tile <= h; ty += tile)
        for (uint32_t tx = 0; tx + tile <= w; tx += tile) {
            int64_t sum4 = 0; // sum of ((a - b) - (c - d))^2, four times the coefficients' squares
            bool clipped = false;
            for (uint32_t y = ty; y < ty + tile; y += 2) {
                const uint8_t* r0 = p + size_t(y) * w;
                const uint8_t* r1 = r0 + w;
                for (uint32_t x = tx; x < tx + tile; x += 2) {
                    int a = r0[x], b = r0[x + 1], c = r1[x], d = r1[x + 1];
                    clipped |= std::min(std::min(a, b), std::min(c, d)) == 0 || std::max(std::max(a, b), std::max(c, d)) == 255;
                    int v = (a - b) - (c - d);
                    sum4 += v * v;
                }
            }
            if (!clipped) energies.push_back(double(sum4) / (4.0 * kNoiseTileBlocks * kNoiseTileBlocks));
        }
    if (energies.size() < size_t(kNoiseMinTiles)) return median_noise_sigma(p, w, h);
    std::sort(energies.begin(), energies.end());
    // The quantile with linear interpolation between order statistics.
    double pos = kNoiseTileQuantile * double(energies.size() - 1);
    size_t i = size_t(pos);
    double frac = pos - double(i);
    double q = i + 1 < energies.size() ? energies[i] + frac * (energies[i + 1] - energies[i]) : energies[i];
    return std::sqrt(q / kNoiseTileCorrection);
}

double median_noise_sigma(const uint8_t* p, uint32_t w, uint32_t h) {
    // Histogram of |(a - b) - (c - d)|, twice the diagonal coefficient, over whole 2x2 blocks.
    std::vector<uint64_t> hist(511, 0);
    uint64_t n = 0;
    for (uint32_t y = 0; y + 1 < h; y += 2) {
        const uint8_t* r0 = p + size_t(y) * w;
        const uint8_t* r1 = r0 + w;
        for (uint32_t x = 0; x + 1 < w; x += 2) {
            int v = (int(r0[x]) - r0[x + 1]) - (int(r1[x]) - r1[x + 1]);
            hist[size_t(v < 0 ? -v : v)]++;
            n++;
        }
    }
    if (n == 0) return 0;
    // Bin j stands for the values of |v| in [j - 1/2, j + 1/2) (bin 0 for [0, 1/2)), spread evenly.
    double half = double(n) / 2;
    double below = 0;
    double median2 = 0;
    for (size_t j = 0; j < hist.size(); j++) {
        double count = double(hist[j]);
        if (below + count >= half && count > 0) {
            double lo = j == 0 ? 0.0 : j - 0.5;
            double width = j == 0 ? 0.5 : 1.0;
            median2 = lo + (half - below) / count * width;
            break;
        }
        below += count;
    }
    return median2 / 2.0 / 0.6745;
}

namespace {
// Symmetric extension about the first and the last sample, as the pipeline's 5/3 transform.
inline double at(const double* x, long i, long n) {
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return x[i < 0 ? 0 : i];
}

// One 5/3 analysis of a line: low-pass outputs first, then high-pass.
void analyse_line(const double* x, long n, double* out) {
    const double s = std::sqrt(2.0);
    long nl = (n + 1) / 2;
    for (long k = 0; k < nl; k++)
        out[k] = s * (-0.125 * at(x, 2 * k - 2, n) + 0.25 * at(x, 2 * k - 1, n) + 0.75 * at(x, 2 * k, n) +
                      0.25 * at(x, 2 * k + 1, n) - 0.125 * at(x, 2 * k + 2, n));
    for (long k = 0; k < n / 2; k++)
        out[nl + k] = (at(x, 2 * k + 1, n) - 0.5 * at(x, 2 * k, n) - 0.5 * at(x, 2 * k + 2, n)) / s;
}

// One 5/3 level in place on the top-left w x h region of a plane of the given stride.
void analyse_53(std::vector<double>& plane, long stride, long w, long h) {
    std::vector<double> line(size_t(std::max(w, h))), out(line.size());
    for (long y = 0; y < h; y++) {
        std::copy(&plane[size_t(y * stride)], &plane[size_t(y * stride + w)], line.begin());
        analyse_line(line.data(), w, out.data());
        std::copy(out.begin(), out.begin() + w, &plane[size_t(y * stride)]);
    }
    for (long x = 0; x < w; x++) {
        for (long y = 0; y < h; y++) line[size_t(y)] = plane[size_t(y * stride + x)];
        analyse_line(line.data(), h, out.data());
        for (long y = 0; y < h; y++) plane[size_t(y * stride + x)] = out[size_t(y)];
    }
}

double mean_square(const std::vector<double>& plane, long stride, long x0, long y0, long w, long h) {
    double sum = 0;
    for (long y = y0; y < y0 + h; y++)
        for (long x = x0; x < x0 + w; x++) sum += plane[size_t(y * stride + x)] * plane[size_t(y * stride + x)];
    return w * h > 0 ? sum / double(w * h) : 0.0;
}
} // namespace

BandEnergy band_energy(const std::vector<double>& src, uint32_t width, uint32_t height) {
    long W = long(width), H = long(height);
    std::vector<double> plane(src.size());
    long Wl = (W + 1) / 2, Hl = (H + 1) / 2;
    // Haar level at the pipeline's scale: each 2x2 block scaled by 1/2 (pairs at an odd edge by 1/sqrt 2).
    for (long y = 0; y < Hl; y++)
        for (long x = 0; x < Wl; x++) {
            double a = src[size_t(2 * y * W + 2 * x)];
            double b = 2 * x + 1 < W ? src[size_t(2 * y * W + 2 * x + 1)] : a;
            double c = 2 * y + 1 < H ? src[size_t((2 * y + 1) * W + 2 * x)] : a;
            double d = (2 * x + 1 < W && 2 * y + 1 < H) ? src[size_t((2 * y + 1) * W + 2 * x + 1)] : c;
            plane[size_t(y * W + x)] = (a + b + c + d) / 2;
            if (x < W / 2) plane[size_t(y * W + Wl + x)] = ((a - b) + (c - d)) / 2;
            if (y < H / 2) plane[size_t((Hl + y) * W + x)] = ((a + b) - (c + d)) / 2;
            if (x < W / 2 && y < H / 2) plane[size_t((Hl + y) * W + Wl + x)] = ((a - b) - (c - d)) / 2;
        }
    BandEnergy e{};
    long w = W, h = H;
    for (int k = 0; k < 4; k++) {
        if (k > 0) analyse_53(plane, W, w, h);
        long wl = (w + 1) / 2, hl = (h + 1) / 2;
        double hb = mean_square(plane, W, wl, 0, w / 2, hl);
        double vb = mean_square(plane, W, 0, hl, wl, h / 2);
        double nh = double(w / 2) * hl, nv = double(wl) * (h / 2);
        e.hv[k] = nh + nv > 0 ? (hb * nh + vb * nv) / (nh + nv) : 0.0;
        e.diagonal[k] = mean_square(plane, W, wl, hl, w / 2, h / 2);
        w = wl;
        h = hl;
    }
    return e;
}

BandEnergy band_energy(const uint8_t* plane, uint32_t width, uint32_t height) {
    return band_energy(std::vector<double>(plane, plane + size_t(width) * height), width, height);
}

namespace {
// Linear in log sigma between the rows of a grid, held at the end rows outside it; at(i) is the
// value of row i.
template <typename At>
double interpolate_on(const double* grid, int points, double sigma, const At& at) {
    const int last = points - 1;
    if (!(sigma > grid[0])) return at(0);
    if (sigma >= grid[last]) return at(last);
    int i = 0;
    while (sigma >= grid[i + 1]) i++;
    double f = std::log(sigma / grid[i]) / std::log(grid[i + 1] / grid[i]);
    return at(i) + f * (at(i + 1) - at(i));
}
} // namespace

double interpolate_in_sigma(const double (*table)[4], int level, double sigma) {
    return interpolate_on(kSigmaGrid, kSigmaPoints, sigma, [&](int i) { return table[i][level]; });
}

void scale_for_passes(PlaneThresholds& t, bool luma, uint32_t passes) {
    if (passes <= 1 || passes > 8) return;
    const double(*rows)[8] = luma ? kPassScaleLuma[passes] : kPassScaleChroma[passes];
    for (int k = 0; k < 8; k++) {
        double f = interpolate_on(kPassSigmaGrid, kPassSigmaPoints, t.sigma, [&](int i) { return rows[i][k]; });
        (k < 4 ? t.band[k] : t.diagonal[k - 4]) *= f;
    }
}

namespace {
PlaneThresholds adaptive_thresholds(double sigma, const BandEnergy& energy, double cleanBelow,
                                    const double (*bandA)[4], const double (*diagonalA)[4]) {
    PlaneThresholds t;
    t.sigma = sigma;
    t.clean = sigma < cleanBelow;
    if (t.clean) return t;
    double s2 = sigma * sigma;
    auto rule = [&](double a, double g, double energyK) {
        double sx = std::sqrt(std::max(energyK - g * s2, kSignalFloor));
        return std::min(a * g * s2 / sx, kMaxNoiseMultiple * std::sqrt(g) * sigma);
    };
    for (int k = 0; k < 4; k++) {
        t.band[k] = rule(interpolate_in_sigma(bandA, k, sigma), kGainHv[k], energy.hv[k]);
        t.diagonal[k] = rule(interpolate_in_sigma(diagonalA, k, sigma), kGainDiagonal[k], energy.diagonal[k]);
    }
    return t;
}
} // namespace

PlaneThresholds luma_thresholds_for(double sigma, const BandEnergy& energy) {
    return adaptive_thresholds(sigma, energy, kLumaCleanSigma, kLumaBandA, kLumaDiagonalA);
}

PlaneThresholds chroma_thresholds_for(double sigma, const BandEnergy& energy) {
    return adaptive_thresholds(sigma, energy, kChromaCleanSigma, kChromaBandA, kChromaDiagonalA);
}

PlaneThresholds auto_luma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height) {
    double sigma = estimate_noise_sigma(plane, width, height);
    if (sigma < kLumaCleanSigma) return luma_thresholds_for(sigma, BandEnergy{});
    return luma_thresholds_for(sigma, band_energy(plane, width, height));
}

PlaneThresholds auto_chroma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height) {
    double sigma = estimate_noise_sigma(plane, width, height);
    if (sigma < kChromaCleanSigma) return chroma_thresholds_for(sigma, BandEnergy{});
    return chroma_thresholds_for(sigma, band_energy(plane, width, height));
}

} // namespace wdn_tool
