// Whole frames through the entry point. Every figure is milliseconds per frame and its ratio to one
// plain copy of the frame's bytes timed in the same run (x_copy):
//   BM_Frame       4000 x 3000 NV21, segment height 512, overlap 16: both pipelines, vector or
//                  scalar kernels, DSP stand-in off or on;
//   BM_FrameCost   the cost curve from 1 MP to the largest frame a request carries (ten segments
//                  of 512 rows), vector kernels, per pixel as well;
//   BM_Breakdown   where a frame's time goes (12 MP, and 3 and 35 MP for the cost curve): each
//                  kernel, the byte copies, the chroma split and join, and the workers' idle time
//                  during the execution (scheduling and waiting), all summed over threads and
//                  given per frame (frame_probe.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "bench/frame_probe.h"
#include "common/cpu_select.h"
#include "platform/standin/ion_device_standin.h"
#include "platform/standin/log_standin.h"
#include "platform/standin/vorlink_standin.h"
#include "wdn.h"

namespace probe = wdn_bench::probe;

namespace {

constexpr uint32_t kSegmentHeight = 512, kOverlap = 16;
constexpr int kWorkers = 3;

struct NoisyFrame {
    uint32_t w, h;
    std::vector<uint8_t> luma, chroma;
    NoisyFrame(uint32_t width, uint32_t height) : w(width), h(height), luma(size_t(w) * h), chroma(size_t(w) * h / 2) {
        std::mt19937 g(1);
        std::normal_distribution<float> noise(0, 8);
        for (uint32_t y = 0; y < h; y++)
            for (uint32_t x = 0; x < w; x++) {
                const float v = 128 + 60 * std::sin(x * 0.01f) * std::cos(y * 0.013f) + noise(g);
                luma[size_t(y) * w + x] = static_cast<uint8_t>(std::fmin(255, std::fmax(0, v)));
            }
        for (auto& c : chroma) c = static_cast<uint8_t>(128 + std::fmin(100, std::fmax(-100, noise(g))));
    }
};

const NoisyFrame& source(uint32_t w, uint32_t h) {
    static std::map<std::pair<uint32_t, uint32_t>, NoisyFrame> frames;
    auto it = frames.find({w, h});
    if (it == frames.end()) it = frames.emplace(std::make_pair(w, h), NoisyFrame(w, h)).first;
    return it->second;
}

DenoiseParams params(double t) {
    DenoiseParams p{};
    for (DenoiseThresholdSet* s : {&p.luma, &p.cb, &p.cr})
        for (int k = 0; k < 4; k++) {
            s->bandThresholdQ20[k] = static_cast<uint32_t>(t * (1 << 20));
            s->diagonalThresholdQ20[k] = static_cast<uint32_t>(t * (1 << 20));
        }
    return p;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the frame once per iteration and reports ms per frame beside a plain copy of the frame's
// bytes timed in the same iteration: the copy that restores the noisy planes before each frame
// (outside the frame's timing). Both are medians over the iterations, and x_copy is the median of
// the per-iteration ratios, so a change of the machine's load between iterations moves frame and
// copy together. copy_best_ms and x_best_copy give the fastest copy of the run and the frame
// against it, the stricter reading. Returns the frames run.
int64_t run_frames(benchmark::State& state, uint32_t w, uint32_t h, uint32_t complexity, bool vector, bool dsp,
                   bool probing) {
    wdn_cpu_force_scalar(vector ? 0 : 1);
    ion_device_standin_reset();
    ion_device_standin_enable(dsp ? 1 : 0);
    const NoisyFrame& src = source(w, h);
    std::vector<uint8_t> luma = src.luma, chroma = src.chroma;
    const DenoiseParams p = params(10);
    DenoiseRequest req{};
    req.width = w;
    req.height = h;
    req.overlapRows = kOverlap;
    req.segmentHeight = kSegmentHeight;
    req.lumaComplexity = req.chromaComplexity = complexity;
    req.lumaParams = req.chromaParams = &p;
    std::vector<double> frames_ms, copies_ms, ratios;
    for (auto _ : state) {
        state.PauseTiming();
        const auto c0 = std::chrono::steady_clock::now();
        std::memmove(luma.data(), src.luma.data(), luma.size());
        std::memmove(chroma.data(), src.chroma.data(), chroma.size());
        benchmark::ClobberMemory();
        const double copy = seconds_since(c0) * 1e3;
        req.lumaPlane = luma.data();
        req.chromaPlane = chroma.data();
        vorlink_standin_reset();
        state.ResumeTiming();
        probe::enable(probing);
        const auto t0 = std::chrono::steady_clock::now();
        const int result = camera_denoising_manager(&req);
        const double frame = seconds_since(t0) * 1e3;
        probe::enable(false);
        if (result != 1) state.SkipWithError("denoise failed");
        frames_ms.push_back(frame);
        copies_ms.push_back(copy);
        ratios.push_back(frame / copy);
    }
    wdn_cpu_force_scalar(0);
    ion_device_standin_enable(0);
    const double ms = median(frames_ms);
    const double best_copy = copies_ms.empty() ? 0 : *std::min_element(copies_ms.begin(), copies_ms.end());
    state.counters["ms_frame"] = ms;
    state.counters["copy_ms"] = median(copies_ms);
    state.counters["x_copy"] = median(ratios);
    state.counters["copy_best_ms"] = best_copy;
    if (probing) {
        // The breakdown's parts are sums over all frames; their frame is the mean, not the median.
        double total = 0;
        for (double f : frames_ms) total += f;
        state.counters["frame mean ms"] = frames_ms.empty() ? 0 : total / static_cast<double>(frames_ms.size());
    }
    state.counters["x_best_copy"] = best_copy > 0 ? ms / best_copy : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(luma.size() + chroma.size()));
    return state.iterations();
}

void BM_Frame(benchmark::State& state) {
    run_frames(state, 4000, 3000, static_cast<uint32_t>(state.range(0)), state.range(1) == 1, state.range(2) == 1,
               false);
}

void BM_FrameCost(benchmark::State& state) {
    const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
    run_frames(state, w, h, static_cast<uint32_t>(state.range(2)), true, false, false);
    state.counters["MP"] = w * double(h) / 1e6;
    state.counters["ns_px"] = state.counters["ms_frame"] * 1e6 / (w * double(h));
}

void BM_Breakdown(benchmark::State& state) {
    probe::reset();
    const int64_t frames = run_frames(state, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                                      static_cast<uint32_t>(state.range(2)), true, false, true);
    const double f = static_cast<double>(frames);
    auto ms = [&](probe::Item i) { return probe::nanoseconds(i) / 1e6 / f; };
    double kernels = 0;
    for (int i = probe::kHaarForward; i <= probe::kUpsample; i++) {
        state.counters[probe::name(static_cast<probe::Item>(i))] = ms(static_cast<probe::Item>(i));
        kernels += ms(static_cast<probe::Item>(i));
    }
    for (probe::Item i : {probe::kDeinterleave, probe::kInterleave, probe::kCopiesInSegments, probe::kCopiesOutside})
        state.counters[probe::name(i)] = ms(i);
    const double segments = ms(probe::kSegmentCpu) + ms(probe::kSegmentDsp);
    // Inside the segment functions but in neither a kernel nor a copy: buffer set-up and the rest.
    state.counters["segment rest"] = segments - kernels - ms(probe::kCopiesInSegments);
    // Worker time during the execution not spent in a segment: hand-out, reports and waiting.
    state.counters["idle workers"] = kWorkers * ms(probe::kExecute) - segments;
    state.counters["execution"] = ms(probe::kExecute);
}

}  // namespace

