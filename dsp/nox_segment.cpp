// The DSP worker's segment function: stages one item's working image into the shared buffer,
// has the DSP module denoise it there, and writes the own rows back only when the call succeeded.
#include <string.h>
#include <sys/time.h>

#include "platform/android_log.h"
#include "wdn.h"

namespace {

// The plane's eight tuning words, in the order the DSP reads them: four band thresholds, then
// four diagonal thresholds.
const DenoiseThresholdSet& tuning_set(const SegmentWorkItem& item) {
    switch (item.lumaChromaType) {
        case 1: return item.params->cr;
        case 2: return item.params->cb;
        default: return item.params->luma;
    }
}

}  // namespace

extern "C" WDN_API int wavelet_denoising_component_nox(SegmentWorkItem* item) {
    timeval start, end;
    gettimeofday(&start, nullptr);

    const DenoiseThresholdSet& set = tuning_set(*item);
    uint32_t words[8];
    memcpy(words, set.bandThresholdQ20, sizeof(set.bandThresholdQ20));
    memcpy(words + 4, set.diagonalThresholdQ20, sizeof(set.diagonalThresholdQ20));
    memcpy(item->paramBuffer->vaddr, words, sizeof(words));

    uint8_t* image = item->image;
    const int len = static_cast<int>(item->ionBuffer->len);
    const int scratchOffset = static_cast<int>(static_cast<uint8_t*>(item->scratchBuffer->vaddr) - image);
    const int paramOffset = static_cast<int>(static_cast<uint8_t*>(item->paramBuffer->vaddr) - image);
    const int rc = adsp_denoise_se(static_cast<int>(item->inputWidth), static_cast<int>(item->inputHeight),
                                   image, len, image, len, scratchOffset, paramOffset,
                                   static_cast<int>(item->lumaChromaType),
                                   static_cast<int>(item->complexity), 1);

    gettimeofday(&end, nullptr);
    const long elapsed = (end.tv_sec - start.tv_sec) * 1000000L + (end.tv_usec - start.tv_usec);
    WDN_LOG(WDN_TAG_DENOISE, "\nDSP Proc:%ld, Seg W:%d, Seg H:%d rc %d\n", elapsed,
            static_cast<int>(item->inputWidth), static_cast<int>(item->inputHeight), rc);
    return rc == 0 ? 1 : 0;
}

extern "C" WDN_API int wavelet_denoising_nox_segment(SegmentWorkItem* item) {
    uint8_t* const frame = item->image;
    uint8_t* const staged = static_cast<uint8_t*>(item->ionBuffer->vaddr);
    const size_t w = item->inputWidth;
    const size_t rows = item->inputHeight;
    const size_t own = item->ownRows;
    const size_t overlap = rows - own;

    item->image = staged;
    uint8_t* ownAt;
    if (item->position == 0) {
        memcpy(staged, frame, own * w);
        memcpy(staged + own * w, item->bottomOverlap, overlap * w);
        ownAt = staged;
    } else if (item->position == 1) {
        memcpy(staged, item->topOverlap, overlap * w);
        memcpy(staged + overlap * w, frame, own * w);
        ownAt = staged + overlap * w;
    } else {
        // Half of the overlap above and half below, overlap / 2 whole rows each as the staging
        // made them, so that an odd width leaves no byte of the staged image unwritten.
        memcpy(staged, item->topOverlap, w * (overlap / 2));
        memcpy(staged + w * (overlap / 2), frame, own * w);
        memcpy(staged + w * ((own + rows) / 2), item->bottomOverlap, w * (overlap / 2));
        ownAt = staged + w * (overlap / 2);
    }

    const int result = wavelet_denoising_component_nox(item);
    if (result == 1) memcpy(frame, ownAt, own * w);
    item->image = frame;
    return result;
}
