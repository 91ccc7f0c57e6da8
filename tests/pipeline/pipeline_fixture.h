// Small segments for the pipeline tests: images, tuning blocks, and a runner that calls the
// pipeline on a working image with the own rows framed by canary rows.
#ifndef WDN_TESTS_PIPELINE_PIPELINE_FIXTURE_H
#define WDN_TESTS_PIPELINE_PIPELINE_FIXTURE_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "wdn.h"

namespace wdn_test {

using Image = std::vector<uint8_t>;

// One item as the pipeline sees it. Buffers default to the working image's size.
struct Shape {
    uint32_t w, h, r;
    int32_t position;
    uint32_t complexity;
    uint32_t type = 0;    // lumaChromaType
    uint32_t bufferW = 0; // 0: w
    uint32_t bufferH = 0; // 0: h
};

std::string describe(const Shape& s);

// Rows of the working image above the own rows.
uint32_t top_rows(const Shape& s);

// All three sets of the block get the same thresholds (stored Q20 values).
DenoiseParams uniform_params(uint32_t band, uint32_t diagonal);
// Per-level thresholds in coefficient units, shifted to Q20, for all three sets.
DenoiseParams level_params(const uint32_t band[4], const uint32_t diagonal[4]);

Image flat_image(uint32_t w, uint32_t h, uint8_t v);
// 128 plus Gaussian noise of the given deviation, clamped to 0..255.
Image noise_image(uint32_t w, uint32_t h, double sigma, std::mt19937_64& gen);
Image random_image(uint32_t w, uint32_t h, std::mt19937_64& gen);
double variance(const Image& img);

// Rows first..first+count-1 of a w-wide image.
Image rows_of(const Image& img, uint32_t w, uint32_t first, uint32_t count);

struct PipelineRun {
    int result = -1;
    Image own;                 // the R rows at outputRows afterwards
    bool canaries_intact = false; // the rows around the own rows were not written
    bool input_intact = false;    // the working image was only read
};

constexpr uint8_t kCanary = 0x5A;
constexpr uint32_t kCanaryRows = 3;

// Runs wavelet_denoising_component_arm on `work` (w x h, placed at a page end). The own rows at
// outputRows start as the working image's own rows, as the segment wrapper arranges it.
PipelineRun run_pipeline(const Shape& s, const Image& work, const DenoiseParams& params);

}  // namespace wdn_test

#endif