// Arguments: complexity (1 full resolution, 0 half resolution), vector kernels (1) or scalar (0),
// DSP stand-in on (1) or off (0).
BENCHMARK(BM_Frame)->ArgsProduct({{1, 0}, {1, 0}, {0, 1}})->ArgNames({"complexity", "neon", "dsp"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// 1, 3, 6, 12, 20 MP and the largest frame of ten 512-row segments (6816 x 5120, 35 MP).
BENCHMARK(BM_FrameCost)->ArgsProduct({{1152}, {864}, {1, 0}})->Args({2048, 1536, 1})->Args({2048, 1536, 0})
    ->Args({2880, 2160, 1})->Args({2880, 2160, 0})->Args({4000, 3000, 1})->Args({4000, 3000, 0})
    ->Args({5120, 3840, 1})->Args({5120, 3840, 0})->Args({6816, 5120, 1})->Args({6816, 5120, 0})
    ->ArgNames({"w", "h", "complexity"})->Unit(benchmark::kMillisecond)->UseRealTime();
// The 12 MP frame first; the smallest and the largest frame of the cost curve above 1 MP after it.
BENCHMARK(BM_Breakdown)->Args({4000, 3000, 1})->Args({4000, 3000, 0})->Args({2048, 1536, 1})->Args({2048, 1536, 0})
    ->Args({6816, 5120, 1})->Args({6816, 5120, 0})->ArgNames({"w", "h", "complexity"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    log_standin_set_stderr(0);  // the library logs a timing line per segment
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
