// The first stage of the full-resolution pipeline: the Haar level 0 of a working image and the
// edge weighting of its detail bands, walked a band of rows at a time so that each band is
// shrunk while it is still in the cache, rather than in a second pass over the whole plane.
#ifndef WDN_DENOISE_LEVEL0_STAGE_H
#define WDN_DENOISE_LEVEL0_STAGE_H

#include <cstdint>

#include "denoise/pipeline_controls.h"
#include "denoise/row_stores.h"

namespace wdn {

// What the walk has done after each band: coefficient rows 0 .. made - 1 of the upper half are
// written, and edge weighting has shrunk processed rows 0 .. weighted - 1 (every row once the
// walk is over). A stage that works on the low band as it is made gets these calls; it may
// rewrite low-band row y once weighted > y + 1, when no later band reads that row.
struct Level0Progress {
    void (*bandDone)(void* context, uint32_t made, uint32_t weighted);
    void* context;
};

// The plane (row stride width) afterwards holds what dwt_haar2d of the width x height working
// image followed by edge_weighting of level 0 with `level` and flatWeight gives, value for value
// (before what the progress calls, if any, change).
void haar_level0_weighted(const RowStores& image, int16_t* plane, uint32_t height, const LevelControls& level,
                          int32_t flatWeight, const Level0Progress* progress = nullptr);

}  // namespace wdn

#endif
