// Internals of the client side of the "adsp_denoise" module.
#ifndef WDN_DSP_ADSP_DENOISE_STUB_H
#define WDN_DSP_ADSP_DENOISE_STUB_H

#include <cstdint>

// The module's handle, all ones until the first stub call of the process has opened it. Tests
// set it back to all ones to start over.
extern volatile uint32_t denoiseHandleCache;

namespace wdn {

// Call descriptor words of the module's methods: method << 24 | inputs << 16 | outputs << 8.
constexpr uint32_t kZipcallStartDescriptor = 0x00000000u;
constexpr uint32_t kInitDescriptor = 0x01000000u;
constexpr uint32_t kSeDescriptor = 0x02020100u;
constexpr uint32_t kDeinitDescriptor = 0x03000000u;

// Words of the primary record of "se", 36 bytes.
constexpr uint32_t kSePrimaryWords = 9;

}  // namespace wdn

#endif
