// Noise estimate and automatic thresholds; the constants come from tools/calibrate.py.
#include "tools/noise.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <thread>

#include "tools/auto_strength_table.h"

namespace wdn_tool {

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
// The cores this process may run on (its affinity mask), not all the machine's.
unsigned usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}
// More threads than this only wait for memory.
constexpr unsigned kMaxThreads = 8;

// Runs f(part) for part in [0, parts), each on a thread of its own (part 0 on the calling thread).
template <typename F>
void in_parallel(unsigned parts, const F& f) {
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < parts; i++) threads.emplace_back([&f, i] { f(i); });
    f(0);
    for (std::thread& t : threads) t.join();
}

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

// One line of n samples: low outputs first, then high outputs. The outputs whose taps stay inside
// the line (k < inner) run without the mirror.
template <typename In, typename T>
void analyse_row(const In* x, long n, T* out) {
    const long nl = (n + 1) / 2, nh = n / 2, inner = (n - 1) / 2;
    auto v = [&](long i) { return T(x[mirror(i, n)]); };
    out[0] = low_tap<T>(v(-2), v(-1), v(0), v(1), v(2));
    for (long k = 1; k < inner; k++)
        out[k] = low_tap<T>(T(x[2 * k - 2]), T(x[2 * k - 1]), T(x[2 * k]), T(x[2 * k + 1]), T(x[2 * k + 2]));
    for (long k = std::max(1L, inner); k < nl; k++)
        out[k] = low_tap<T>(v(2 * k - 2), v(2 * k - 1), v(2 * k), v(2 * k + 1), v(2 * k + 2));
    T* high = out + nl;
    for (long k = 0; k < inner; k++) high[k] = high_tap<T>(T(x[2 * k]), T(x[2 * k + 1]), T(x[2 * k + 2]));
    for (long k = inner; k < nh; k++) high[k] = high_tap<T>(v(2 * k), v(2 * k + 1), v(2 * k + 2));
}

// One band of the whole-number analysis: the histogram of its magnitudes (when wanted) or else the
// exact sum of the squares of its whole-number coefficients as a 128-bit pair (hi, lo).
struct Band {
    bool histogram = true;
    std::vector<uint64_t> hist = std::vector<uint64_t>(1, 0);
    uint64_t hi = 0, lo = 0, n = 0;

