// The 5/3 kernels, scalar against vector, at the level sizes of a 4000 x 544 segment (levels 1, 2
// and 3: 2000 x 272, 1000 x 136, 500 x 68, all in a plane of stride 4000) and at the frame-level
// region 2000 x 1500 (argument 0: the first 5/3 level of a whole 4000 x 3000 frame at half
// resolution, stride 4000), beside a plain copy of the region's bytes in the same run.
// time_per_sample is the time per sample of the region (a level, and each pass of it, reads and
// writes as many samples as the region holds, so per input and per output sample are the same).
// The line kernels run on values 0 .. 4080 (forward) and -300 .. 8000 (inverse), which the vector
// kernels filter in 32 bits, and with /pixels on the values of a pixel-valued level (0 .. 255
// forward, -300 .. 600 inverse), which they filter in 16 bits. line_stores does only the stores
// of a line kernel's pass, at the same addresses, nothing read or computed.
// Options: Google Benchmark's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "transform/dwt53_kernels.h"

namespace {

constexpr uint32_t kW0 = 4000;
constexpr uint32_t kH0 = 544;

struct Level {
    uint32_t width, height;
};

// Argument 0 is the frame-level region, 1 to 3 the segment's levels.
Level level(int64_t k) { return k == 0 ? Level{2000, 1500} : Level{kW0 >> k, kH0 >> k}; }

std::vector<int16_t> random_values(size_t n, int lo, int hi) {
    std::mt19937_64 g(53);
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<int16_t> v(n);
    for (auto& x : v) x = static_cast<int16_t>(d(g));
    return v;
}

const Dwt53Kernels* table(bool vector) { return vector ? dwt53_kernels_neon() : dwt53_kernels_c(); }

void set_bytes(benchmark::State& state, const Level& l) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * l.width * l.height * 2);
    state.counters["time_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * l.width * l.height,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(l.width) + "x" + std::to_string(l.height));
}

// A plain copy of the region's bytes, the floor the kernels are measured against.
void BM_copy(benchmark::State& state) {
    const Level l = level(state.range(0));
    std::vector<int16_t> a = random_values(static_cast<size_t>(l.width) * l.height, 0, 4080), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, l);
}

// A whole 2-D level in place; the region is put back (untimed) before every call. Values 0 ..
// 4080, or with Pixels 0 .. 255 (the first level of the half-resolution pipeline), which the
// vector levels filter in 16 bits.
template <bool Vector, int Which, bool Pixels = false>
void BM_level(benchmark::State& state) {
    const Level l = level(state.range(0));
    const Dwt53Kernels* t = table(Vector);
    const Dwt53LevelFn fn = Which == 0 ? t->forward_2d : Which == 1 ? t->inverse_2d_2lines : t->inverse_2d;
    const std::vector<int16_t> pristine = random_values(static_cast<size_t>(kW0) * l.height + 16, 0, Pixels ? 255 : 4080);
    std::vector<int16_t> plane = pristine;
    std::vector<int16_t> scratch(static_cast<size_t>(l.width) * l.height);
    std::vector<int16_t> lines((std::max(kW0, l.height) + 4) * 4);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t y = 0; y < l.height; y++)
            std::memcpy(plane.data() + static_cast<size_t>(y) * kW0, pristine.data() + static_cast<size_t>(y) * kW0,
                        l.width * sizeof(int16_t));
        state.ResumeTiming();
        fn(scratch.data(), plane.data(), l.height, l.width, kW0, lines.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, l);
}

