// Noise added to the 18 MB of a 4000x3000 4:2:0 frame: the ziggurat source the tool uses, the
// std::normal_distribution over mt19937_64 it used before (the same rounding and clamping), and a
// copy of the bytes. Compare the rows of one run as ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tools/compare.h"
#include "tools/gaussian.h"

namespace {

constexpr size_t kFrameBytes = size_t(4000) * 3000 * 3 / 2;

std::vector<uint8_t> grey_frame() { return std::vector<uint8_t>(kFrameBytes, 128); }

void BM_AddNoiseZiggurat(benchmark::State& state) {
    std::vector<uint8_t> frame = grey_frame();
    uint64_t seed = 1;
    for (auto _ : state) {
        wdn_tool::GaussianSource source(seed++);
        wdn_tool::add_gaussian_noise(frame, 10.0, source);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void BM_AddNoiseStdNormal(benchmark::State& state) {
    std::vector<uint8_t> frame = grey_frame();
    uint64_t seed = 1;
    for (auto _ : state) {
        std::mt19937_64 rng(seed++);
        std::normal_distribution<double> noise(0.0, 10.0);
        for (uint8_t& v : frame) v = uint8_t(std::clamp(std::lround(v + noise(rng)), 0L, 255L));
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void BM_CopyFrame(benchmark::State& state) {
    std::vector<uint8_t> a = grey_frame(), b(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kFrameBytes);
        benchmark::DoNotOptimize(b.data());
        a[state.iterations() % kFrameBytes] ^= 1;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

} // namespace

BENCHMARK(BM_AddNoiseZiggurat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddNoiseStdNormal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
