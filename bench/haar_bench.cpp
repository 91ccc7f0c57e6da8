// Haar 2-D transform throughput: forward and inverse, vector and scalar, on a 4000x3000 frame,
// a 4000x544 segment and a 4000x16 strip whose 192 KB stay in the core's L2 cache (the kernels'
// own speed, without the memory's). Each kernel reads or writes one byte per pixel and two per
// coefficient, 3 bytes per pixel in all; the copy benchmark moves the same 3 bytes per pixel
// (memcpy of 1.5 bytes per pixel, read once and written once), so bytes/s compare directly.
// time_per_px is the time per pixel (one pixel is one input sample of the forward and one output
// sample of the inverse), for the copy the time per pixel's worth of bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "transform/haar_kernels.h"

namespace {

struct Frame {
    uint32_t width, height;
    std::vector<uint8_t> image, back;
    std::vector<int16_t> plane;
    Frame(uint32_t w, uint32_t h) : width(w), height(h), image(size_t(w) * h), back(size_t(w) * h), plane(size_t(w) * h) {
        std::mt19937 rng(1234);
        for (auto& p : image) p = static_cast<uint8_t>(rng());
        haar_kernels_c()->dwt_haar2d(image.data(), plane.data(), w, h);
    }
    int64_t traffic() const { return int64_t(width) * height * 3; }
};

// Time per pixel: the inverted rate of pixels per second.
void per_pixel(benchmark::State& state, double pixels) {
    state.counters["time_per_px"] =
        benchmark::Counter(double(state.iterations()) * pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const HaarKernels* table(int64_t vector) { return vector ? haar_kernels_neon() : haar_kernels_c(); }

void forward(benchmark::State& state) {
    Frame f(uint32_t(state.range(0)), uint32_t(state.range(1)));
    const HaarKernels* dsp = table(state.range(2));
    for (auto _ : state) {
        dsp->dwt_haar2d(f.image.data(), f.plane.data(), f.width, f.height);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * f.traffic());
    per_pixel(state, double(f.width) * f.height);
    state.SetLabel(state.range(2) ? "vector" : "scalar");
}

void inverse(benchmark::State& state) {
    Frame f(uint32_t(state.range(0)), uint32_t(state.range(1)));
    const HaarKernels* dsp = table(state.range(2));
    for (auto _ : state) {
        dsp->idwt_haar2d(f.plane.data(), f.back.data(), f.width, f.height, (f.height + 1) >> 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * f.traffic());
    per_pixel(state, double(f.width) * f.height);
    state.SetLabel(state.range(2) ? "vector" : "scalar");
}

void copy_same_traffic(benchmark::State& state) {
    const size_t pixels = size_t(state.range(0)) * size_t(state.range(1));
    const size_t bytes = pixels * 3 / 2;
    std::vector<uint8_t> from(bytes, 7), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels) * 3);
    per_pixel(state, double(pixels));
}

void sizes(benchmark::internal::Benchmark* b, bool with_kind) {
    for (int64_t h : {3000, 544, 16}) {
        if (with_kind) {
            b->Args({4000, h, 0});
            b->Args({4000, h, 1});
        } else {
            b->Args({4000, h});
        }
    }
    b->ArgNames(with_kind ? std::vector<std::string>{"w", "h", "vector"} : std::vector<std::string>{"w", "h"});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(forward)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); });
BENCHMARK(inverse)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); });
BENCHMARK(copy_same_traffic)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, false); });

}  // namespace

BENCHMARK_MAIN();
