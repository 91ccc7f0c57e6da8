// The half-resolution pipeline on a working image of odd width or height: the last column (or
// row) has no 2x2 blocks of its own, so it is taken in blocks of the pixels it has, as if the image
// were extended by a copy of that column (row). A pair of pixels a, c gives the mean
// (a + c + 1) >> 1, which is the 2x2 mean of a, a, c, c; the lone corner pixel is its own mean.
// Its correction, denoised mean less that mean, goes to each of its pixels, as in a whole block.
#ifndef WDN_DENOISE_HALF_RESOLUTION_EDGES_H
#define WDN_DENOISE_HALF_RESOLUTION_EDGES_H

#include <cstddef>
#include <cstdint>

#include "denoise/row_stores.h"

namespace wdn {

// Writes the means of the odd last column and odd last row into the half-resolution low band
// (stride W0 values): column W0 >> 1 of every half-resolution row when W0 is odd, and row H0 >> 1
// when H0 is odd. The whole blocks are left to the 2x2 kernels.
void half_resolution_edge_means(const RowStores& image, uint32_t height, int16_t* plane);

// Adds the denoised corrections of the odd last column and, when `rows` is odd, of the last row to
// the pixels of `rows` frame rows of `width` bytes (stride `width`), in place. `lowDenoised` is the
// half-resolution row of the first of them (stride `width` values). Each correction is taken
// against the mean of the pixels it goes to, read before they are written.
void half_resolution_edge_fold_back(uint8_t* frameRows, const int16_t* lowDenoised, uint32_t width,
                                    uint32_t rows);

}  // namespace wdn

#endif
