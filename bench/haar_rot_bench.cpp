// Rotated Haar benchmarks on a 4000x3000 frame. The row kernels run over the rows the 2-D
// transforms give them (same counts and strides); argument 0 is the scalar table, 1 the vector one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "manager/cpu_select.h"
#include "manager/wdn.h"
#include "transform/haar_rot_dsp.h"

namespace {

constexpr uint32_t kW = 4000;
constexpr uint32_t kH = 3000;
constexpr size_t kPixels = static_cast<size_t>(kW) * kH;

const HaarRotDsp* table(const benchmark::State& state) { return state.range(0) ? haar_rot_dsp_neon() : haar_rot_dsp_c(); }
const char* label(const benchmark::State& state) { return state.range(0) ? "vector" : "scalar"; }

const std::vector<uint8_t>& frame() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(kPixels);
        std::mt19937 g(7);
        for (auto& v : p) v = static_cast<uint8_t>(g());
        return p;
    }();
    return pixels;
}

// A plane made by the forward transform, so the inverse sees realistic coefficients.
const std::vector<int16_t>& plane() {
    static const std::vector<int16_t> coef = [] {
        std::vector<int16_t> c(kPixels);
        std::vector<int16_t> scratch(kH);
        dwt_haar_rot(frame().data(), c.data(), kW, kH, scratch.data());
        return c;
    }();
    return coef;
}

void finish(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.SetLabel(label(state));
}

// Horizontal pass of the forward: kH rows of kW bytes, each down a column of stride kH.
void BM_fwd_u8(benchmark::State& state) {
    const HaarRotDsp* dsp = table(state);
    std::vector<int16_t> dst(kPixels);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kH; r++) dsp->fwd_u8(dst.data() + r, frame().data() + static_cast<size_t>(r) * kW, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, kPixels * 3);
}

void BM_fwd_u8_4lines(benchmark::State& state) {
    const HaarRotDsp* dsp = table(state);
    std::vector<int16_t> dst(kPixels);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kH; r += 4)
            dsp->fwd_u8_4lines(dst.data() + r, frame().data() + static_cast<size_t>(r) * kW, kW, kH);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, kPixels * 3);
}

// Vertical pass of the forward: kW plane rows of kH values, along the row.
void BM_fwd_s16(benchmark::State& state) {
    const HaarRotDsp* dsp = table(state);
    std::vector<int16_t> dst(kPixels);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kW; i++)
            dsp->fwd_s16(dst.data() + static_cast<size_t>(i) * kH, plane().data() + static_cast<size_t>(i) * kH, kH, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, kPixels * 4);
}

// Vertical pass of the inverse: kW rows of kH interleaved values, down columns of stride kW.
void BM_inv_s16(benchmark::State& state) {
    const HaarRotDsp* dsp = table(state);
    std::vector<int16_t> dst(kPixels);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kW; i++)
            dsp->inv_s16(dst.data() + (i % (kW / 2)), plane().data() + static_cast<size_t>(i) * kH, kH, kW);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, kPixels * 4);
}

void BM_inv_s16_4lines(benchmark::State& state) {
    const HaarRotDsp* dsp = table(state);
    std::vector<int16_t> dst(kPixels);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kW; i += 4)
            dsp->inv_s16_4lines(dst.data() + (i % (kW / 2)), plane().data() + static_cast<size_t>(i) * kH, kH, kW);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, kPixels * 4);
}

// Horizontal pass of the inverse: kH rows of kW interleaved values to bytes.
void BM_inv_u8(benchmark::State& state) {
    const HaarRotDsp* dsp = table(state);
    std::vector<uint8_t> dst(kPixels);
    for (auto _ : state) {
        for (uint32_t r = 0; r < kH; r++)
            dsp->inv_u8(dst.data() + static_cast<size_t>(r) * kW, plane().data() + static_cast<size_t>(r) * kW, kW);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, kPixels * 3);
}

void BM_dwt_haar_rot(benchmark::State& state) {
    wdn_cpu_force_scalar(state.range(0) ? 0 : 1);
    std::vector<int16_t> dst(kPixels);
    std::vector<int16_t> scratch(kH);
    for (auto _ : state) {
        dwt_haar_rot(frame().data(), dst.data(), kW, kH, scratch.data());
        benchmark::DoNotOptimize(dst.data());
    }
    wdn_cpu_force_scalar(0);
    finish(state, kPixels * 3);
}

void BM_inverse_2d_rot_haar(benchmark::State& state) {
    wdn_cpu_force_scalar(state.range(0) ? 0 : 1);
    std::vector<int16_t> work(kPixels);
    std::vector<int16_t> out16(kPixels / 2);  // kPixels bytes, int16-aligned
    std::vector<int16_t> scratch(std::max<size_t>(4 * kH, kW));
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(plane().begin(), plane().end(), work.begin());
        state.ResumeTiming();
        wavelet_transform_inverse_2d_rot_haar(reinterpret_cast<uint8_t*>(out16.data()), work.data(), kW, kH,
                                              scratch.data());
        benchmark::DoNotOptimize(out16.data());
    }
    wdn_cpu_force_scalar(0);
    finish(state, kPixels * 3);
}

// A plain copy of a frame's int16 plane (24 MB) and of its bytes (12 MB), for scale.
void BM_memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_memcpy)->Arg(static_cast<int64_t>(kPixels))->Arg(static_cast<int64_t>(kPixels * 2))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fwd_u8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fwd_u8_4lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fwd_s16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inv_s16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inv_s16_4lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inv_u8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dwt_haar_rot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inverse_2d_rot_haar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
