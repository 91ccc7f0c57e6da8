// Scalar 5/3 synthesis: the 1-D kernels straight from the per-value filters, and the two 2-D
// levels built on them. Without vector kernels these also stand behind the exported names.
#include "wdn.h"
#include "transform/dwt53_kernels.h"
#include "transform/dwt53_line.h"
#include "transform/dwt53_rows.h"

namespace dwt53 = wdn::dwt53;

// Rebuilds samples from 5/3 bands one value at a time. The one-line kernel takes an interleaved
// line, fills its guards and filters it into a column of dst; the two-line kernel runs it twice.
// Both 2-D levels hand these kernels and the band interleaver to one shared template and differ
// only in its last flag. The row walk uses neither line kernel, a scratch plane nor a line buffer,
// but keeps its state in work.
extern "C" void wavelet_transform_inverse_1d_int16_c(int16_t* dst, int16_t* line, uint32_t length,
                                                     uint32_t pairStride) {
    dwt53::extend_inverse(line, length);
    // The start index 0 makes the per-value filters produce the whole line, where the vector
    // kernels pass the count their steps reached. The guards must already be filled, as outputs at
    // the ends read past the samples.
    dwt53::inverse_outputs(dst, line + dwt53::kGuard, length, pairStride, 0);
}

extern "C" void wavelet_transform_inverse_1d_int16_2lines_c(int16_t* dst, int16_t* line,
                                                            uint32_t length, uint32_t pairStride) {
    wavelet_transform_inverse_1d_int16_c(dst, line, length, pairStride);
    // Each staged line takes length + 4 values, guards included: for length 16 the second starts
    // at line[20], its samples at line[22]. With pairStride 8, sample 3 of the first line lands at
    // dst[4 + 8] = dst[12] and that of the second at dst[13].
    wavelet_transform_inverse_1d_int16_c(dst + 1, line + length + 4, length, pairStride);
}

extern "C" void wavelet_transform_inverse_2d_2lines_c(int16_t* scratch, int16_t* plane,
                                                      uint32_t height, uint32_t width,
                                                      uint32_t stride, int16_t* lineBuffer) {
    dwt53::inverse_level<wavelet_transform_inverse_1d_int16_c, wavelet_transform_inverse_1d_int16_2lines_c,
                         dwt53::interleave_bands, true>(scratch, plane, height, width, stride, lineBuffer);
}

extern "C" void wavelet_transform_inverse_2d_c(int16_t* scratch, int16_t* plane, uint32_t height,
                                               uint32_t width, uint32_t stride, int16_t* lineBuffer) {
    dwt53::inverse_level<wavelet_transform_inverse_1d_int16_c, wavelet_transform_inverse_1d_int16_2lines_c,
                         dwt53::interleave_bands, false>(scratch, plane, height, width, stride, lineBuffer);
}

#if !defined(WDN_HAVE_NEON)
// dwt53_inverse_neon.cpp defines the same four extern "C" names, so the two sets cannot be linked
// together.
extern "C" void wavelet_transform_inverse_1d_int16(int16_t* dst, int16_t* line, uint32_t length,
                                                   uint32_t pairStride) {
    wavelet_transform_inverse_1d_int16_c(dst, line, length, pairStride);
}

extern "C" void wavelet_transform_inverse_1d_int16_2lines(int16_t* dst, int16_t* line, uint32_t length,
                                                          uint32_t pairStride) {
    wavelet_transform_inverse_1d_int16_2lines_c(dst, line, length, pairStride);
}

extern "C" void wavelet_transform_inverse_2d_2lines(int16_t* scratch, int16_t* plane, uint32_t height,
                                                    uint32_t width, uint32_t stride, int16_t* lineBuffer) {
    wavelet_transform_inverse_2d_2lines_c(scratch, plane, height, width, stride, lineBuffer);
}

extern "C" void wavelet_transform_inverse_2d(int16_t* scratch, int16_t* plane, uint32_t height,
                                             uint32_t width, uint32_t stride, int16_t* lineBuffer) {
    wavelet_transform_inverse_2d_c(scratch, plane, height, width, stride, lineBuffer);
}
#endif

extern "C" void dwt53_inverse_rows_c(int16_t* plane, const int16_t* lower, uint32_t lowerStride, uint32_t height,
                                     uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep,
                                     uint32_t endStep) {
    int16_t* zero = dwt53::work_zero(work, width);
    // A region of one row has height / 2 = 0 lower rows, so the walk gets a cleared row; for other
    // heights this part of work is left as it was.
    if (height == 1) std::memset(zero, 0, static_cast<size_t>(width) * sizeof(int16_t));
    dwt53::inverse_rows<dwt53::synthesise_row_c, dwt53::vertical_inverse_c>(plane, lower, lowerStride, height, width, stride, work,
                                dwt53::work_line(work, width), zero, dwt53::work_flags(work, width),
                                firstStep, endStep);
}
