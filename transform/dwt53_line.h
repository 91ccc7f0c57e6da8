// The pieces of the 5/3 transforms that the scalar and the vector versions share: the two
// filters per value, the symmetric extension written into a staged line's guard values, the
// line staging and the 2-D level drivers (row pass into the transposed scratch plane, column
// pass back into the plane), parameterised by the 1-D kernels they call.
#ifndef WDN_TRANSFORM_DWT53_LINE_H
#define WDN_TRANSFORM_DWT53_LINE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transform/dwt53_kernels.h"

namespace wdn::dwt53 {

// Guard values on each side of a staged line; a line of n samples takes n + 4 values.
constexpr uint32_t kGuard = 2;

inline int16_t sat16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// The 5-tap filter centred on c[0], in Q14: the analysis low-pass and the synthesis of odd samples.
inline int16_t tap5(const int16_t* c) {
    const int32_t s = -2896 * c[-2] + 5793 * c[-1] + 17378 * c[0] + 5793 * c[1] - 2896 * c[2];
    return sat16((s + 8192) >> 14);
}

// The 3-tap filter centred on c[0], in Q15: the analysis high-pass and the synthesis of even samples.
inline int16_t tap3(const int16_t* c) {
    const int32_t s = -11585 * c[-1] + 23170 * c[0] - 11585 * c[1];
    return sat16((s + 16384) >> 15);
}

// Mirrors the line about its first and last sample into the guards (x = line + 2), in the order
// x[-2], x[-1], x[n], x[n+1]. From three samples on, every guard copies a sample. Shorter lines:
// for two samples x[2] is itself the guard x[n], which mirroring about the last sample makes
// x[0], so x[-2] = x[0]; a lone sample is its own mirror image on both sides, so all four
// guards repeat it. An empty line is left alone. T is a sample, or a vector of one sample from
// each of several lines (the 2-D levels extend 8 lines at once this way).
template <class T>
inline void mirror_guards(T* x, uint32_t n) {
    const ptrdiff_t e = static_cast<ptrdiff_t>(n);
    if (n >= 3) {
        x[-2] = x[2];
        x[-1] = x[1];
        x[e] = x[e - 2];
        x[e + 1] = x[e - 3];
    } else if (n == 2) {
        x[-2] = x[0];
        x[-1] = x[1];
        x[2] = x[0];
        x[3] = x[1];
    } else if (n == 1) {
        x[-2] = x[-1] = x[1] = x[2] = x[0];
    }
}

// The same extension on an interleaved line (y[2k] low-pass k, y[2k+1] high-pass k). A lone
// low-pass value has no high-pass neighbours at all: they are taken as `zero`, which makes the
// even sample the low-pass value scaled by 1/sqrt(2), the inverse of the forward filter's gain
// on a one-sample line. y[-2] is written for completeness; no output reads it.
template <class T>
inline void mirror_guards_interleaved(T* y, uint32_t n, T zero) {
    if (n == 1) {
        y[-2] = y[2] = y[0];
        y[-1] = y[1] = zero;
        return;
    }
    mirror_guards(y, n);
}

inline void extend_forward(int16_t* line, uint32_t n) { mirror_guards(line + kGuard, n); }

// The staged line of the inverse 1-D kernels: from two values on, the guards are written one by
// one in the order y[-2] = y[2], y[-1] = y[1], y[n] = y[n-2], y[n+1] = y[n-3], each from the
// line as it stands at that moment. For two values y[2] is the guard y[n], so y[-2] takes what
// that guard held before the call (no output reads y[-2]) and y[n+1] the y[-1] just written.
inline void extend_inverse(int16_t* line, uint32_t n) {
    int16_t* y = line + kGuard;
    if (n < 2) {
        mirror_guards_interleaved(y, n, static_cast<int16_t>(0));
        return;
    }
    const ptrdiff_t e = static_cast<ptrdiff_t>(n);
    y[-2] = y[2];
    y[-1] = y[1];
    y[e] = y[e - 2];
    y[e + 1] = y[e - 3];
}

// Analysis outputs of an extended line x (samples from x[0]) from coefficient k on:
// low-pass j to dst[j * ds], high-pass j to dst[(ceil(n / 2) + j) * ds].
inline void forward_outputs(int16_t* dst, const int16_t* x, uint32_t n, size_t ds, uint32_t k) {
    const uint32_t nl = (n + 1) >> 1;
    const uint32_t nh = n >> 1;
    for (uint32_t j = k; j < nl; j++) dst[j * ds] = tap5(x + 2 * j);
    for (uint32_t j = k; j < nh; j++) dst[(nl + j) * ds] = tap3(x + 2 * j + 1);
}

// Synthesis outputs of an extended interleaved line y from pair j on: sample 2j to dst[j * p],
// sample 2j + 1 to dst[((p + 1) >> 1) + j * p].
inline void inverse_outputs(int16_t* dst, const int16_t* y, uint32_t n, uint32_t p, uint32_t j) {
    const uint32_t ne = (n + 1) >> 1;
    const uint32_t no = n >> 1;
    const size_t odd = (static_cast<size_t>(p) + 1) >> 1;
    for (uint32_t i = j; i < ne; i++) dst[i * static_cast<size_t>(p)] = tap3(y + 2 * i);
    for (uint32_t i = j; i < no; i++) dst[odd + i * static_cast<size_t>(p)] = tap5(y + 2 * i + 1);
}

// Staging of one line of n values for the inverse: the ceil(n / 2) low-pass values in[0 ..] go to
// the even positions of out, the floor(n / 2) high-pass values that follow them to the odd ones.
typedef void (*StageFn)(int16_t* out, const int16_t* in, uint32_t n);

inline void interleave_bands(int16_t* out, const int16_t* in, uint32_t n) {
    const uint32_t nl = (n + 1) >> 1;
    const uint32_t nh = n >> 1;
    for (uint32_t k = 0; k < nl; k++) out[2 * k] = in[k];
    for (uint32_t k = 0; k < nh; k++) out[2 * k + 1] = in[nl + k];
}

// One forward level: rows of the plane into the transposed scratch plane (scratch[k * height + y]
// = coefficient k of row y), then scratch rows back into the plane upright. Rows are staged in
// pairs while two remain, a last odd row alone. Only the width x height region is touched.
template <Dwt53LineFn One, Dwt53LineFn Two>
inline void forward_level(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                          uint32_t stride, int16_t* lineBuffer) {
    if (width == 0 || height == 0) return;
    const size_t st = stride;
    const size_t w = width;
    const size_t h = height;
    int16_t* a = lineBuffer + kGuard;
    int16_t* b = lineBuffer + w + 4 + kGuard;
    uint32_t y = 0;
    for (; y + 2 <= height; y += 2) {
        std::memcpy(a, plane + y * st, w * sizeof(int16_t));
        std::memcpy(b, plane + (y + 1) * st, w * sizeof(int16_t));
        Two(scratch + y, lineBuffer, width, height);
    }
    if (y < height) {
        std::memcpy(a, plane + y * st, w * sizeof(int16_t));
        One(scratch + y, lineBuffer, width, height);
    }
    b = lineBuffer + h + 4 + kGuard;
    uint32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        std::memcpy(a, scratch + x * h, h * sizeof(int16_t));
        std::memcpy(b, scratch + (x + 1) * h, h * sizeof(int16_t));
        Two(plane + x, lineBuffer, height, stride);
    }
    if (x < width) {
        std::memcpy(a, scratch + x * h, h * sizeof(int16_t));
        One(plane + x, lineBuffer, height, stride);
    }
}

