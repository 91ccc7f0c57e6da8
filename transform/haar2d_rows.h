// Per-row scalar pieces of the Haar transform. The references are built from them, and the
// vector kernels call them for the columns their 8-wide steps leave over, so a tail is computed
// by exactly the code that defines it.
#ifndef WDN_TRANSFORM_HAAR2D_ROWS_H
#define WDN_TRANSFORM_HAAR2D_ROWS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A coefficient row `up` holds the low band at [0, Wl) and the horizontal detail at [Wl, width);
// a row `lo` holds the vertical detail at [0, Wl) and the diagonal at [Wl, width), with
// Wl = (width + 1) >> 1. k0 is the first column pair to do; the lone last column of an odd
// width is always done.

// Pixel rows r0 (upper) and r1 (lower) into one `up` and one `lo` row.
void haar_fwd_row_pair_c(const uint8_t* r0, const uint8_t* r1, int16_t* up, int16_t* lo,
                         uint32_t width, uint32_t k0);
// The unpaired last pixel row of an odd height into an `up` row.
void haar_fwd_last_row_c(const uint8_t* r, int16_t* up, uint32_t width, uint32_t k0);
// One `up` and one `lo` row back into pixel rows o0 (upper) and o1 (lower).
void haar_inv_row_pair_c(const int16_t* up, const int16_t* lo, uint8_t* o0, uint8_t* o1,
                         uint32_t width, uint32_t k0);
// The last output row of an odd row count, from an `up` row alone.
void haar_inv_last_row_c(const int16_t* up, uint8_t* o, uint32_t width, uint32_t k0);

#ifdef __cplusplus
}
#endif

#endif
