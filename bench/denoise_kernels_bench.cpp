// Vector against scalar for the shrinkage and smoothing kernels and the chroma byte kernels, at
// the sizes one 4000x3000 frame gives them, beside a plain memcpy of comparable traffic.
//
// memcpy/N reads and writes N bytes each. The kernels' traffic (reads plus writes):
//   edge_weighting at a W x H level: about the whole level once each way -> memcpy of W*H*2
//     (4352000 bytes for level 0 of a 4000x544 segment);
//   chroma kernels at 2000x1500 pairs: 6 MB each way                    -> memcpy of 6 MB.
//
// The 2x2 means and the fold-back run on W x H full-resolution pixels (a 4000x3000 frame, a
// 4000x544 segment, and a 4000x16 strip whose data stay in the core's L2 cache), bytes per pixel:
//   ds_2by2               reads 1 (pixels), writes 1 (packed copy 0.5, plane 0.5)   = 2;
//   ds_2by2_plane         reads 1, writes 0.5 (plane)                                = 1.5;
//   ds_denoise            reads 2 (pixels 1, copy 0.5, denoised 0.5), writes 1       = 3;
//   ds_denoise_own_means  reads 1.5 (pixels, denoised), writes 1                     = 2.5.
// (The plane rows are 2W bytes apart and the kernels write the first W bytes of each, whole cache
// lines.) Beside each, in the same run, the copy of half its traffic (so the same bytes read plus
// written): copy/memcpy with the C library's memcpy, which for large blocks stores past the
// caches, and copy/stores with a loop of 16-byte loads and ordinary stores, as the kernels do
// (their results are read again soon after, so they are meant to stay in the cache).
// time_per_px is the time per full-resolution pixel: the means' input sample, the fold-back's
// input and output sample.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/neon.h"
#include "denoise/denoise_kernels.h"
#include "manager/chroma_kernels.h"
#include "wdn.h"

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

// A W x H level with the plane stride of the frame's level 0, luma controls of thresholds 3
// (edge limit 15, gain 1747): the frame's levels k (W[k] x H[k]) and level 0 of one segment.
void bm_edge_weighting(benchmark::State& state, const DenoiseKernels* dsp, uint32_t w, uint32_t h) {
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

void per_pixel(benchmark::State& state, double pixels) {
    state.counters["time_per_px"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * pixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The four kernels of the half-resolution frame, in the order of their names below.
enum MeanKernel { kDs2by2, kDs2by2Plane, kDsDenoise, kDsDenoiseOwnMeans };
const char* const kMeanKernelNames[] = {"ds_2by2", "ds_2by2_plane", "ds_denoise", "ds_denoise_own_means"};
// Bytes read plus written per full-resolution pixel.
const double kMeanTraffic[] = {2.0, 1.5, 3.0, 2.5};

struct MeanSize {
    uint32_t w, h;
};
const MeanSize kMeanSizes[] = {{kW, kH}, {kW, 544}, {kW, 16}};

// The inputs and outputs of the four kernels at W x H full-resolution pixels.
struct MeanData {
    uint32_t w, h;
    std::vector<uint8_t> frame;
    std::vector<int16_t> low, plane;
    MeanData(uint32_t width, uint32_t height)
        : w(width), h(height),
          frame(random_values<uint8_t>(static_cast<size_t>(width) * height, 0, 255, 3)),
          low(static_cast<size_t>(width / 2) * (height / 2)),
          plane(static_cast<size_t>(width) * (height / 2) + 16) {
        // The plane's low band holds the means moved by -2 .. 2, as after denoising.
        ds_2by2_c(frame.data(), low.data(), plane.data(), w, h);
        const std::vector<int16_t> delta = random_values<int16_t>(low.size(), -2, 2, 6);
        for (uint32_t j = 0; j < h / 2; j++)
            for (uint32_t i = 0; i < w / 2; i++)
                plane[static_cast<size_t>(j) * w + i] = static_cast<int16_t>(plane[static_cast<size_t>(j) * w + i] + delta[static_cast<size_t>(j) * (w / 2) + i]);
    }
};

void bm_means(benchmark::State& state, const DenoiseKernels* dsp, MeanKernel k, MeanSize sz) {
    MeanData d(sz.w, sz.h);
    std::vector<int16_t> low_out(d.low.size()), plane_out(d.plane.size());
    for (auto _ : state) {
        switch (k) {
            case kDs2by2: dsp->ds_2by2(d.frame.data(), low_out.data(), plane_out.data(), d.w, d.h); break;
            case kDs2by2Plane: dsp->ds_2by2_plane(d.frame.data(), plane_out.data(), d.w, d.h); break;
            // In place, as the pipeline runs them; every call moves the pixels by the same
            // small corrections again, which the clamping to 0 .. 255 keeps in range.
            case kDsDenoise:
                dsp->ds_denoise(d.frame.data(), d.low.data(), d.plane.data(), d.frame.data(), d.w / 2, d.h / 2);
                break;
            case kDsDenoiseOwnMeans:
                dsp->ds_denoise_own_means(d.frame.data(), d.plane.data(), d.frame.data(), d.w / 2, d.h / 2);
                break;
        }
        benchmark::ClobberMemory();
    }
    const double pixels = static_cast<double>(sz.w) * sz.h;
    state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * pixels * kMeanTraffic[k]));
    per_pixel(state, pixels);
}

// 16-byte loads and ordinary stores, four a step; the empty asm keeps the compiler from turning
// the loop into a memcpy call.
void copy_with_stores(uint8_t* to, const uint8_t* from, size_t n) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const uint8x16_t a = vld1q_u8(from + i), b = vld1q_u8(from + i + 16);
        const uint8x16_t c = vld1q_u8(from + i + 32), e = vld1q_u8(from + i + 48);
        vst1q_u8(to + i, a);
        vst1q_u8(to + i + 16, b);
        vst1q_u8(to + i + 32, c);
        vst1q_u8(to + i + 48, e);
        asm volatile("" : : "r"(to + i) : "memory");
    }
    for (; i < n; i++) to[i] = from[i];
}

