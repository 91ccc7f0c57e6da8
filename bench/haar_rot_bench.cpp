// Rotated Haar benchmarks on a 4000x3000 frame. The row kernels run over the rows the 2-D
// transforms give them (same counts and strides), and again over a strip that stays in the cache;
// argument vector:0 is the scalar table, vector:1 the vector one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/cpu_select.h"
#include "transform/haar_rot_kernels.h"
#include "wdn.h"

namespace {

constexpr uint32_t kW = 4000;
constexpr uint32_t kH = 3000;
constexpr size_t kPixels = static_cast<size_t>(kW) * kH;

const HaarRotKernels* table(const benchmark::State& state) { return state.range(0) ? haar_rot_kernels_neon() : haar_rot_kernels_c(); }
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

// The image a row kernel benchmark works on: the whole frame (range(1) = 0), or a strip of 64,000
// samples whose input and output stay in the core's L2 cache (range(1) = 1), which shows the
// kernel's own speed without the memory's. The strip is 4000 x 16 for the kernels that take image
// rows (16 rows of 4000) and 16 x 3000 for those that take plane rows (16 rows of 3000).
struct Geometry {
    uint32_t w, h;
    size_t samples() const { return static_cast<size_t>(w) * h; }
};
Geometry image_rows(const benchmark::State& state) { return state.range(1) ? Geometry{kW, 16} : Geometry{kW, kH}; }
Geometry plane_rows(const benchmark::State& state) { return state.range(1) ? Geometry{16, kH} : Geometry{kW, kH}; }

// bytes_per_second counts the bytes a kernel reads and writes; time_per_sample is the time per
// sample (every row kernel writes as many samples as it reads).
void finish(benchmark::State& state, size_t samples, size_t bytes_per_sample) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(samples * bytes_per_sample));
    state.counters["time_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(samples),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(label(state));
}

// Horizontal pass of the forward: h rows of w bytes, each down a column of stride h.
void BM_fwd_u8(benchmark::State& state) {
    const HaarRotKernels* dsp = table(state);
    const Geometry g = image_rows(state);
    std::vector<int16_t> dst(g.samples());
    for (auto _ : state) {
        for (uint32_t r = 0; r < g.h; r++) dsp->fwd_u8(dst.data() + r, frame().data() + static_cast<size_t>(r) * g.w, g.w, g.h);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, g.samples(), 3);
}

void BM_fwd_u8_4lines(benchmark::State& state) {
    const HaarRotKernels* dsp = table(state);
    const Geometry g = image_rows(state);
    std::vector<int16_t> dst(g.samples());
    for (auto _ : state) {
        for (uint32_t r = 0; r < g.h; r += 4)
            dsp->fwd_u8_4lines(dst.data() + r, frame().data() + static_cast<size_t>(r) * g.w, g.w, g.h);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, g.samples(), 3);
}

// The stores of the horizontal pass alone: w int16 values down column r (stride h) for each row
// r, one at a time (range(0) = 1) or four adjacent values per 8-byte store as the four-row kernel
// writes them (range(0) = 4), without reading or computing anything: what the memory system allows
// for that access pattern.
void BM_column_stores(benchmark::State& state) {
    const Geometry g = image_rows(state);
    const uint32_t lanes = static_cast<uint32_t>(state.range(0));
    std::vector<int16_t> dst(g.samples());
    for (auto _ : state) {
        if (lanes == 1) {
            for (uint32_t r = 0; r < g.h; r++) {
                int16_t* col = dst.data() + r;
                for (uint32_t k = 0; k < g.w; k++) col[static_cast<size_t>(k) * g.h] = static_cast<int16_t>(k);
            }
        } else {
            for (uint32_t r = 0; r < g.h; r += 4) {
                int16_t* col = dst.data() + r;
                for (uint32_t k = 0; k < g.w; k++) {
                    const uint64_t v = k * 0x0001000100010001ull;
                    std::memcpy(col + static_cast<size_t>(k) * g.h, &v, sizeof(v));
                }
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g.samples() * 2));
    state.counters["time_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(g.samples()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(lanes == 1 ? "one value per store" : "four values per store");
}

// Vertical pass of the forward: w plane rows of h values, along the row.
void BM_fwd_s16(benchmark::State& state) {
    const HaarRotKernels* dsp = table(state);
    const Geometry g = plane_rows(state);
    std::vector<int16_t> dst(g.samples());
    for (auto _ : state) {
        for (uint32_t i = 0; i < g.w; i++)
            dsp->fwd_s16(dst.data() + static_cast<size_t>(i) * g.h, plane().data() + static_cast<size_t>(i) * g.h, g.h, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, g.samples(), 4);
}

// Vertical pass of the inverse: w rows of h interleaved values, down columns of stride w.
void BM_inv_s16(benchmark::State& state) {
    const HaarRotKernels* dsp = table(state);
    const Geometry g = plane_rows(state);
    std::vector<int16_t> dst(g.samples());
    for (auto _ : state) {
        for (uint32_t i = 0; i < g.w; i++)
            dsp->inv_s16(dst.data() + (i % (g.w / 2)), plane().data() + static_cast<size_t>(i) * g.h, g.h, g.w);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, g.samples(), 4);
}

void BM_inv_s16_4lines(benchmark::State& state) {
    const HaarRotKernels* dsp = table(state);
    const Geometry g = plane_rows(state);
    std::vector<int16_t> dst(g.samples());
    for (auto _ : state) {
        for (uint32_t i = 0; i < g.w; i += 4)
            dsp->inv_s16_4lines(dst.data() + (i % (g.w / 2)), plane().data() + static_cast<size_t>(i) * g.h, g.h, g.w);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, g.samples(), 4);
}

// Horizontal pass of the inverse: h rows of w interleaved values to bytes.
void BM_inv_u8(benchmark::State& state) {
    const HaarRotKernels* dsp = table(state);
    const Geometry g = image_rows(state);
    std::vector<uint8_t> dst(g.samples());
    for (auto _ : state) {
        for (uint32_t r = 0; r < g.h; r++)
            dsp->inv_u8(dst.data() + static_cast<size_t>(r) * g.w, plane().data() + static_cast<size_t>(r) * g.w, g.w);
        benchmark::DoNotOptimize(dst.data());
    }
    finish(state, g.samples(), 3);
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
    finish(state, kPixels, 3);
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
    finish(state, kPixels, 3);
}

// A plain copy of a frame's int16 plane (24 MB) and of its bytes (12 MB), for scale; time_per_sample
// is per sample of the frame (byte or int16).
void BM_memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["time_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(kPixels),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_memcpy)->Arg(static_cast<int64_t>(kPixels))->Arg(static_cast<int64_t>(kPixels * 2))->Unit(benchmark::kMillisecond);
// Row kernels: {vector, strip}; the column stores: {values per store, strip}.
void row_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"vector", "strip"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_fwd_u8)->Apply(row_args);
BENCHMARK(BM_fwd_u8_4lines)->Apply(row_args);
BENCHMARK(BM_column_stores)->ArgNames({"lanes", "strip"})->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fwd_s16)->Apply(row_args);
BENCHMARK(BM_inv_s16)->Apply(row_args);
BENCHMARK(BM_inv_s16_4lines)->Apply(row_args);
BENCHMARK(BM_inv_u8)->Apply(row_args);
BENCHMARK(BM_dwt_haar_rot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inverse_2d_rot_haar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