    void add_sum(uint64_t s) {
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

// Adds whole-number coefficients in units of 1/unit (a power of two, 2^shift / 2) to a band: with
// histograms the magnitude rounded to the nearest step of 1 / kSureSteps (halves up),
// (2 kSureSteps |v| + unit) / (2 unit), to the histogram; otherwise the square to the sum. 32-bit
// coefficients stay below 2^23 (squares below 2^46) and are summed in runs of 2^16 in 64 bits;
// 64-bit ones (below 2^32) one by one into the pair.
template <typename T>
void count(Band& band, const T* v, long n, int shift) {
    band.n += uint64_t(n);
    if (band.histogram) {
        const uint64_t half = uint64_t(1) << (shift - 1);
        for (long i = 0; i < n; i++) {
            uint64_t a = uint64_t(v[i] < 0 ? -int64_t(v[i]) : int64_t(v[i]));
            size_t r = size_t((a * 2 * kSureSteps + half) >> shift);
            if (r >= band.hist.size()) band.hist.resize(r + 1, 0);
            band.hist[r]++;
        }
    } else if (sizeof(T) == 4) {
        for (long i = 0; i < n; i += 65536) {
            const long end = std::min(n, i + 65536);
            uint64_t s = 0;
            for (long k = i; k < end; k++) {
                uint64_t a = uint32_t(v[k] < 0 ? -v[k] : v[k]);
                s += a * a;
            }
            band.add_sum(s);
        }
    } else {
        for (long i = 0; i < n; i++) {
            uint64_t a = uint64_t(v[i] < 0 ? -int64_t(v[i]) : int64_t(v[i]));
            band.add_sum(a * a);
        }
    }
}

int log2_of(int64_t unit) {
    int s = 0;
    while ((int64_t(1) << s) < unit) s++;
    return s;
}

// Rows [lo, hi) of a band.
struct Rows {
    long lo = 0, hi = 0;
    bool has(long i) const { return i >= lo && i < hi; }
};

// One 5/3 level streamed row by row: the input rows (the previous level's low band, n rows of w)
// arrive in order and are analysed along x into a ring of 8; output row k (low row k, and high row
// k when k < n / 2) follows as soon as input row 2k + 2 (or the last) is in. Output rows `rows`
// are made, those in `counted` added to the bands: horizontal and vertical in units of 1/(16u),
// diagonal in 1/(8u), for input in units of 1/u; the low band (1/(32u)) goes on to `next`.
template <typename T>
struct Level {
    long n = 0, w = 0, wl = 0;
    Rows rows, counted;
    long next = 0, arrived = -1;
    int hvShift = 0, dgShift = 0;
    std::vector<T> ring, low, high;

    void start(long inRows, long inCols, int64_t u, Rows make, Rows count) {
        n = inRows;
        w = inCols;
        wl = (w + 1) / 2;
        rows = make;
        counted = count;
        next = make.lo;
        hvShift = log2_of(2 * 16 * u);
        dgShift = log2_of(2 * 8 * u);
        ring.assign(size_t(8) * size_t(w), 0);
        low.assign(size_t(w), 0);
        high.assign(size_t(w), 0);
    }
    const T* row(long i) const { return &ring[size_t(mirror(i, n) & 7) * size_t(w)]; }
    template <typename In>
    void take(long m, const In* in) {
        analyse_row<In, T>(in, w, &ring[size_t(m & 7) * size_t(w)]);
        arrived = m;
    }
    bool ready() const { return next < rows.hi && arrived >= std::min(2 * next + 2, n - 1); }
    // Makes output row `next`; the low row (when wanted) is left in `low`.
    void emit(Band& hv, Band& dg, bool wantLow) {
        const long k = next++;
        const T *a = row(2 * k - 2), *b = row(2 * k - 1), *c = row(2 * k), *d = row(2 * k + 1), *e = row(2 * k + 2);
        T* lo = low.data();
        if (wantLow)
            for (long x = 0; x < wl; x++) lo[x] = low_tap<T>(a[x], b[x], c[x], d[x], e[x]);
        if (!counted.has(k)) return;
        for (long x = wl; x < w; x++) lo[x] = low_tap<T>(a[x], b[x], c[x], d[x], e[x]);
        count(hv, lo + wl, w - wl, hvShift);
        if (k < n / 2) {
            T* hi = high.data();
            for (long x = 0; x < w; x++) hi[x] = high_tap<T>(c[x], d[x], e[x]);
            count(hv, hi, wl, hvShift);
            count(dg, hi + wl, w - wl, dgShift);
        }
    }
};

// What one pass over a plane measures.
struct Wanted {
    bool tiles = false;      // the noise estimate's tile energies
    bool analysis = false;   // the four levels' bands
    bool histograms = false; // the bands as histograms (else as sums of squares)
};

// Rows of 2x2 blocks (twice the Haar coefficients) added up by one strip. Histograms are of
// |twice the coefficient| (0 .. 510), horizontal and vertical together.
struct HaarSums {
    uint64_t hvSquares = 0, dSquares = 0, blocks = 0; // below 2^64: at most 520200 a block
    std::vector<uint64_t> hv, v, d; // v: the vertical magnitudes, added to hv when merged
};

// The Haar level over blocks [x0, x1) of the image rows r0, r1: the low band a + b + c + d into
// low (kLow), the squares of twice the coefficients into the sums (kSquares, in runs of 2048
// blocks whose squares fit in 32 bits), the squares of twice the diagonal one into tile and those
// of twice the horizontal and the vertical ones, summed, into tileHv (kTiles). The pointers do not
// alias: told so, the compiler vectorises the loop without checks on where they point (with two
// tile arrays it gave up on those checks and ran the loop a block at a time).
template <bool kLow, bool kSquares, bool kTiles>
void haar_blocks(const uint8_t* __restrict r0, const uint8_t* __restrict r1, long x0, long x1, int32_t* __restrict low,
                 HaarSums& s, uint32_t* __restrict tile, uint32_t* __restrict tileHv) {
    for (long x = x0; x < x1; x += 2048) {
        const long end = std::min(x1, x + 2048);
        uint32_t sh = 0, sd = 0;
        for (long k = x; k < end; k++) {
            int a = r0[2 * k], b = r0[2 * k + 1], c = r1[2 * k], d = r1[2 * k + 1];
            int s0 = a + b, s1 = c + d, e0 = a - b, e1 = c - d;
            int h2 = e0 + e1, v2 = s0 - s1, d2 = e0 - e1;
            if (kLow) low[k] = s0 + s1;
            if (kSquares) {
                sh += uint32_t(h2 * h2 + v2 * v2);
                sd += uint32_t(d2 * d2);
            }
            if (kTiles) {
                tile[k] += uint32_t(d2 * d2);
                tileHv[k] += uint32_t(h2 * h2 + v2 * v2);
            }
        }
        s.hvSquares += sh;
        s.dSquares += sd;
    }
}

// A row of blocks whose first tileBlocks lie in noise tiles. Those blocks' squares go to the tile
// arrays alone: the tile row's end adds the arrays to the sums (kSquares), so the loop over them
// carries no reductions of its own.
template <bool kLow, bool kSquares>
void haar_row(const uint8_t* r0, const uint8_t* r1, long tileBlocks, long blocks, int32_t* low, HaarSums& s,
              uint32_t* tile, uint32_t* tileHv) {
    haar_blocks<kLow, false, true>(r0, r1, 0, tileBlocks, low, s, tile, tileHv);
    haar_blocks<kLow, kSquares, false>(r0, r1, tileBlocks, blocks, low, s, tile, tileHv);
}

// The results of one strip of a plane.
struct Strip {
    HaarSums haar;
    Band bands[8]; // levels 1..3 at [1..3] (horizontal and vertical) and [5..7] (diagonal)
    std::vector<uint32_t> tiles;   // per unclipped tile, the sum of the squares of twice its diagonal coefficients
    std::vector<uint32_t> tilesHv; // and of twice its horizontal and vertical ones, in the same order
};

// Twice the diagonal coefficient of each of the 8 x 8 blocks of a noise tile (16 x 16 samples).
constexpr long kTile = 2 * kNoiseTileBlocks;

// One strip of the plane: Haar rows `haarRows` made (and passed on to the 5/3 levels), those in
// `counted[0]` counted, and 5/3 output rows levelRows[L] of level L made, counted[L] counted. Tile
// rows whose Haar rows are counted add the tiles that no clipped sample touches to s.tiles.
void run_strip(const uint8_t* p, long W, long H, const Wanted& want, const Rows make[4], const Rows counted[4],
               Strip& s) {
    const long Wl = (W + 1) / 2, blocks = W / 2;
    const long tilesX = W / kTile, tileRows = H / kTile;
    const long tileBlocks = tilesX * kNoiseTileBlocks;
    for (Band& b : s.bands) b.histogram = want.histograms;
    std::vector<int32_t> low(size_t(Wl), 0);
    if (want.histograms) {
        s.haar.hv.assign(511, 0);
        s.haar.v.assign(511, 0);
        s.haar.d.assign(511, 0);
    }
    std::vector<uint32_t> tile(want.tiles ? size_t(tileBlocks) : 0, 0), tileHv(tile.size(), 0);
    std::vector<uint8_t> clip(want.tiles ? size_t(tilesX * kTile) : 0, 0);

    Level<int32_t> l1, l2;
    Level<int64_t> l3;
    if (want.analysis) {
        const long H0 = (H + 1) / 2, H1 = (H0 + 1) / 2, H2 = (H1 + 1) / 2;
        const long W1 = (Wl + 1) / 2, W2 = (W1 + 1) / 2;
        l1.start(H0, Wl, 2, make[1], counted[1]);
        l2.start(H1, W1, 64, make[2], counted[2]);
        l3.start(H2, W2, 2048, make[3], counted[3]);
    }
    auto drain = [&] {
        while (l1.ready()) {
            l1.emit(s.bands[1], s.bands[5], true);
            l2.take(l1.next - 1, l1.low.data());
            while (l2.ready()) {
                l2.emit(s.bands[2], s.bands[6], true);
                l3.take(l2.next - 1, l2.low.data());
                while (l3.ready()) l3.emit(s.bands[3], s.bands[7], false);
            }
        }
    };

    for (long m = make[0].lo; m < make[0].hi; m++) {
        const uint8_t* r0 = p + size_t(2 * m) * size_t(W);
        const uint8_t* r1 = 2 * m + 1 < H ? r0 + W : nullptr;
        const bool isCounted = counted[0].has(m);
        const bool tileRow = want.tiles && isCounted && m < tileRows * kNoiseTileBlocks;
        const long tb = tileRow ? tileBlocks : 0;
        long x = 0;
        if (r1) {
            if (!want.analysis) {
                if (tileRow)
                    haar_blocks<false, false, true>(r0, r1, 0, tb, nullptr, s.haar, tile.data(), tileHv.data());
            } else if (!isCounted) {
                haar_blocks<true, false, false>(r0, r1, 0, blocks, low.data(), s.haar, nullptr, nullptr);
            } else if (want.histograms) {
                haar_row<true, false>(r0, r1, tb, blocks, low.data(), s.haar, tile.data(), tileHv.data());
                // The histograms on their own (the vector loop above keeps its width): the horizontal
                // magnitudes in hv, the vertical ones in a second table added to it at the end, so
                // that neighbouring counts seldom wait for each other.
                uint64_t *hh = s.haar.hv.data(), *hv = s.haar.v.data(), *hd = s.haar.d.data();
                for (long k = 0; k < blocks; k++) {
                    int a = r0[2 * k], b = r0[2 * k + 1], c = r1[2 * k], d = r1[2 * k + 1];
                    int h2 = (a - b) + (c - d), v2 = (a + b) - (c + d), d2 = (a - b) - (c - d);
                    hh[h2 < 0 ? -h2 : h2]++;
                    hv[v2 < 0 ? -v2 : v2]++;
                    hd[d2 < 0 ? -d2 : d2]++;
                }
            } else {
                haar_row<true, true>(r0, r1, tb, blocks, low.data(), s.haar, tile.data(), tileHv.data());
            }
            if (isCounted) s.haar.blocks += uint64_t(blocks);
            x = blocks;
        }
        if (tileRow) {
            // Samples at 0 or 255 mark their tile as clipped.
            uint8_t* c = clip.data();
            for (long i = 0; i < tilesX * kTile; i++)
                c[i] |= uint8_t(uint8_t(r0[i] + 1) < 2) | uint8_t(uint8_t(r1[i] + 1) < 2);
            if ((m + 1) % kNoiseTileBlocks == 0) {
                // With sums of squares wanted, haar_row left the tile blocks' squares to the arrays.
                const bool squares = want.analysis && !want.histograms;
                uint64_t rowD = 0, rowHv = 0;
                for (long t = 0; t < tilesX; t++) {
                    uint32_t sum4 = 0;   // sum of ((a - b) - (c - d))^2 over the tile, below 2^24
                    uint32_t sumHv4 = 0; // of ((a - b) + (c - d))^2 + ((a + b) - (c + d))^2, below 2^25
                    uint8_t clipped = 0;
                    for (long j = 0; j < kNoiseTileBlocks; j++) {
                        sum4 += tile[size_t(t * kNoiseTileBlocks + j)];
                        sumHv4 += tileHv[size_t(t * kNoiseTileBlocks + j)];
                    }
                    rowD += sum4;
                    rowHv += sumHv4;
                    for (long j = 0; j < kTile; j++) clipped |= c[t * kTile + j];
                    if (!clipped) {
                        s.tiles.push_back(sum4);
                        s.tilesHv.push_back(sumHv4);
                    }
                }
                if (squares) {
                    s.haar.dSquares += rowD;
                    s.haar.hvSquares += rowHv;
                }
                std::fill(tile.begin(), tile.end(), 0u);
                std::fill(tileHv.begin(), tileHv.end(), 0u);
                std::fill(clip.begin(), clip.end(), uint8_t(0));
            }
        }
        if (!want.analysis) continue;
        // An odd last column repeats a (b) and c (d), an odd last row a (c, d), as the scaled
        // transform.
        for (; x < Wl; x++) {
            int a = r0[2 * x], b = 2 * x + 1 < W ? r0[2 * x + 1] : a;
            int c = r1 ? r1[2 * x] : a;
            int d = r1 && 2 * x + 1 < W ? r1[2 * x + 1] : c;
            low[size_t(x)] = a + b + c + d;
        }
        l1.take(m, low.data());
        drain();
    }
}

// The measurements of a whole plane.
struct Measured {
    std::vector<uint32_t> tiles;   // sums of ((a - b) - (c - d))^2 of the unclipped tiles
    std::vector<uint32_t> tilesHv; // sums of ((a - b) + (c - d))^2 + ((a + b) - (c + d))^2, the same tiles
    Band bands[8];               // bands[0..3] horizontal and vertical, bands[4..7] diagonal
};

// Strips of at least this many rows of the coarsest level (16 image rows each) for each thread:
// a strip also makes the rows its levels' filters reach into its neighbours' (about 30 image rows
// at each end).
constexpr long kMinStripRows = 16;

// One pass over the plane in horizontal strips, each on a thread of its own, merged in a fixed
// order: the results do not depend on the number of threads.
Measured measure(const uint8_t* p, uint32_t width, uint32_t height, const Wanted& want) {
    const long W = long(width), H = long(height);
    long HL[4];
    HL[0] = (H + 1) / 2;
    for (int L = 1; L < 4; L++) HL[L] = (HL[L - 1] + 1) / 2;
    const unsigned cores = std::min(usable_cores(), kMaxThreads);
    unsigned parts;
    std::vector<std::array<Rows, 4>> make, counted;
    if (want.analysis) {
        // Strips cut at rows of the coarsest level: the strip owning its rows [a, b) owns rows
        // [2a, 2b) of the level below, down to Haar rows [8a, 8b), whole tile rows.
        parts = unsigned(std::max(1L, std::min(long(cores), HL[3] / kMinStripRows)));
        for (unsigned i = 0; i < parts; i++) {
            std::array<Rows, 4> own, rows;
            const long a = HL[3] * long(i) / long(parts), b = HL[3] * long(i + 1) / long(parts);
            for (int L = 0; L < 4; L++) {
                own[size_t(L)].lo = std::min(a << (3 - L), HL[L]);
                own[size_t(L)].hi = i + 1 == parts ? HL[L] : std::min(b << (3 - L), HL[L]);
            }
            rows[3] = own[3];
            // Output rows [lo, hi) of a level read its input rows [2 lo - 2, 2 hi + 1).
            for (int L = 2; L >= 0; L--) {
                const Rows& up = rows[size_t(L + 1)];
                rows[size_t(L)].lo = std::min(own[size_t(L)].lo, std::max(0L, 2 * up.lo - 2));
                rows[size_t(L)].hi = std::max(own[size_t(L)].hi, std::min(HL[L], 2 * up.hi + 1));
            }
            make.push_back(rows);
            counted.push_back(own);
        }
    } else {
        // Tiles alone: strips of whole tile rows.
        const long tileRows = H / kTile;
        parts = unsigned(std::max(1L, std::min(long(cores), tileRows / kMinStripRows)));
        for (unsigned i = 0; i < parts; i++) {
            std::array<Rows, 4> own{};
            own[0].lo = tileRows * long(i) / long(parts) * kNoiseTileBlocks;
            own[0].hi = tileRows * long(i + 1) / long(parts) * kNoiseTileBlocks;
            make.push_back(own);
            counted.push_back(own);
        }
    }
    std::vector<Strip> strips(parts);
    in_parallel(parts, [&](unsigned i) { run_strip(p, W, H, want, make[i].data(), counted[i].data(), strips[i]); });

    Measured out;
    for (const Strip& s : strips) {
        out.tiles.insert(out.tiles.end(), s.tiles.begin(), s.tiles.end());
        out.tilesHv.insert(out.tilesHv.end(), s.tilesHv.begin(), s.tilesHv.end());
    }
    if (!want.analysis) return out;
    // The Haar level: twice each coefficient, in units of 1/2; a step of 1 / kSureSteps is
    // kSureSteps / 2 of them.
    static_assert(kSureSteps % 2 == 0, "the Haar level's half units must fall on whole steps");
    Band& hv0 = out.bands[0];
    Band& dg0 = out.bands[4];
    if (want.histograms) {
        const size_t top = size_t(2 * 255 * kSureSteps / 2) + 1;
        hv0.hist.assign(top, 0);
        dg0.hist.assign(top, 0);
    }
    for (const Strip& s : strips) {
        hv0.add_sum(s.haar.hvSquares);
        dg0.add_sum(s.haar.dSquares);
        hv0.n += 2 * s.haar.blocks;
        dg0.n += s.haar.blocks;
        if (want.histograms)
            for (size_t j = 0; j < 511; j++) {
                hv0.hist[j * (kSureSteps / 2)] += s.haar.hv[j] + s.haar.v[j];
                dg0.hist[j * (kSureSteps / 2)] += s.haar.d[j];
            }
        for (int k = 1; k < 4; k++) {
            out.bands[k].merge(s.bands[k]);
            out.bands[4 + k].merge(s.bands[4 + k]);
        }
    }
    return out;
}

// Units of the whole-number coefficients: 1/2 at the Haar level, then hv 1/32, 1/1024, 1/32768
// and diagonal 1/16, 1/512, 1/16384.
constexpr uint64_t kHvUnit[4] = {2, 32, 1024, 32768};
constexpr uint64_t kDiagonalUnit[4] = {2, 16, 512, 16384};

BandEnergy energies_of(const Measured& m) {
    BandEnergy e{};
    for (int k = 0; k < 4; k++) {
        e.hv[k] = m.bands[k].mean_square(kHvUnit[k]);
        e.diagonal[k] = m.bands[4 + k].mean_square(kDiagonalUnit[k]);
    }
    return e;
}

BandHistograms histograms_of(Measured& m) {
    BandHistograms out;
    for (int k = 0; k < 4; k++) {
        out.hv[k] = std::move(m.bands[k].hist);
        out.diagonal[k] = std::move(m.bands[4 + k].hist);
    }
    return out;
}

// Every tile's sums are below this: 64 blocks of at most 2 (255^2 + 255^2) each.
constexpr uint32_t kTileSumBound = uint32_t(1) << 25;
static_assert(uint64_t(kNoiseTileBlocks) * kNoiseTileBlocks * 4 * 255 * 255 < kTileSumBound,
              "the tiles' sums must stay below the select's bound");

// Order statistics i and i + 1 of the tiles' sums (the second only when i + 1 < n), exactly: a
// count of the values' high bits finds the bucket holding rank i, a count of that bucket's low bits
// the value, and the value after it is the next in the bucket or the smallest of those above it.
// Two passes over the tiles, nothing moved.
struct TilePair {
    uint32_t at = 0, next = 0;
};
TilePair tile_order_statistics(const std::vector<uint32_t>& tiles, size_t i) {
    constexpr int kLowBits = 12;
    constexpr size_t kLowCount = size_t(1) << kLowBits;
    std::vector<uint32_t> high(size_t(kTileSumBound >> kLowBits), 0), low(kLowCount, 0);
    const uint32_t* v = tiles.data();
    const size_t n = tiles.size();
    for (size_t k = 0; k < n; k++) high[v[k] >> kLowBits]++;
    size_t below = 0, b = 0;
    while (below + high[b] <= i) below += high[b++];
    uint32_t above = UINT32_MAX;
    for (size_t k = 0; k < n; k++) {
        const uint32_t hb = v[k] >> kLowBits;
        if (hb == b) low[v[k] & (kLowCount - 1)]++;
        else if (hb > b) above = std::min(above, v[k]);
    }
    const size_t r = i - below;
    size_t j = 0, counted = 0;
    while (counted + low[j] <= r) counted += low[j++];
    TilePair out;
    out.at = uint32_t(b << kLowBits | j);
    if (counted + low[j] > r + 1) {
        out.next = out.at;
    } else {
        size_t k = j + 1;
        while (k < kLowCount && low[k] == 0) k++;
        out.next = k < kLowCount ? uint32_t(b << kLowBits | k) : above;
    }
    return out;
}

// The quantile kNoiseTileQuantile of the tiles' sums, each divided by `units`, with linear
// interpolation between order statistics i and i + 1.
double tile_quantile(const std::vector<uint32_t>& tiles, double units) {
    double pos = kNoiseTileQuantile * double(tiles.size() - 1);
    size_t i = size_t(pos);
    double frac = pos - double(i);
    const TilePair s = tile_order_statistics(tiles, i);
    double q = double(s.at) / units;
    if (i + 1 < tiles.size()) q += frac * (double(s.next) / units - q);
    return q;
}

// The reading from the tiles' sums: the diagonal band's level from its quantile, the spread from
// the horizontal and vertical bands' level over it, and the RMS from both.
// The spread is held at most at `limit`.
NoiseReading reading_from_tiles(Measured& m, const uint8_t* p, uint32_t w, uint32_t h, bool luma, double limit) {
    NoiseReading r;
    if (m.tiles.size() < size_t(kNoiseMinTiles)) {
        r.sigma = median_noise_sigma(p, w, h);
        return r;
    }
    const double blocks = double(kNoiseTileBlocks) * kNoiseTileBlocks;
    const double diagonal = std::sqrt(tile_quantile(m.tiles, 4.0 * blocks) / kNoiseTileCorrection);
    const double hv = std::sqrt(tile_quantile(m.tilesHv, 8.0 * blocks) / kNoiseTileHvCorrection);
    // Below kNoiseSpreadMinLevel the diagonal band holds little more than rounding, and the other
    // two bands' level is smooth shading, not noise.
    if (diagonal >= kNoiseSpreadMinLevel)
        r.spread = std::clamp(hv / diagonal / kNoiseSpreadFree, 1.0, std::max(1.0, std::min(limit, kNoiseSpreadMax)));
    r.sigma = r.spread == 1.0 ? diagonal : diagonal * std::pow(r.spread, luma ? kNoiseSpreadLuma : kNoiseSpreadChroma);
    return r;
}

NoiseReading read(const uint8_t* p, uint32_t w, uint32_t h, bool luma) {
    Wanted want;
    want.tiles = true;
    Measured m = measure(p, w, h, want);
    return reading_from_tiles(m, p, w, h, luma, kNoiseSpreadMax);
}
} // namespace

NoiseReading read_noise(const uint8_t* p, uint32_t w, uint32_t h, bool luma) { return read(p, w, h, luma); }

double estimate_noise_sigma(const uint8_t* p, uint32_t w, uint32_t h, bool luma) { return read(p, w, h, luma).sigma; }

double luma_spread_limit(double cbSpread, double crSpread) {
    return std::pow(std::sqrt(cbSpread * crSpread), kLumaSpreadChromaPower);
}

double rule_level(double sigma, double spread, bool luma) {
    if (!(spread > 1.0)) return sigma;
    return sigma * std::pow(spread, luma ? kRuleSpreadLuma : kRuleSpreadChroma);
}

BandHistograms band_histograms(const uint8_t* p, uint32_t width, uint32_t height) {
    Wanted want;
    want.analysis = want.histograms = true;
    Measured m = measure(p, width, height, want);
    return histograms_of(m);
}

BandEnergy band_energy(const uint8_t* p, uint32_t width, uint32_t height) {
    Wanted want;
    want.analysis = true;
    return energies_of(measure(p, width, height, want));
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

double camera_pass_weight(double spread) {
    return std::clamp((spread - kPassSpreadWhite) / (kPassSpreadCamera - kPassSpreadWhite), 0.0, 1.0);
}

void scale_for_passes(PlaneThresholds& t, bool luma, uint32_t passes) {
    if (passes <= 1 || passes > 8) return;
    const double(*white)[8] = luma ? kPassScaleLuma[passes] : kPassScaleChroma[passes];
    const double(*camera)[8] = luma ? kPassScaleLumaCamera[passes] : kPassScaleChromaCamera[passes];
    const double w = camera_pass_weight(t.spread);
    for (int k = 0; k < 8; k++) {
        auto at = [&](const double(*rows)[8]) {
            return interpolate_on(kPassSigmaGrid, kPassSigmaPoints, t.sigma, [&](int i) { return rows[i][k]; });
        };
        double f = at(white);
        if (w > 0) f += w * (at(camera) - f);
        (k < 4 ? t.band[k] : t.diagonal[k - 4]) *= f;
    }
}

PlaneThresholds luma_thresholds_for(double sigma, const BandEnergy& energy) {
    PlaneThresholds t;
    t.sigma = t.rms = sigma;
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
    t.sigma = t.rms = sigma;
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

// The noise reading and the band analysis come from one pass over the plane (the analysis is then
// made for clean planes too, and left unused). A given RMS takes the reading's place, but the
// spread still comes from the plane: the rules need it to tell how the noise lies in the bands.
namespace {
PlaneThresholds luma_rule(const uint8_t* plane, uint32_t width, uint32_t height, double given, double limit) {
    Wanted want;
    want.tiles = want.analysis = true;
    Measured m = measure(plane, width, height, want);
    NoiseReading r = reading_from_tiles(m, plane, width, height, true, limit);
    double rms = given >= 0 ? given : r.sigma;
    double level = rule_level(rms, r.spread, true);
    PlaneThresholds t = luma_thresholds_for(level, level < kLumaCleanSigma ? BandEnergy{} : energies_of(m));
    t.rms = rms;
    t.spread = r.spread;
    return t;
}

PlaneThresholds chroma_rule(const uint8_t* plane, uint32_t width, uint32_t height, double given) {
    Wanted want;
    want.tiles = want.analysis = want.histograms = true;
    Measured m = measure(plane, width, height, want);
    NoiseReading r = reading_from_tiles(m, plane, width, height, false, kNoiseSpreadMax);
    double rms = given >= 0 ? given : r.sigma;
    double level = rule_level(rms, r.spread, false);
    PlaneThresholds t = chroma_thresholds_for(
        level, level < kChromaCleanSigma ? SureThresholds{} : sure_thresholds(histograms_of(m), level));
    t.rms = rms;
    t.spread = r.spread;
    return t;
}
} // namespace

PlaneThresholds auto_luma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height, double spreadLimit) {
    return luma_rule(plane, width, height, -1, spreadLimit);
}

PlaneThresholds luma_thresholds_at(const uint8_t* plane, uint32_t width, uint32_t height, double sigma,
                                   double spreadLimit) {
    return luma_rule(plane, width, height, std::max(0.0, sigma), spreadLimit);
}

PlaneThresholds chroma_thresholds_at(const uint8_t* plane, uint32_t width, uint32_t height, double sigma) {
    return chroma_rule(plane, width, height, std::max(0.0, sigma));
}

PlaneThresholds auto_chroma_thresholds(const uint8_t* plane, uint32_t width, uint32_t height) {
    return chroma_rule(plane, width, height, -1);
}

} // namespace wdn_tool
