// The CPU segment function: runs the pipeline on a segment's working image (own rows plus the
// staged overlap rows of its neighbours), which the pipeline reads from the frame and the stores
// where they are. The pipeline writes the own rows back.
#include <cstdint>
#include <cstdlib>

#include "denoise/pipeline_entry.h"
#include "denoise/workspace.h"
#include "wdn.h"
#include "platform/android_log.h"

extern "C" int wavelet_denoising_arm_segment(SegmentWorkItem* item) {
    if (item == nullptr || item->image == nullptr) {
        WDN_LOG(WDN_TAG_DENOISE, "%s: incomplete item\n", "wavelet_denoising_arm_segment");
        return 0;
    }
    // More own rows than working rows would copy past the end of the working image.
    if (item->ownRows > item->inputHeight) {
        WDN_LOG(WDN_TAG_DENOISE, "%s: %u own rows exceed %u working rows\n", "wavelet_denoising_arm_segment",
                item->ownRows, item->inputHeight);
        return 0;
    }
    uint8_t* const own = item->image;
    if (item->inputHeight != item->ownRows) {
        // The pipeline reads the working image once, a row pair at a time, before it writes any own
        // row: it reads the stores where they are rather than from a copy assembled first.
        item->outputRows = own;
        return wdn::denoise_working_rows(item, {item->topOverlap, own, item->bottomOverlap});
    }
    // The working image comes from the worker's workspace (kept for its next item), or on a thread
    // without one from a workspace of this call's own. It is sized like the pipeline's buffers,
    // for the frame's largest segment (bufferWidth x bufferHeight, alike for every item of a
    // frame), so that the worker holds enough for any item of the next frame of that geometry
    // whichever items it happens to take; never less than this item's own W x H. A call's own
    // workspace takes just W x H.
    const wdn::ScopedWorkspace scoped;
    const uint64_t own_bytes = static_cast<uint64_t>(item->inputWidth) * item->inputHeight;
    const uint64_t frame_bytes = static_cast<uint64_t>(item->bufferWidth) * item->bufferHeight;
    const bool kept = wdn::bound_workspace() != nullptr;
    const uint64_t bytes = kept && frame_bytes > own_bytes ? frame_bytes : own_bytes;
    uint8_t* const work = static_cast<uint8_t*>(wdn::workspace_reserve(scoped.get(), wdn::kWorkingImage, bytes));
    if (work == nullptr) {
        WDN_LOG(WDN_TAG_DENOISE, "Error allocating image buffer\n");
        return 0;
    }

    // No overlap: the pipeline reads and writes the frame rows in place.
    item->outputRows = own;
    const int result = wavelet_denoising_component_arm(item);
    item->image = own;
    return result;
}
