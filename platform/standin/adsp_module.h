// The stand-in's "adsp_denoise" module: what the DSP does with an "se" call, run on the host.
#ifndef WDN_PLATFORM_STANDIN_ADSP_MODULE_H
#define WDN_PLATFORM_STANDIN_ADSP_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of adsp_module_se.
enum {
    ADSP_MODULE_OK = 0,
    ADSP_MODULE_BAD_CALL = 1,        // no buffer, no record, or a record of other than nine words
    ADSP_MODULE_BAD_RECORD = 2,      // the record does not describe the buffer it came with
    ADSP_MODULE_NO_PIPELINE = 3,     // the process provides no wavelet_denoising_component_arm
    ADSP_MODULE_PIPELINE_FAILED = 4, // the pipeline returned other than 1
};

// Denoises the image at the start of `buffer` in place, as the ARM pipeline does, with the eight
// tuning words found at the parameter offset. `primary` is the nine-word record of "se". The
// record must describe this buffer: both lengths equal to bufferLen, an image of at least
// WDN_MIN_SEGMENT_SIZE in each direction at offset 0, the scratch and the eight tuning words
// after the image and inside the buffer, lumaChromaType 0..2 and useionheap 1. Nothing is
// written unless the record passes.
int adsp_module_se(uint8_t* buffer, uint32_t bufferLen, const uint32_t* primary, uint32_t primaryLen);

// 1 when the ARM pipeline resolved at run time (the process provides wavelet_denoising_component_arm).
int adsp_module_has_pipeline(void);

#ifdef __cplusplus
}
#endif

#endif
