// PNG encoding of a 13 MP (4160 x 3120) picture at zlib levels 1 to 9: the bundled photograph
// enlarged bilinearly with light noise (sigma 2, what a denoised camera picture keeps). Counters:
// `ms` per picture, `MB` of PNG, `x_level6` this level's median time against level 6 timed
// alternately in the same iterations, and `size_vs_level6` the size ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "tools/color.h"
#include "tools/image_files.h"
#include "tools/picture.h"

namespace {
using namespace wdn_tool;

// Builds one synthetic picture on first use and measures how long PNG encoding it takes at each
// level. The static initializer runs once and the generator seed is fixed, so the encodes within a
// run share identical samples. Each iteration encodes at the tested level, then at level 6, so
// slow drift in machine speed touches both halves of a ratio. After the loop the times and ratios
// are sorted separately and their middle entries reported.
const Picture& camera_picture() {
    static Picture pic = [] {
        RgbImage src;
        std::string e;
        read_png(std::string(WDN_SOURCE_DIR) + "/samples/coffee.png", src, e);
        Picture p;
        p.width = 4160;
        p.height = 3120;
        p.samples.resize(size_t(p.width) * p.height * 3);
        std::mt19937_64 rng(5);
        std::normal_distribution<double> noise(0.0, 2.0);
        for (uint32_t y = 0; y < p.height; y++) {
            // Maps pixel centres, not corners. Enlarging 1560 rows to 3120, row 0 lands at -0.25
            // and row 3119 at 1559.25; the clamp pulls these to 0 and 1559, so no read leaves the
            // source.
            double sy = std::clamp((y + 0.5) * src.height / p.height - 0.5, 0.0, src.height - 1.0);
            uint32_t y0 = uint32_t(sy), y1 = std::min(y0 + 1, src.height - 1);
            double fy = sy - y0;
            for (uint32_t x = 0; x < p.width; x++) {
                double sx = std::clamp((x + 0.5) * src.width / p.width - 0.5, 0.0, src.width - 1.0);
                uint32_t x0 = uint32_t(sx), x1 = std::min(x0 + 1, src.width - 1);
                double fx = sx - x0;
                for (int k = 0; k < 3; k++) {
                    auto at = [&](uint32_t yy, uint32_t xx) { return double(src.rgb[(size_t(yy) * src.width + xx) * 3 + k]); };
                    double v = (at(y0, x0) * (1 - fx) + at(y0, x1) * fx) * (1 - fy) +
                               (at(y1, x0) * (1 - fx) + at(y1, x1) * fx) * fy + noise(rng);
                    // Clamp before narrowing: noise can push a dark sample to -3, which would wrap
                    // to 65533 as uint16_t.
                    p.samples[(size_t(y) * p.width + x) * 3 + k] = uint16_t(std::clamp(std::lround(v), 0L, 255L));
                }
            }
        }
        return p;
    }();
    return pic;
}

double encode_ms(int level, size_t& bytes) {
    std::vector<uint8_t> file;
    std::string e;
    auto t0 = std::chrono::steady_clock::now();
    encode_png(camera_picture(), PictureExtras{}, file, e, level);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(file.data());
    bytes = file.size();
    return ms;
}

void BM_PngLevel(benchmark::State& state) {
    int level = int(state.range(0));
    // Builds the picture before timing; otherwise the first encode_ms would include the
    // enlargement.
    camera_picture();
    std::vector<double> ms, ratios;
    size_t bytes = 0, reference = 0;
    for (auto _ : state) {
        double a = encode_ms(level, bytes);
        double b = encode_ms(6, reference);
        ms.push_back(a);
        ratios.push_back(a / b);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(ratios.begin(), ratios.end());
    // With three iterations this is index 1, the median.
    state.counters["ms"] = ms[ms.size() / 2];
    state.counters["MB"] = bytes / 1e6;
    state.counters["x_level6"] = ratios[ratios.size() / 2];
    state.counters["size_vs_level6"] = double(bytes) / double(reference);
}
// The framework's own time covers both encodes of an iteration, so read the ms counter for one
// level.
BENCHMARK(BM_PngLevel)->DenseRange(1, 9)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
