// The pipeline's entry for a working image that is not assembled in one block: the rows above
// the own rows, the own rows and the rows below each come from their own store.
#pragma once

#include <cstdint>

#include "manager/wdn.h"

namespace wdn {

struct WorkingRows {
    const uint8_t* top;    // the overlap rows above the own rows (the item's top staging store)
    const uint8_t* own;    // the own rows in the frame
    const uint8_t* bottom; // the overlap rows below the own rows (the item's bottom staging store)
};

// Whether the pipeline can read the item's working image from separate stores: the half-resolution
// pipeline reads it only through the 2x2 mean, whose row pairs never straddle two stores.
inline bool reads_working_rows(const SegmentWorkItem& item) { return item.complexity != 1; }

// Same checks, logs and result as wavelet_denoising_component_arm on the assembled image, for an
// item that reads_working_rows(). item->image must be non-null; it is not read.
int denoise_working_rows(SegmentWorkItem* item, const WorkingRows& rows);

}  // namespace wdn
