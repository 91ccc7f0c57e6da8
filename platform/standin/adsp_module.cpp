// The "se" method of the stand-in module: checks the record against the buffer it came with and
// denoises the staged image with the ARM pipeline of the process, if there is one.
#include "platform/standin/adsp_module.h"

#include <cstring>

#include "wdn.h"

#define WDN_STANDIN_EXPORT __attribute__((visibility("default")))

// Weak: libvorlink links without the denoiser; the process that loads both provides it.
extern "C" int wavelet_denoising_component_arm(SegmentWorkItem* item) __attribute__((weak));

namespace {

enum PrimaryWord : uint32_t {
    kWidth, kHeight, kInputLen, kOutputLen, kScratchOffset, kParamOffset, kLumaChromaType,
    kComplexity, kUseIonHeap, kPrimaryWordCount
};

constexpr uint64_t kTuningBytes = 8 * sizeof(uint32_t);

// The record must describe the very buffer it came with: the image at offset 0, the scratch and
// the tuning words after it and inside the buffer.
bool record_fits(uint32_t bufferLen, const uint32_t* p) {
    const uint64_t width = p[kWidth], height = p[kHeight];
    if (width < WDN_MIN_SEGMENT_SIZE || height < WDN_MIN_SEGMENT_SIZE) return false;
    const uint64_t imageBytes = width * height;
    if (imageBytes > bufferLen) return false;
    if (p[kInputLen] != bufferLen || p[kOutputLen] != bufferLen) return false;
    if (p[kScratchOffset] < imageBytes || p[kScratchOffset] >= bufferLen) return false;
    if (p[kParamOffset] < imageBytes || uint64_t{p[kParamOffset]} + kTuningBytes > bufferLen) return false;
    if (p[kLumaChromaType] > 2) return false;
    return p[kUseIonHeap] == 1;
}

}  // namespace

extern "C" WDN_STANDIN_EXPORT int adsp_module_has_pipeline(void) {
    return wavelet_denoising_component_arm != nullptr;
}

extern "C" WDN_STANDIN_EXPORT int adsp_module_se(uint8_t* buffer, uint32_t bufferLen, const uint32_t* primary,
                                                 uint32_t primaryLen) {
    if (buffer == nullptr || primary == nullptr || primaryLen != kPrimaryWordCount) return ADSP_MODULE_BAD_CALL;
    if (!record_fits(bufferLen, primary)) return ADSP_MODULE_BAD_RECORD;
    if (wavelet_denoising_component_arm == nullptr) return ADSP_MODULE_NO_PIPELINE;

    DenoiseParams params;
    std::memset(&params, 0, sizeof params);
    DenoiseThresholdSet* set = primary[kLumaChromaType] == 0 ? &params.luma
                               : primary[kLumaChromaType] == 1 ? &params.cr
                                                              : &params.cb;
    std::memcpy(set, buffer + primary[kParamOffset], kTuningBytes);

    // The whole staged image is one first segment without overlap, denoised in place.
    SegmentWorkItem item;
    std::memset(&item, 0, sizeof item);
    item.image = buffer;
    item.outputRows = buffer;
    item.position = 0;
    item.params = &params;
    item.inputWidth = item.bufferWidth = primary[kWidth];
    item.inputHeight = item.bufferHeight = item.ownRows = primary[kHeight];
    item.levels = 4;
    item.lumaChromaType = primary[kLumaChromaType];
    item.complexity = primary[kComplexity];
    return wavelet_denoising_component_arm(&item) == 1 ? ADSP_MODULE_OK : ADSP_MODULE_PIPELINE_FAILED;
}
