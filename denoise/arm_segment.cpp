// The CPU segment function: assembles a segment's working image (own rows plus the staged overlap
// rows of its neighbours) and runs the pipeline on it. The pipeline writes the own rows back.
// The half-resolution pipeline reads the rows from their stores instead of an assembled copy.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "denoise/pipeline_entry.h"
#include "manager/wdn.h"
#include "platform/android_log.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Fills the W x H working image for the item's position. The overlap rows come from the staging
// stores, never from the frame, whose rows other workers may already have overwritten.
void assemble(uint8_t* work, const SegmentWorkItem& item, const uint8_t* own) {
    const size_t w = item.inputWidth, h = item.inputHeight, r = item.ownRows;
    const size_t v = h - r;
    if (item.position == 0) {
        std::memcpy(work, own, r * w);
        std::memcpy(work + r * w, item.bottomOverlap, v * w);
    } else if (item.position == 1) {
        std::memcpy(work, item.topOverlap, v * w);
        std::memcpy(work + v * w, own, r * w);
    } else {
        // Half of the overlap on each side; the stores are sized by the same (W >> 1) * V.
        const size_t half = (w >> 1) * v;
        std::memcpy(work, item.topOverlap, half);
        std::memcpy(work + w * (v >> 1), own, r * w);
        std::memcpy(work + w * ((r + h) >> 1), item.bottomOverlap, half);
    }
}

}  // namespace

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
    if (item->inputHeight != item->ownRows && wdn::reads_working_rows(*item)) {
        // The half-resolution pipeline reads the working image once, through its 2x2 means: it
        // reads the stores where they are rather than from a copy assembled first.
        item->outputRows = own;
        return wdn::denoise_working_rows(item, {item->topOverlap, own, item->bottomOverlap});
    }
    const uint64_t bytes = static_cast<uint64_t>(item->inputWidth) * item->inputHeight;
    std::unique_ptr<uint8_t, FreeDeleter> work;
    if (bytes <= static_cast<uint64_t>(PTRDIFF_MAX))
        work.reset(static_cast<uint8_t*>(std::malloc(bytes ? static_cast<size_t>(bytes) : 1)));
    if (!work) {
        WDN_LOG(WDN_TAG_DENOISE, "Error allocating image buffer\n");
        return 0;
    }

    item->outputRows = own;
    if (item->inputHeight == item->ownRows) {
        // No overlap: the pipeline reads and writes the frame rows in place.
        const int result = wavelet_denoising_component_arm(item);
        item->image = own;
        return result;
    }
    assemble(work.get(), *item, own);
    item->image = work.get();
    const int result = wavelet_denoising_component_arm(item);
    item->image = own;
    return result;
}
