// The four-level pipeline on frame-sized segments (one middle segment of a 4000x3000 frame
// planned with 512-row segments and 16 overlap rows): vector against scalar kernel tables, both
// pipelines, beside a plain copy of the working image in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/cpu_select.h"
#include "platform/standin/log_standin.h"
#include "wdn.h"

namespace {

// Times the denoising pipeline on one luma or chroma segment of generated noise, with a memcpy of
// the same size as a yardstick. A segment is w samples wide and h rows high, of which the middle r
// rows are its own and the rest is overlap, split equally above and below. BM_pipeline switches
// the process-wide kernel choice for its run and puts it back afterwards, so benchmarks must not
// run concurrently with other users of that switch.
struct Segment {
    uint32_t w, h, r;
};
// 544 is 512 own rows plus 16 overlap rows on each side; chroma halves everything, giving 256 plus
// 8 on each side.
constexpr Segment kLuma{4000, 544, 512};
constexpr Segment kChroma{2000, 272, 256};

DenoiseParams bench_params() {
    DenoiseParams p{};
    for (DenoiseThresholdSet* set : {&p.luma, &p.cb, &p.cr})
        for (int k = 0; k < 4; k++) {
            // Q20 fixed point: k = 0 to 3 gives 20, 17, 14, 11 here and 16, 13, 10, 7 for the
            // diagonal. More than six levels would make the unsigned subtraction wrap.
            set->bandThresholdQ20[k] = (20u - 3u * k) << 20;
            set->diagonalThresholdQ20[k] = (16u - 3u * k) << 20;
        }
    return p;
}

// Runs of 37 samples alternate between 96 and 160 under the noise, giving edges as well as flat
// stretches; the fixed seed repeats the same input for each configuration.
std::vector<uint8_t> noisy(size_t n) {
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 10.0);
    std::vector<uint8_t> img(n);
    for (size_t i = 0; i < n; i++) {
        double v = 96.0 + 64.0 * ((i / 37) % 2) + noise(gen);
        img[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return img;
}

// args: 0 luma / 1 chroma, complexity, 1 vector / 0 scalar
void BM_pipeline(benchmark::State& state) {
    const Segment seg = state.range(0) == 0 ? kLuma : kChroma;
    const uint32_t complexity = static_cast<uint32_t>(state.range(1));
    const int was_vector = wdn_cpu_use_vector();
    wdn_cpu_force_scalar(state.range(2) ? 0 : 1);

    const DenoiseParams params = bench_params();
    std::vector<uint8_t> work = noisy(size_t(seg.w) * seg.h);
    // Starts the output as a copy of the own rows: for luma it skips 16 rows, 64000 bytes, and
    // takes 512.
    std::vector<uint8_t> frame(work.begin() + size_t(seg.w) * ((seg.h - seg.r) / 2),
                               work.begin() + size_t(seg.w) * ((seg.h - seg.r) / 2 + seg.r));
    SegmentWorkItem item{};
    // The item holds bare pointers, so work, frame and params must outlive the loop.
    item.image = work.data();
    item.outputRows = frame.data();
    item.position = 2;
    item.params = &params;
    item.inputWidth = seg.w;
    item.inputHeight = seg.h;
    item.ownRows = seg.r;
    // The buffer size is the luma one even for a chroma segment.
    item.bufferWidth = kLuma.w;
    item.bufferHeight = kLuma.h;
    item.levels = 4;
    item.lumaChromaType = state.range(0) == 0 ? 0 : 2;
    item.complexity = complexity;
    for (auto _ : state) {
        if (wavelet_denoising_component_arm(&item) != 1) state.SkipWithError("pipeline refused the segment");
        benchmark::ClobberMemory();
    }
    // Counts the overlap rows too, which makes the rate comparable with BM_memcpy.
    state.SetBytesProcessed(int64_t(state.iterations()) * seg.w * seg.h);
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

void BM_memcpy(benchmark::State& state) {
    const Segment seg = state.range(0) == 0 ? kLuma : kChroma;
    std::vector<uint8_t> src = noisy(size_t(seg.w) * seg.h), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * src.size());
}

void pipeline_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"chroma", "complexity", "vector"});
    for (int plane : {0, 1})
        for (int complexity : {1, 0})
            for (int vector : {1, 0}) b->Args({plane, complexity, vector});
}

BENCHMARK(BM_memcpy)->ArgName("chroma")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_pipeline)->Apply(pipeline_args)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The pipeline logs a timing line per call; keep the benchmark output readable.
    log_standin_set_stderr(0);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
