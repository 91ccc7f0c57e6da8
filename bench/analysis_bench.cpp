// The automatic strength's analysis of a 4000x3000 4:2:0 frame: the noise reading and band
// measurements of luma and of both chroma planes, as `wdn` makes them before each frame's call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/noise.h"

namespace {

// Smooth shading with an edge, and Gaussian noise of sigma 8.
std::vector<uint8_t> picture(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 8.0);
    std::vector<uint8_t> p(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            double v = 60 + 100.0 * x / w + 40.0 * std::sin(y * 0.01) + (x > w / 2 ? 30 : 0) + n(rng);
            p[size_t(y) * w + x] = uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
        }
    return p;
}

void BM_FrameAnalysis(benchmark::State& state) {
    const uint32_t w = 4000, h = 3000;
    std::vector<uint8_t> y = picture(w, h, 1), cb = picture(w / 2, h / 2, 2), cr = picture(w / 2, h / 2, 3);
    for (auto _ : state) {
        wdn_tool::PlaneThresholds t[3];
        t[1] = wdn_tool::auto_chroma_thresholds(cb.data(), w / 2, h / 2);
        t[2] = wdn_tool::auto_chroma_thresholds(cr.data(), w / 2, h / 2);
        t[0] = wdn_tool::auto_luma_thresholds(y.data(), w, h, wdn_tool::luma_spread_limit(t[1].spread, t[2].spread));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_FrameAnalysis)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
