// Vector against scalar for the shrinkage and smoothing kernels and the chroma byte kernels, at
// the sizes one 4000x3000 frame gives them, beside a plain memcpy of comparable traffic.
//
// memcpy/N reads and writes N bytes each. The kernels' traffic (reads plus writes):
//   edge_weighting at a W x H level: about the whole level once each way -> memcpy of W*H*2;
//   ds_2by2 at 4000x3000: 12 MB read, 12 MB written                    -> memcpy of 12 MB;
//   ds_denoise at 2000x1500: 24 MB read, 12 MB written                  -> memcpy of 18 MB;
//   chroma kernels at 2000x1500 pairs: 6 MB each way                    -> memcpy of 6 MB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "denoise/denoise_dsp.h"
#include "manager/chroma_dsp.h"
#include "manager/wdn.h"

namespace {

constexpr uint32_t kW = 4000, kH = 3000;

template <typename T>
std::vector<T> random_values(size_t n, int lo, int hi, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<T> v(n);
    for (auto& x : v) x = static_cast<T>(d(rng));
    return v;
}

void bm_memcpy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// Level k of the frame: W[k] x H[k] with the plane stride of level 0, luma controls of
// thresholds 3 (edge limit 15, gain 1747).
void bm_edge_weighting(benchmark::State& state, const DenoiseDsp* dsp, int level) {
    uint32_t w = kW, h = kH;
    for (int k = 0; k < level; k++) {
        w = (w + 1) >> 1;
        h = (h + 1) >> 1;
    }
    std::vector<int16_t> plane = random_values<int16_t>(static_cast<size_t>(kW) * kH + 16, -64, 64, 1);
    for (uint32_t y = 0; y < (h + 1) / 2; y++)
        for (uint32_t x = 0; x < (w + 1) / 2; x++) plane[static_cast<size_t>(y) * kW + x] = static_cast<int16_t>((x * 7 + y * 3) % 1021);
    for (auto _ : state) {
        dsp->edge_weighting(plane.data(), w, h, kW, 6554, 15, 3, 2, 1747);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 2);
}

// The coarsest low band of the frame: W[4] x H[4] = 250 x 188, stride 4000.
void bm_epsilon(benchmark::State& state) {
    std::vector<int16_t> plane = random_values<int16_t>(static_cast<size_t>(kW) * 188, 0, 4080, 2);
    std::vector<int16_t> scratch(250 * 188);
    for (auto _ : state) {
        epsilon_filter_smooth(scratch.data(), plane.data(), 188, 250, kW, 204);
        benchmark::ClobberMemory();
    }
}

void bm_ds_2by2(benchmark::State& state, const DenoiseDsp* dsp) {
    const std::vector<uint8_t> src = random_values<uint8_t>(static_cast<size_t>(kW) * kH, 0, 255, 3);
    std::vector<int16_t> low(static_cast<size_t>(kW / 2) * (kH / 2)), plane(static_cast<size_t>(kW) * kH + 16);
    for (auto _ : state) {
        dsp->ds_2by2(src.data(), low.data(), plane.data(), kW, kH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void bm_ds_denoise(benchmark::State& state, const DenoiseDsp* dsp) {
    std::vector<uint8_t> frame = random_values<uint8_t>(static_cast<size_t>(kW) * kH, 0, 255, 4);
    const std::vector<int16_t> low = random_values<int16_t>(static_cast<size_t>(kW / 2) * (kH / 2), 0, 255, 5);
    std::vector<int16_t> denoised = random_values<int16_t>(static_cast<size_t>(kW) * (kH / 2), -2, 2, 6);
    for (uint32_t j = 0; j < kH / 2; j++)
        for (uint32_t i = 0; i < kW / 2; i++)
            denoised[static_cast<size_t>(j) * kW + i] = static_cast<int16_t>(denoised[static_cast<size_t>(j) * kW + i] + low[static_cast<size_t>(j) * (kW / 2) + i]);
    for (auto _ : state) {
        dsp->ds_denoise(frame.data(), low.data(), denoised.data(), frame.data(), kW / 2, kH / 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH);
}

void bm_deinterleave(benchmark::State& state, const ChromaDsp* dsp) {
    const size_t pairs = static_cast<size_t>(kW / 2) * (kH / 2);
    const std::vector<uint8_t> src = random_values<uint8_t>(2 * pairs, 0, 255, 7);
    std::vector<uint8_t> cb(pairs), cr(pairs);
    for (auto _ : state) {
        dsp->deinterleave_crcb(src.data(), static_cast<uint32_t>(pairs), cb.data(), cr.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * pairs));
}

void bm_interleave(benchmark::State& state, const ChromaDsp* dsp) {
    const size_t pairs = static_cast<size_t>(kW / 2) * (kH / 2);
    const std::vector<uint8_t> cr = random_values<uint8_t>(pairs, 0, 255, 8), cb = random_values<uint8_t>(pairs, 0, 255, 9);
    std::vector<uint8_t> dst(2 * pairs);
    for (auto _ : state) {
        dsp->interleave(dst.data(), static_cast<uint32_t>(pairs), cr.data(), cb.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * pairs));
}

}  // namespace

int main(int argc, char** argv) {
    for (int64_t bytes : {int64_t{6000000}, int64_t{12000000}, int64_t{18000000}, int64_t{24000000}})
        benchmark::RegisterBenchmark("memcpy", bm_memcpy)->Arg(bytes)->Unit(benchmark::kMicrosecond);
    const struct {
        const char* name;
        const DenoiseDsp* dsp;
    } tables[] = {{"c", denoise_dsp_c()}, {"neon", denoise_dsp_neon()}};
    for (int level = 0; level < 4; level++)
        for (const auto& t : tables)
            benchmark::RegisterBenchmark(("edge_weighting/level" + std::to_string(level) + "/" + t.name).c_str(),
                                         bm_edge_weighting, t.dsp, level)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("epsilon_filter_smooth/250x188", bm_epsilon)->Unit(benchmark::kMicrosecond);
    for (const auto& t : tables)
        benchmark::RegisterBenchmark((std::string("ds_2by2/4000x3000/") + t.name).c_str(), bm_ds_2by2, t.dsp)
            ->Unit(benchmark::kMicrosecond);
    for (const auto& t : tables)
        benchmark::RegisterBenchmark((std::string("ds_denoise/2000x1500/") + t.name).c_str(), bm_ds_denoise, t.dsp)
            ->Unit(benchmark::kMicrosecond);
    const struct {
        const char* name;
        const ChromaDsp* dsp;
    } chroma[] = {{"c", chroma_dsp_c()}, {"neon", chroma_dsp_neon()}};
    for (const auto& t : chroma) {
        benchmark::RegisterBenchmark((std::string("deinterleave_crcb/2000x1500/") + t.name).c_str(), bm_deinterleave, t.dsp)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("interleave/2000x1500/") + t.name).c_str(), bm_interleave, t.dsp)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
