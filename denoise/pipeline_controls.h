// Per-level shrinkage controls of the four-level pipeline, derived from one plane's tuning set.
#ifndef WDN_DENOISE_PIPELINE_CONTROLS_H
#define WDN_DENOISE_PIPELINE_CONTROLS_H

#include <cstdint>

#include "wdn.h"

namespace wdn {

constexpr int kPipelineLevels = 4;

struct LevelControls {
    int32_t threshold;         // T: horizontal and vertical detail bands
    int32_t diagonalThreshold; // D: diagonal band
    uint32_t edgeLimit;        // E: gradient at which a coefficient passes (almost) unchanged
    int32_t edgeGain;          // G = (32768 - F) / E, 0 when E is 0
};

struct PipelineControls {
    int32_t flatWeight; // F, Q15: the weight at a flat spot, shared by all levels
    LevelControls level[kPipelineLevels];
};

// The set an item reads: Cb for type 2, Cr for type 1, luma for every other value.
const DenoiseThresholdSet& pipeline_threshold_set(const DenoiseParams& params, uint32_t lumaChromaType);

// Controls of levels 0..3 in unsigned 32-bit arithmetic. The luma factors (m = 10, F = 6554)
// apply to type 0 only, the chroma ones (m = 15, F = 0) to every other type. Stored thresholds
// above WDN_MAX_THRESHOLD_Q20 are taken as WDN_MAX_THRESHOLD_Q20, so 15 * t + 2^20 cannot wrap.
// Clamped rather than refused: a threshold is a tuning value, not a size. A value above the limit
// asks for more smoothing than the 32-bit controls can carry, and the nearest they can do is the
// limit itself (about 273 coefficient units); refusing would leave a whole frame noisy for one
// oversized word. The limit is the same for luma and chroma so that one rule, documented in the
// public header, covers every set.
PipelineControls pipeline_controls(const DenoiseThresholdSet& set, uint32_t lumaChromaType);

}  // namespace wdn

#endif