// A whole level walked by rows (forward_rows: Which 0, inverse_rows: 1), with its lower rows in
// a store of their own, as the pipeline runs it: the forward in bands of 8 steps, the inverse in
// one call. Values and the untimed restore as in BM_level.
template <bool Vector, int Which, bool Pixels = false>
void BM_rows(benchmark::State& state) {
    const Level l = level(state.range(0));
    const Dwt53Kernels* t = table(Vector);
    const uint32_t hl = (l.height + 1) >> 1, steps = hl;
    const std::vector<int16_t> pristine = random_values(static_cast<size_t>(kW0) * l.height + 16, 0, Pixels ? 255 : 4080);
    std::vector<int16_t> plane = pristine;
    std::vector<int16_t> lower(static_cast<size_t>(l.width) * (l.height >> 1) + 1);
    std::vector<int16_t> work(DWT53_ROWS_WORK_VALUES(l.width));
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t y = 0; y < l.height; y++)
            std::memcpy(plane.data() + static_cast<size_t>(y) * kW0, pristine.data() + static_cast<size_t>(y) * kW0,
                        l.width * sizeof(int16_t));
        if (Which == 1)
            for (size_t i = 0; i + 1 < lower.size(); i++) lower[i] = pristine[(hl + i / l.width) * kW0 + i % l.width];
        state.ResumeTiming();
        if (Which == 0) {
            for (uint32_t s0 = 0; s0 < steps; s0 += 8)
                t->forward_rows(plane.data(), lower.data(), l.width, l.height, l.width, kW0, work.data(), s0, s0 + 8);
        } else {
            t->inverse_rows(plane.data(), lower.data(), l.width, l.height, l.width, kW0, work.data(), 0, steps);
        }
        benchmark::ClobberMemory();
    }
    set_bytes(state, l);
}

// One pass of a line kernel over the level: Pass 0 is the row pass (height lines of width
// samples into a transposed scratch of stride height), Pass 1 the column pass (width lines of
// height samples into the plane, stride 4000). The lines are staged once, back to back, which is
// also the two-line layout; the kernels only rewrite the guards, so every call sees the same data.
template <bool Vector, int Which, int Pass, bool Pixels = false>
void BM_line(benchmark::State& state) {
    const Level l = level(state.range(0));
    const Dwt53Kernels* t = table(Vector);
    const Dwt53LineFn fns[] = {t->forward_line, t->forward_2lines, t->inverse_line, t->inverse_2lines};
    const Dwt53LineFn fn = fns[Which];
    const bool two = Which == 1 || Which == 3;
    const bool inverse = Which >= 2;
    const uint32_t n = Pass == 0 ? l.width : l.height;
    const uint32_t count = Pass == 0 ? l.height : l.width;
    const uint32_t stride = Pass == 0 ? l.height : kW0;
    const int lo = inverse ? -300 : 0;
    const int hi = Pixels ? (inverse ? 600 : 255) : (inverse ? 8000 : 4080);
    std::vector<int16_t> staged = random_values(static_cast<size_t>(n + 4) * count, lo, hi);
    std::vector<int16_t> dst(static_cast<size_t>(kW0) * std::max(kH0, l.height));
    const uint32_t step = two ? 2 : 1;
    for (auto _ : state) {
        for (uint32_t i = 0; i + step <= count; i += step)
            fn(dst.data() + i, staged.data() + static_cast<size_t>(i) * (n + 4), n, inverse ? 2 * stride : stride);
        benchmark::ClobberMemory();
    }
    set_bytes(state, l);
}

// The stores of a line kernel's pass alone: Lines 1, one 16-bit store per output down each line's
// column (the one-line kernels), or 2, one 32-bit store per output pair (the two-line kernels),
// in the kernels' order, to the same addresses as BM_line's.
template <int Lines, int Pass>
void BM_line_stores(benchmark::State& state) {
    const Level l = level(state.range(0));
    const uint32_t n = Pass == 0 ? l.width : l.height;
    const uint32_t count = Pass == 0 ? l.height : l.width;
    const size_t ds = Pass == 0 ? l.height : kW0;
    std::vector<int16_t> dst(static_cast<size_t>(kW0) * std::max(kH0, l.height));
    int16_t* d = dst.data();
    for (auto _ : state) {
        for (uint32_t i = 0; i + Lines <= count; i += Lines) {
            int16_t* col = d + i;
            for (uint32_t m = 0; m < n; m++) {
                if (Lines == 1) {
                    col[m * ds] = static_cast<int16_t>(m);
                } else {
                    const uint32_t pair = m;
                    std::memcpy(col + m * ds, &pair, sizeof(pair));
                }
            }
            benchmark::DoNotOptimize(col);
        }
        benchmark::ClobberMemory();
    }
    set_bytes(state, l);
}