// One inverse level: rows (low band values, then high band values) interleaved into the line
// buffer and synthesised into the transposed scratch plane, then scratch rows the same way back
// into the plane. With Pairs, lines go in pairs while at least one more line follows the pair,
// the rest alone; without, every line alone. The pairing changes no value.
template <Dwt53LineFn One, Dwt53LineFn Two, StageFn Stage, bool Pairs>
inline void inverse_level(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                          uint32_t stride, int16_t* lineBuffer) {
    if (width == 0 || height == 0) return;
    const size_t st = stride;
    const size_t w = width;
    const size_t h = height;
    int16_t* a = lineBuffer + kGuard;
    int16_t* b = lineBuffer + w + 4 + kGuard;
    uint32_t y = 0;
    if (Pairs) {
        for (; y + 2 < height; y += 2) {
            Stage(a, plane + y * st, width);
            Stage(b, plane + (y + 1) * st, width);
            Two(scratch + y, lineBuffer, width, 2 * height);
        }
    }
    for (; y < height; y++) {
        Stage(a, plane + y * st, width);
        One(scratch + y, lineBuffer, width, 2 * height);
    }
    b = lineBuffer + h + 4 + kGuard;
    uint32_t x = 0;
    if (Pairs) {
        for (; x + 2 < width; x += 2) {
            Stage(a, scratch + x * h, height);
            Stage(b, scratch + (x + 1) * h, height);
            Two(plane + x, lineBuffer, height, 2 * stride);
        }
    }
    for (; x < width; x++) {
        Stage(a, scratch + x * h, height);
        One(plane + x, lineBuffer, height, 2 * stride);
    }
}

}  // namespace wdn::dwt53

#endif
