// Small numeric rules shared by the scalar references and the vector kernels' scalar tails.
#ifndef WDN_COMMON_NUMERIC_H
#define WDN_COMMON_NUMERIC_H

#include <cstdint>

namespace wdn {

// v as a 16-bit lane holds it: the kernels form several sums in 16 bits, where they wrap.
inline int32_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// v clamped to a pixel, 0..255.
inline uint8_t clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace wdn

#endif
