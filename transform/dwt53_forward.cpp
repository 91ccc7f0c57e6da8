// Scalar 5/3 analysis: the 1-D kernels straight from the per-value filters, and the 2-D level
// built on them. Without vector kernels these also stand behind the exported names.
#include "transform/dwt53_kernels.h"
#include "transform/dwt53_line.h"
#include "transform/dwt53_rows.h"
#include "wdn.h"

namespace dwt53 = wdn::dwt53;

// Extends the line in place, so `line` must have room for guard values around its `length`
// samples, which start at kGuard. The outputs are dstStride apart, low-pass first: length 5 gives
// low-pass at 0 to 2 and high-pass at 3 and 4, times dstStride.
extern "C" void dwt_53tab_int16_randomwrite_c(int16_t* dst, int16_t* line, uint32_t length,
                                              uint32_t dstStride) {
    dwt53::extend_forward(line, length);
    // The final 0 starts at coefficient 0; the vector kernels pass the count they have already
    // produced.
    dwt53::forward_outputs(dst, line + dwt53::kGuard, length, dstStride, 0);
}

extern "C" void dwt_53tab_int16_randomwrite_2lines_c(int16_t* dst, int16_t* line, uint32_t length,
                                                     uint32_t dstStride) {
    dwt_53tab_int16_randomwrite_c(dst, line, length, dstStride);
    // Each staged line takes length + 4 values, so with length 8 the second starts at line + 12.
    // Its outputs go one place after the first line's, so a dstStride below 2 would make the two
    // overwrite each other.
    dwt_53tab_int16_randomwrite_c(dst + 1, line + length + 4, length, dstStride);
}

extern "C" void dwt_53tab_c(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                            uint32_t stride, int16_t* lineBuffer) {
    // Naming the _c kernels keeps this level scalar even where the exported names are the vector
    // versions.
    dwt53::forward_level<dwt_53tab_int16_randomwrite_c, dwt_53tab_int16_randomwrite_2lines_c>(
        scratch, plane, height, width, stride, lineBuffer);
}

#if !defined(WDN_HAVE_NEON)
// Guarded because the vector file defines the same C names, and two definitions would clash at
// link time.
extern "C" void dwt_53tab_int16_randomwrite(int16_t* dst, int16_t* line, uint32_t length,
                                            uint32_t dstStride) {
    dwt_53tab_int16_randomwrite_c(dst, line, length, dstStride);
}

extern "C" void dwt_53tab_int16_randomwrite_2lines(int16_t* dst, int16_t* line, uint32_t length,
                                                   uint32_t dstStride) {
    dwt_53tab_int16_randomwrite_2lines_c(dst, line, length, dstStride);
}

extern "C" void dwt_53tab(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                          uint32_t stride, int16_t* lineBuffer) {
    dwt_53tab_c(scratch, plane, height, width, stride, lineBuffer);
}
#endif

extern "C" void dwt53_forward_rows_c(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t height,
                                     uint32_t width, uint32_t stride, int16_t* work, uint32_t firstStep,
                                     uint32_t endStep) {
    // The row line and the flags are both located inside `work` from `width`, so the caller passes
    // one buffer.
    dwt53::forward_rows<dwt53::analyse_row_c, dwt53::vertical_forward_c>(
        plane, lower, lowerStride, height, width, stride, work, dwt53::work_line(work, width),
        dwt53::work_flags(work, width), firstStep, endStep);
}
