/*
 * Builds synthetic images and threshold blocks and runs single work items through the denoiser
 * under observation. A shape fixes the sizes, the position decides where the own rows sit in the
 * working image, and the runner lays out guarded buffers accordingly, makes the call and reports
 * what changed. Random images draw from the caller's engine, so both the seed and the order of
 * calls decide their content.
 */
#include "tests/pipeline/pipeline_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "tests/support/kernel_check.h"

namespace wdn_test {

std::string describe(const Shape& s) {
    std::ostringstream o;
    o << "W0=" << s.w << " H0=" << s.h << " R=" << s.r << " position=" << s.position
      << " complexity=" << s.complexity << " type=" << s.type;
    if (s.bufferW || s.bufferH) o << " buffer=" << s.bufferW << "x" << s.bufferH;
    return o.str();
}

// Position 1 puts all the surplus rows above, and positions other than 0 and 1 put half there:
// h=44, r=20, position 2 gives 12. With r above h the unsigned subtraction wraps.
uint32_t top_rows(const Shape& s) {
    if (s.position == 0) return 0;
    if (s.position == 1) return s.h - s.r;
    return (s.h - s.r) / 2;
}

DenoiseParams uniform_params(uint32_t band, uint32_t diagonal) {
    DenoiseParams p{};
    p.leadingWord = 0xDEADBEEF;
    for (DenoiseThresholdSet* set : {&p.luma, &p.cb, &p.cr})
        for (int k = 0; k < 4; k++) {
            set->bandThresholdQ20[k] = band;
            set->diagonalThresholdQ20[k] = diagonal;
        }
    return p;
}

DenoiseParams level_params(const uint32_t band[4], const uint32_t diagonal[4]) {
    DenoiseParams p = uniform_params(0, 0);
    for (DenoiseThresholdSet* set : {&p.luma, &p.cb, &p.cr})
        for (int k = 0; k < 4; k++) {
            // Values must stay below 4096, or the shift drops their high bits.
            set->bandThresholdQ20[k] = band[k] << 20;
            set->diagonalThresholdQ20[k] = diagonal[k] << 20;
        }
    return p;
}

Image flat_image(uint32_t w, uint32_t h, uint8_t v) { return Image(static_cast<size_t>(w) * h, v); }

Image noise_image(uint32_t w, uint32_t h, double sigma, std::mt19937_64& gen) {
    std::normal_distribution<double> noise(0.0, sigma);
    Image img(static_cast<size_t>(w) * h);
    // Clamping has to precede the cast, since -3 would otherwise wrap to 253.
    for (auto& v : img) v = static_cast<uint8_t>(std::clamp(std::lround(128.0 + noise(gen)), 0L, 255L));
    return img;
}

Image random_image(uint32_t w, uint32_t h, std::mt19937_64& gen) {
    Image img(static_cast<size_t>(w) * h);
    for (auto& v : img) v = static_cast<uint8_t>(gen());
    return img;
}

// Population variance, as mean square minus squared mean: {1, 3} gives 5 - 4 = 1. An empty image
// yields NaN.
double variance(const Image& img) {
    double sum = 0, sq = 0;
    for (uint8_t v : img) {
        sum += v;
        sq += static_cast<double>(v) * v;
    }
    const double n = static_cast<double>(img.size());
    return sq / n - (sum / n) * (sum / n);
}

Image rows_of(const Image& img, uint32_t w, uint32_t first, uint32_t count) {
    return Image(img.begin() + static_cast<ptrdiff_t>(first) * w,
                 img.begin() + static_cast<ptrdiff_t>(first + count) * w);
}

PipelineRun run_pipeline(const Shape& s, const Image& work, const DenoiseParams& params) {
    PageEndBuffer<uint8_t> input(work.size());
    std::memcpy(input.data(), work.data(), work.size());

    const size_t row = s.w;
    std::vector<uint8_t> frame((s.r + 2 * kCanaryRows) * row, kCanary);
    uint8_t* own = frame.data() + kCanaryRows * row;
    const uint32_t top = top_rows(s);
    // Both tests are needed: with h=36, r=38 and position 1, top wraps and top + r wraps back to
    // 36, passing the second test alone. When the copy is skipped, the own rows keep the canary
    // value.
    if (s.r <= s.h && top + s.r <= s.h) std::memcpy(own, work.data() + top * row, s.r * row);

    SegmentWorkItem item{};
    item.image = input.data();
    item.outputRows = own;
    item.position = s.position;
    item.params = &params;
    item.inputWidth = s.w;
    item.inputHeight = s.h;
    item.ownRows = s.r;
    item.bufferWidth = s.bufferW ? s.bufferW : s.w;
    item.bufferHeight = s.bufferH ? s.bufferH : s.h;
    item.levels = 4;
    item.lumaChromaType = s.type;
    item.complexity = s.complexity;

    PipelineRun run;
    run.result = wavelet_denoising_component_arm(&item);
    run.own.assign(own, own + s.r * row);
    run.canaries_intact =
        std::all_of(frame.begin(), frame.begin() + kCanaryRows * row, [](uint8_t v) { return v == kCanary; }) &&
        std::all_of(frame.end() - kCanaryRows * row, frame.end(), [](uint8_t v) { return v == kCanary; });
    run.input_intact = std::memcmp(input.data(), work.data(), work.size()) == 0;
    return run;
}

}  // namespace wdn_test
