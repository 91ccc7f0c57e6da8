// The pipeline's entry for a working image that is not assembled in one block: the rows above
// the own rows, the own rows and the rows below each come from their own store.
#ifndef WDN_DENOISE_PIPELINE_ENTRY_H
#define WDN_DENOISE_PIPELINE_ENTRY_H

#include <cstdint>

#include "wdn.h"

namespace wdn {

struct WorkingRows {
    const uint8_t* top;    // the overlap rows above the own rows (the item's top staging store)
    const uint8_t* own;    // the own rows in the frame
    const uint8_t* bottom; // the overlap rows below the own rows (the item's bottom staging store)
};

// Same checks, logs and result as wavelet_denoising_component_arm on the assembled image. Both
// pipelines read the working image once, row by row (the 2x2 means, the Haar rows), before they
// write any own row, and every store holds whole rows. item->image must be non-null; it is not read.
int denoise_working_rows(SegmentWorkItem* item, const WorkingRows& rows);

}  // namespace wdn

#endif
