// The rows of a segment's working image, which may lie in up to three stores.
#ifndef WDN_DENOISE_ROW_STORES_H
#define WDN_DENOISE_ROW_STORES_H

#include <cstddef>
#include <cstdint>

namespace wdn {

// `topRows` rows at top, then `ownRows` rows at own, then the rest at bottom, each store with row
// stride `width` (an assembled image is all `top`, with topRows = H0).
struct RowStores {
    const uint8_t* top;
    uint32_t topRows;
    const uint8_t* own;
    uint32_t ownRows;
    const uint8_t* bottom;
    uint32_t width;

    const uint8_t* row(uint32_t y) const {
        if (y < topRows) return top + static_cast<size_t>(y) * width;
        y -= topRows;
        if (y < ownRows) return own + static_cast<size_t>(y) * width;
        return bottom + static_cast<size_t>(y - ownRows) * width;
    }
};

}  // namespace wdn

#endif
