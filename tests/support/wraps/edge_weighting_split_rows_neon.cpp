// The wrapper of edge_weighting_split_rows_neon (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

// Routes edge_weighting_split_rows_neon through a replaceable hook, falling back to the real
// kernel when none is set. The second list must repeat the thirteen parameters in order, since
// swapped neighbours of one type would still compile.
WDN_TEST_WRAP_DEFINE(void, edge_weighting_split_rows_neon,
                     (int16_t * plane, int16_t* lower, uint32_t lowerStride, uint32_t width, uint32_t height,
                      uint32_t stride, int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                      int32_t diagonalThreshold, int32_t edgeGain, uint32_t firstRow, uint32_t endRow),
                     (plane, lower, lowerStride, width, height, stride, flatWeight, edgeLimit, threshold,
                      diagonalThreshold, edgeGain, firstRow, endRow))
