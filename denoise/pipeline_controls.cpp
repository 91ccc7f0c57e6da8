// Threshold set selection and the per-level controls of the pipeline.
#include "denoise/pipeline_controls.h"

namespace wdn {

namespace {

constexpr uint32_t kLumaEdgeFactor = 10;
constexpr uint32_t kChromaEdgeFactor = 15;
constexpr int32_t kLumaFlatWeight = 6554;  // about 0.2 in Q15
constexpr int32_t kChromaFlatWeight = 0;
constexpr uint32_t kUnity = 32768;         // 1.0 in Q15

uint32_t clamp_threshold(uint32_t t) { return t > WDN_MAX_THRESHOLD_Q20 ? WDN_MAX_THRESHOLD_Q20 : t; }

// Q20 to the nearest integer, halves rounded up.
uint32_t round_q20(uint32_t t) { return (t + (1u << 19)) >> 20; }

}  // namespace

const DenoiseThresholdSet& pipeline_threshold_set(const DenoiseParams& params, uint32_t lumaChromaType) {
    if (lumaChromaType == 2) return params.cb;
    if (lumaChromaType == 1) return params.cr;
    return params.luma;
}

PipelineControls pipeline_controls(const DenoiseThresholdSet& set, uint32_t lumaChromaType) {
    // A type above 2 gets the luma thresholds from pipeline_threshold_set but the chroma factors
    // here.
    const bool luma = lumaChromaType == 0;
    const uint32_t m = luma ? kLumaEdgeFactor : kChromaEdgeFactor;
    PipelineControls c{};
    c.flatWeight = luma ? kLumaFlatWeight : kChromaFlatWeight;
    // Level 0 is filled for half resolution too, which shrinks only levels 1 to 3.
    for (int k = 0; k < kPipelineLevels; k++) {
        const uint32_t band = clamp_threshold(set.bandThresholdQ20[k]);
        const uint32_t diagonal = clamp_threshold(set.diagonalThresholdQ20[k]);
        LevelControls& l = c.level[k];
        l.threshold = static_cast<int32_t>(round_q20(band));
        l.diagonalThreshold = static_cast<int32_t>(round_q20(diagonal));
        // Half of m times the unrounded threshold, rounded: a band of 3.0 gives 15 for luma and 23
        // (from 22.5) for chroma. Using band keeps fractions that l.threshold has lost.
        l.edgeLimit = (m * band + (1u << 20)) >> 21;
        // Division truncates, so F + E * G stays within 32768: luma with E = 15 gets G = 1747 and
        // reaches 32759. A tiny band can round E to 0, which must not be divided by.
        l.edgeGain = l.edgeLimit == 0
                         ? 0
                         : static_cast<int32_t>((kUnity - static_cast<uint32_t>(c.flatWeight)) / l.edgeLimit);
    }
    return c;
}

}  // namespace wdn