// A copy of half a kernel's traffic at W x H pixels (the same bytes read plus written).
void bm_means_copy(benchmark::State& state, bool with_memcpy, MeanKernel k, MeanSize sz) {
    const double pixels = static_cast<double>(sz.w) * sz.h;
    const size_t n = static_cast<size_t>(pixels * kMeanTraffic[k] / 2);
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : state) {
        if (with_memcpy)
            std::memcpy(b.data(), a.data(), n);
        else
            copy_with_stores(b.data(), a.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * n));
    per_pixel(state, pixels);
}

void bm_deinterleave(benchmark::State& state, const ChromaKernels* dsp) {
    const size_t pairs = static_cast<size_t>(kW / 2) * (kH / 2);
    const std::vector<uint8_t> src = random_values<uint8_t>(2 * pairs, 0, 255, 7);
    std::vector<uint8_t> cb(pairs), cr(pairs);
    for (auto _ : state) {
        dsp->deinterleave_crcb(src.data(), static_cast<uint32_t>(pairs), cb.data(), cr.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(2 * pairs));
}

void bm_interleave(benchmark::State& state, const ChromaKernels* dsp) {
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
    for (int64_t bytes : {int64_t{4352000}, int64_t{6000000}, int64_t{12000000}, int64_t{18000000}, int64_t{24000000}})
        benchmark::RegisterBenchmark("memcpy", bm_memcpy)->Arg(bytes)->Unit(benchmark::kMicrosecond);
    const struct {
        const char* name;
        const DenoiseKernels* dsp;
    } tables[] = {{"c", denoise_kernels_c()}, {"neon", denoise_kernels_neon()}};
    uint32_t level_w = kW, level_h = kH;
    for (int level = 0; level < 4; level++) {
        for (const auto& t : tables)
            benchmark::RegisterBenchmark(("edge_weighting/level" + std::to_string(level) + "/" + t.name).c_str(),
                                         bm_edge_weighting, t.dsp, level_w, level_h)
                ->Unit(benchmark::kMicrosecond);
        level_w = (level_w + 1) >> 1;
        level_h = (level_h + 1) >> 1;
    }
    for (const auto& t : tables)
        benchmark::RegisterBenchmark((std::string("edge_weighting/segment4000x544/") + t.name).c_str(), bm_edge_weighting,
                                     t.dsp, kW, 544u)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("epsilon_filter_smooth/250x188", bm_epsilon)->Unit(benchmark::kMicrosecond);
    for (int k = 0; k < 4; k++) {
        for (const MeanSize& sz : kMeanSizes) {
            const std::string size = "/" + std::to_string(sz.w) + "x" + std::to_string(sz.h);
            const MeanKernel kernel = static_cast<MeanKernel>(k);
            for (const auto& t : tables)
                benchmark::RegisterBenchmark((kMeanKernelNames[k] + size + "/" + t.name).c_str(), bm_means, t.dsp, kernel, sz)
                    ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((kMeanKernelNames[k] + size + "/copy/memcpy").c_str(), bm_means_copy, true, kernel, sz)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((kMeanKernelNames[k] + size + "/copy/stores").c_str(), bm_means_copy, false, kernel, sz)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    const struct {
        const char* name;
        const ChromaKernels* dsp;
    } chroma[] = {{"c", chroma_kernels_c()}, {"neon", chroma_kernels_neon()}};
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
