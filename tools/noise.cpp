// Noise estimate and automatic thresholds; the constants come from tools/calibrate.py.
#include "tools/noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>

#include "tools/auto_strength_table.h"

namespace wdn_tool {

namespace {
// Runs f(begin, end, part) over [0, n) cut into up to kParts strips of at least 32 on as many
// threads (the first on the calling thread); returns the number of parts. The strips' results
// are merged in a fixed order, so they do not depend on the threads.
constexpr int kParts = 4;
template <typename F>
int in_parts(long n, const F& f) {
    int parts = int(std::min<long>(kParts, std::max<long>(1, n / 32)));
    std::vector<std::thread> threads;
    for (int i = 1; i < parts; i++) threads.emplace_back([&, i] { f(n * i / parts, n * (i + 1) / parts, i); });
    f(0, n / parts, 0);
    for (std::thread& t : threads) t.join();
    return parts;
}

} // namespace

double estimate_noise_sigma(const uint8_t* p, uint32_t w, uint32_t h) {
    // Mean square of the diagonal coefficients ((a - b) - (c - d)) / 2 of each tile of 8x8 blocks
    // (16x16 samples) that no clipped sample touches; rows of tiles in strips on several threads.
    const uint32_t tile = 2 * kNoiseTileBlocks;
    std::vector<double> part[kParts];
    int parts = in_parts(long(h / tile), [&](long r0, long r1, int i) {
        for (uint32_t ty = uint32_t(r0) * tile; ty < uint32_t(r1) * tile; ty += tile)
            for (uint32_t tx = 0; tx + tile <= w; tx += tile) {
                int64_t sum4 = 0; // sum of ((a - b) - (c - d))^2, four times the coefficients' squares
                bool clipped = false;
                for (uint32_t y = ty; y < ty + tile; y += 2) {
                    const uint8_t* r0p = p + size_t(y) * w;
                    const uint8_t* r1p = r0p + w;
                    for (uint32_t x = tx; x < tx + tile; x += 2) {
                        int a = r0p[x], b = r0p[x + 1], c = r1p[x], d = r1p[x + 1];
                        clipped |= std::min(std::min(a, b), std::min(c, d)) == 0 ||
                                   std::max(std::max(a, b), std::max(c, d)) == 255;
                        int v = (a - b) - (c - d);
                        sum4 += v * v;
                    }
                }
                if (!clipped) part[i].push_back(double(sum4) / (4.0 * kNoiseTileBlocks * kNoiseTileBlocks));
            }
    });
    std::vector<double> energies;
    for (int i = 0; i < parts; i++) energies.insert(energies.end(), part[i].begin(), part[i].end());
    if (energies.size() < size_t(kNoiseMinTiles)) return median_noise_sigma(p, w, h);
    // The quantile with linear interpolation between order statistics i and i + 1 (the smallest of
    // those above i once i is in place).
    double pos = kNoiseTileQuantile * double(energies.size() - 1);
    size_t i = size_t(pos);
    double frac = pos - double(i);
    std::nth_element(energies.begin(), energies.begin() + long(i), energies.end());
    double q = energies[i];
    if (i + 1 < energies.size()) q += frac * (*std::min_element(energies.begin() + long(i) + 1, energies.end()) - q);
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

namespace {
// Mirror index about the first and the last sample, as the 5/3 analysis extends a line.
inline long mirror(long i, long n) {
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return i < 0 ? 0 : i;
}

// The 5/3 analysis in whole numbers: low outputs -x[-2] + 2x[-1] + 6x[0] + 2x[1] - x[2] (sqrt 2 / 8
// of the scaled transform's), high outputs 2x[1] - x[0] - x[2] (1 / (2 sqrt 2) of it).
template <typename T>
inline T low_tap(T a, T b, T c, T d, T e) {
    return T(6) * c + T(2) * (b + d) - a - e;
}
template <typename T>
inline T high_tap(T a, T b, T c) {
    return T(2) * b - a - c;
}

// One line of n samples: low outputs first, then high outputs.
template <typename In, typename T>
void analyse_row(const In* x, long n, T* out) {
    const long nl = (n + 1) / 2, nh = n / 2;
    auto v = [&](long i) { return T(x[mirror(i, n)]); };
    for (long k = 0; k < nl; k++) {
        long i = 2 * k;
        out[k] = i >= 2 && i + 2 < n ? low_tap<T>(x[i - 2], x[i - 1], x[i], x[i + 1], x[i + 2])
                                     : low_tap<T>(v(i - 2), v(i - 1), v(i), v(i + 1), v(i + 2));
    }
    for (long k = 0; k < nh; k++) {
        long i = 2 * k;
        out[nl + k] = i + 2 < n ? high_tap<T>(x[i], x[i + 1], x[i + 2]) : high_tap<T>(v(i), v(i + 1), v(i + 2));
    }
}

// One band of the whole-number analysis: the histogram of its magnitudes (when wanted) and the
// exact sum of the squares of its whole-number coefficients as a 128-bit pair (hi, lo).
struct Band {
    bool histogram = true;
    std::vector<uint64_t> hist = std::vector<uint64_t>(1, 0);
    uint64_t hi = 0, lo = 0, n = 0;

    void add_square(uint64_t a) { // a < 2^32
        uint64_t s = a * a;
        lo += s;
        hi += lo < s;
    }
    void merge(const Band& o) {
        if (o.hist.size() > hist.size()) hist.resize(o.hist.size(), 0);
        for (size_t j = 0; j < o.hist.size(); j++) hist[j] += o.hist[j];
        lo += o.lo;
        hi += o.hi + (lo < o.lo);
        n += o.n;
    }
    // Mean square in coefficient units, the coefficients being whole numbers of 1/unit:
    // (hi 2^64 + lo) / (unit^2 n), rounded the same way in the Python view.
    double mean_square(uint64_t unit) const {
        if (n == 0) return 0.0;
        return (double(hi) * 18446744073709551616.0 + double(lo)) / double(unit * unit * n);
    }
};

// Adds whole-number coefficients in units of 1/unit (a power of two, 2^shift / 2) to a band: the
// magnitude rounded to the nearest step of 1 / kSureSteps (halves up),
// (2 kSureSteps |v| + unit) / (2 unit), to the histogram, and its square to the sum.
template <typename T>
void count(Band& band, const T* v, long n, int shift) {
    const uint64_t half = uint64_t(1) << (shift - 1);
    band.n += uint64_t(n);
    for (long i = 0; i < n; i++) {
        uint64_t a = uint64_t(v[i] < 0 ? -int64_t(v[i]) : int64_t(v[i]));
        band.add_square(a);
        if (!band.histogram) continue;
        size_t r = size_t((a * 2 * kSureSteps + half) >> shift);
        if (r >= band.hist.size()) band.hist.resize(r + 1, 0);
        band.hist[r]++;
    }
}

int log2_of(int64_t unit) {
    int s = 0;
    while ((int64_t(1) << s) < unit) s++;
    return s;
}

// One 5/3 level on the w x h low band `in` (values in units of 1/u): the detail bands go to hv
// (horizontal and vertical, in units of 1/(16u)) and dg (diagonal, 1/(8u)), the new low band
// (1/(32u)) to `low`, wl x hl.
template <typename In, typename T>
void analyse_level(const In* in, long w, long h, int64_t u, Band& hv, Band& dg, std::vector<T>& low) {
    const long wl = (w + 1) / 2, hl = (h + 1) / 2;
    low.resize(size_t(wl) * size_t(hl));
    const int hvShift = log2_of(2 * 16 * u), dgShift = log2_of(2 * 8 * u);
    Band hvPart[kParts], dgPart[kParts];
    for (int i = 0; i < kParts; i++) hvPart[i].histogram = dgPart[i].histogram = hv.histogram;
    // Each strip of output rows k (low row k and high row k) keeps the rows it reads, analysed
    // along x, in six slots: row i in slot i mod 6 (the five rows 2k - 2 .. 2k + 2 never share one).
    int parts = in_parts(hl, [&](long k0, long k1, int part) {
        std::vector<T> slots(size_t(6) * size_t(w)), out(static_cast<size_t>(w));
        long tag[6] = {-1, -1, -1, -1, -1, -1};
        auto row = [&](long i) {
            long m = mirror(i, h);
            T* r = &slots[size_t(m % 6) * size_t(w)];
            if (tag[m % 6] != m) {
                analyse_row<In, T>(in + m * w, w, r);
                tag[m % 6] = m;
            }
            return static_cast<const T*>(r);
        };
        Band &ph = hvPart[part], &pd = dgPart[part];
        for (long k = k0; k < k1; k++) {
            const T *a = row(2 * k - 2), *b = row(2 * k - 1), *c = row(2 * k), *d = row(2 * k + 1), *e = row(2 * k + 2);
            for (long x = 0; x < w; x++) out[size_t(x)] = low_tap<T>(a[x], b[x], c[x], d[x], e[x]);
            std::copy(out.begin(), out.begin() + wl, &low[size_t(k * wl)]);
            count(ph, out.data() + wl, w - wl, hvShift);
            if (k < h / 2) {
                for (long x = 0; x < w; x++) out[size_t(x)] = high_tap<T>(c[x], d[x], e[x]);
                count(ph, out.data(), wl, hvShift);
                count(pd, out.data() + wl, w - wl, dgShift);
            }
        }
    });
    for (int i = 0; i < parts; i++) {
        hv.merge(hvPart[i]);
        dg.merge(dgPart[i]);
    }
}

// The whole-number analysis of a plane: bands[0..3] horizontal and vertical, bands[4..7] diagonal,
// finest level first. Units of the coefficients: 1/2 at the Haar level, then hv 1/32, 1/1024,
// 1/32768 and diagonal 1/16, 1/512, 1/16384.
constexpr uint64_t kHvUnit[4] = {2, 32, 1024, 32768};
constexpr uint64_t kDiagonalUnit[4] = {2, 16, 512, 16384};
void analyse_exact(const uint8_t* p, uint32_t width, uint32_t height, bool histograms, Band bands[8]) {
    static_assert(kSureSteps % 2 == 0, "the Haar level's half units must fall on whole steps");
    const long W = long(width), H = long(height);
    const long Wl = (W + 1) / 2, Hl = (H + 1) / 2;
    for (int k = 0; k < 8; k++) bands[k].histogram = histograms;
    // Haar level: twice each coefficient, ((a - b) + (c - d)) and so on, over whole 2x2 blocks; the
    // low band a + b + c + d with an odd last column repeating a (b) and c (d) and an odd last row
    // repeating a (c, d), as the scaled transform. Horizontal and vertical are counted apart and
    // joined at the end.
    std::unique_ptr<int32_t[]> low0(new int32_t[size_t(Wl) * size_t(Hl)]);
    const size_t top = histograms ? size_t(2 * 255 * kSureSteps / 2) + 1 : 1;
    struct Haar {
        std::vector<uint64_t> h, v, d;
        uint64_t hvSquares = 0, dSquares = 0, n = 0; // below 2^64: at most 520200 a block
    } part[kParts];
    int parts = in_parts(Hl, [&](long y0, long y1, int i) {
        Haar& q = part[i];
        q.h.assign(top, 0);
        q.v.assign(top, 0);
        q.d.assign(top, 0);
        uint64_t hvSum = 0, dSum = 0;
        for (long y = y0; y < y1; y++) {
            const uint8_t* r0 = p + size_t(2 * y) * W;
            const uint8_t* r1 = 2 * y + 1 < H ? r0 + W : nullptr;
            int32_t* l = &low0[size_t(y * Wl)];
            long x = 0;
            if (r1) {
                uint64_t rowHv = 0, rowD = 0;
                const long blocks = W / 2;
                if (histograms) {
                    for (; x < blocks; x++) {
                        int a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
                        l[x] = a + b + c + d;
                        int h2 = (a - b) + (c - d), v2 = (a + b) - (c + d), d2 = (a - b) - (c - d);
                        rowHv += uint64_t(h2 * h2) + uint64_t(v2 * v2);
                        rowD += uint64_t(d2 * d2);
                        // In units of 1/2: a step of 1 / kSureSteps is kSureSteps / 2 of them.
                        q.h[size_t((h2 < 0 ? -h2 : h2) * (kSureSteps / 2))]++;
                        q.v[size_t((v2 < 0 ? -v2 : v2) * (kSureSteps / 2))]++;
                        q.d[size_t((d2 < 0 ? -d2 : d2) * (kSureSteps / 2))]++;
                    }
                } else {
                    // Sums only, in runs of 2048 blocks whose squares (at most 520200 a block) fit in 32 bits.
                    for (; x < blocks; x += 2048) {
                        long end = std::min(blocks, x + 2048);
                        uint32_t sh = 0, sd = 0;
                        for (long k = x; k < end; k++) {
                            int a = r0[2 * k], b = r0[2 * k + 1], c = r1[2 * k], d = r1[2 * k + 1];
                            l[k] = a + b + c + d;
                            int h2 = (a - b) + (c - d), v2 = (a + b) - (c + d), d2 = (a - b) - (c - d);
                            sh += uint32_t(h2 * h2 + v2 * v2);
                            sd += uint32_t(d2 * d2);
                        }
                        rowHv += sh;
                        rowD += sd;
                    }
                    x = blocks;
                }
                q.n += uint64_t(x);
                hvSum += rowHv;
                dSum += rowD;
            }
            for (; x < Wl; x++) {
                int a = r0[2 * x], b = 2 * x + 1 < W ? r0[2 * x + 1] : a;
                int c = r1 ? r1[2 * x] : a;
                int d = r1 && 2 * x + 1 < W ? r1[2 * x + 1] : c;
                l[x] = a + b + c + d;
            }
        }
        q.hvSquares = hvSum;
        q.dSquares = dSum;
    });
    Band& hv0 = bands[0];
    Band& dg0 = bands[4];
    hv0.hist.assign(top, 0);
    dg0.hist.assign(top, 0);
    for (int i = 0; i < parts; i++) {
        Band h, d;
        h.hist = part[i].h;
        h.merge(Band{true, part[i].v, 0, 0, 0});
        h.lo = part[i].hvSquares;
        h.n = 2 * part[i].n;
        d.hist = part[i].d;
        d.lo = part[i].dSquares;
        d.n = part[i].n;
        hv0.merge(h);
        dg0.merge(d);
    }
    // Three 5/3 levels. Level 1 takes the low band in units of 1/2 and level 2 in 1/64, whose
    // values stay within 32 bits; level 3 (from 1/2048) needs 64, its coefficients below 2^32.
    std::vector<int32_t> low1, low2;
    std::vector<int64_t> low3;
    long w = Wl, h = Hl;
    analyse_level<int32_t, int32_t>(low0.get(), w, h, 2, bands[1], bands[5], low1);
    w = (w + 1) / 2, h = (h + 1) / 2;
    analyse_level<int32_t, int32_t>(low1.data(), w, h, 64, bands[2], bands[6], low2);
    w = (w + 1) / 2, h = (h + 1) / 2;
    analyse_level<int32_t, int64_t>(low2.data(), w, h, 2048, bands[3], bands[7], low3);
}
} // namespace

BandHistograms band_histograms(const uint8_t* p, uint32_t width, uint32_t height) {
    Band bands[8];
    analyse_exact(p, width, height, true, bands);
    BandHistograms out;
    for (int k = 0; k < 4; k++) {
        out.hv[k] = std::move(bands[k].hist);
        out.diagonal[k] = std::move(bands[4 + k].hist);
    }
    return out;
}

BandEnergy band_energy(const uint8_t* p, uint32_t width, uint32_t height) {
    Band bands[8];
    analyse_exact(p, width, height, false, bands);
    BandEnergy e{};
    for (int k = 0; k < 4; k++) {
        e.hv[k] = bands[k].mean_square(kHvUnit[k]);
        e.diagonal[k] = bands[4 + k].mean_square(kDiagonalUnit[k]);
    }
    return e;
}

double sure_threshold(const std::vector<uint64_t>& hist, double variance) {
    uint64_t n = 0;
    for (uint64_t c : hist) n += c;
    if (n == 0 || !(variance > 0)) return 0;
    // In units of 1 / kSureSteps, with V the variance in those units, the risk of the soft
    // threshold j is S(j) + j^2 (n - N(j)) + V (n - 2 N(j)), N(j) the coefficients of at most j
    // and S(j) the sum of their squares; the threshold 0 leaves the band as it is, at risk n V.
    const double V = variance * double(kSureSteps) * double(kSureSteps);
    double best = double(n) * V;
    size_t bestJ = 0;
    uint64_t N = hist.empty() ? 0 : hist[0];
    int64_t S = 0;
    for (size_t j = 1; j < hist.size(); j++) {
        N += hist[j];
        S += int64_t(hist[j]) * int64_t(j) * int64_t(j);
        double risk = double(S + int64_t(j) * int64_t(j) * int64_t(n - N)) + V * (double(n) - 2.0 * double(N));
        if (risk < best) {
            best = risk;
            bestJ = j;
        }
    }
    return std::min(double(bestJ) / kSureSteps, std::sqrt(2.0 * variance * std::log(double(n))));
}

SureThresholds sure_thresholds(const BandHistograms& bands, double sigma) {
    SureThresholds s;
    for (int k = 0; k < 4; k++) {
        s.hv[k] = sure_threshold(bands.hv[k], kGainHv[k] * sigma * sigma);
        s.diagonal[k] = sure_threshold(bands.diagonal[k], kGainDiagonal[k] * sigma * sigma);
    }
    return s;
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

PlaneThresholds luma_thresholds_for(double sigma, const BandEnergy& energy) {
    PlaneThresholds t;
    t.sigma = sigma;
    t.clean = sigma < kLumaCleanSigma;
    if (t.clean) return t;
    double s2 = sigma * sigma;
    auto rule = [&](double a, double g, double energyK) {
        double sx = std::sqrt(std::max(energyK - g * s2, kSignalFloor));
        return std::min(a * g * s2 / sx, kMaxNoiseMultiple * std::sqrt(g) * sigma);
    };
    for (int k = 0; k < 4; k++) {
        t.band[k] = rule(interpolate_in_sigma(kLumaBandA, k, sigma), kGainHv[k], energy.hv[k]);
        t.diagonal[k] = rule(interpolate_in_sigma(kLumaDiagonalA, k, sigma), kGainDiagonal[k], energy.diagonal[k]);
    }
    return t;
}

PlaneThresholds chroma_thresholds_for(double sigma, const SureThresholds& sure) {
    PlaneThresholds t;
    t.sigma = sigma;
    t.clean = sigma < kChromaCleanSigma;
    if (t.clean) return t;
    for (int k = 0; k < 4; k++) {
        t.band[k] = std::min(interpolate_in_sigma(kChromaBandC, k, sigma) * sure.hv[k],
                             kMaxNoiseMultiple * std::sqrt(kGainHv[k]) * sigma);
        t.diagonal[k] = std::min(interpolate_in_sigma(kChromaDiagonalC, k, sigma) * sure.diagonal[k],
                                 kMaxNoiseMultiple * std::sqrt(kGainDiagonal[k]) * sigma);
    }
    return t;
}

PlaneThresholds auto_luma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height) {
    double sigma = estimate_noise_sigma(plane, width, height);
    if (sigma < kLumaCleanSigma) return luma_thresholds_for(sigma, BandEnergy{});
    return luma_thresholds_for(sigma, band_energy(plane, width, height));
}

PlaneThresholds auto_chroma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height) {
    double sigma = estimate_noise_sigma(plane, width, height);
    if (sigma < kChromaCleanSigma) return chroma_thresholds_for(sigma, SureThresholds{});
    return chroma_thresholds_for(sigma, sure_thresholds(band_histograms(plane, width, height), sigma));
}

} // namespace wdn_tool