#define LEVELS Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_copy)->LEVELS;
BENCHMARK_TEMPLATE(BM_level, false, 0)->Name("forward_2d/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_level, true, 0)->Name("forward_2d/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_level, false, 1)->Name("inverse_2d_2lines/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_level, true, 1)->Name("inverse_2d_2lines/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_level, false, 2)->Name("inverse_2d/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_level, true, 2)->Name("inverse_2d/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_level, true, 0, true)->Name("forward_2d/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_level, true, 1, true)->Name("inverse_2d_2lines/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_rows, false, 0)->Name("forward_rows/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_rows, true, 0)->Name("forward_rows/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_rows, false, 1)->Name("inverse_rows/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_rows, true, 1)->Name("inverse_rows/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_rows, true, 0, true)->Name("forward_rows/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_rows, true, 1, true)->Name("inverse_rows/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 0, 0)->Name("forward_line/rows/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 0, 0)->Name("forward_line/rows/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 1, 0)->Name("forward_2lines/rows/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 1, 0)->Name("forward_2lines/rows/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 2, 0)->Name("inverse_line/rows/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 2, 0)->Name("inverse_line/rows/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 3, 0)->Name("inverse_2lines/rows/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 3, 0)->Name("inverse_2lines/rows/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 0, 1)->Name("forward_line/columns/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 0, 1)->Name("forward_line/columns/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 1, 1)->Name("forward_2lines/columns/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 1, 1)->Name("forward_2lines/columns/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 2, 1)->Name("inverse_line/columns/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 2, 1)->Name("inverse_line/columns/vector")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 3, 1)->Name("inverse_2lines/columns/scalar")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 3, 1)->Name("inverse_2lines/columns/vector")->LEVELS;

BENCHMARK_TEMPLATE(BM_line, false, 0, 0, true)->Name("forward_line/rows/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 0, 0, true)->Name("forward_line/rows/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 1, 0, true)->Name("forward_2lines/rows/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 1, 0, true)->Name("forward_2lines/rows/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 2, 0, true)->Name("inverse_line/rows/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 2, 0, true)->Name("inverse_line/rows/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 3, 0, true)->Name("inverse_2lines/rows/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 3, 0, true)->Name("inverse_2lines/rows/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 0, 1, true)->Name("forward_line/columns/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 0, 1, true)->Name("forward_line/columns/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 1, 1, true)->Name("forward_2lines/columns/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 1, 1, true)->Name("forward_2lines/columns/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 2, 1, true)->Name("inverse_line/columns/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 2, 1, true)->Name("inverse_line/columns/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, false, 3, 1, true)->Name("inverse_2lines/columns/scalar/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line, true, 3, 1, true)->Name("inverse_2lines/columns/vector/pixels")->LEVELS;
BENCHMARK_TEMPLATE(BM_line_stores, 1, 0)->Name("line_stores/rows/1line")->LEVELS;
BENCHMARK_TEMPLATE(BM_line_stores, 2, 0)->Name("line_stores/rows/2lines")->LEVELS;
BENCHMARK_TEMPLATE(BM_line_stores, 1, 1)->Name("line_stores/columns/1line")->LEVELS;
BENCHMARK_TEMPLATE(BM_line_stores, 2, 1)->Name("line_stores/columns/2lines")->LEVELS;

}  // namespace

BENCHMARK_MAIN();
