// The 5/3 levels walked by rows, shared by the scalar and the vector versions: each row is
// filtered along itself into a small ring of filtered rows as soon as the vertical filter needs
// it, and the vertical filter runs across those rows as whole-row arithmetic. The values are
// those of the row pass and column pass of the whole-region levels (dwt53_line.h): the same
// 1-D filters, the same symmetric extension, the row pass's results held as 16-bit values.
//
// The region's upper rows (the low band and the horizontal detail band) stay in the plane; its
// lower rows (the vertical detail and diagonal bands) live in a store of their own, `lower` with
// row stride `lowerStride`. That is what lets both walks run in place: the forward level writes
// output row k over plane row k, which it has filtered already, and the inverse level, walking
// from the bottom up, writes rows 2j and 2j + 1 over low rows it has already filtered.
#ifndef WDN_TRANSFORM_DWT53_ROWS_H
#define WDN_TRANSFORM_DWT53_ROWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transform/dwt53_kernels.h"
#include "transform/dwt53_line.h"

namespace wdn::dwt53 {

// Row `i` (-2 .. n + 1) of a line of n rows extended as mirror_guards extends a staged line.
inline uint32_t forward_mirror(int64_t i, uint32_t n) {
    const int64_t e = n;
    if (n >= 3) return static_cast<uint32_t>(i < 0 ? -i : (i >= e ? 2 * (e - 1) - i : i));
    if (n == 2) return static_cast<uint32_t>(i & 1);
    return 0;
}

// Value `i` (-1 .. n + 1) of an interleaved line of n >= 2 values extended as extend_inverse
// does: y[-1] = y[1], y[n] = y[n - 2], y[n + 1] = y[n - 3] (which, for n = 2, is y[-1]).
inline uint32_t inverse_mirror(int64_t i, uint32_t n) {
    const int64_t e = n;
    if (i >= e) i = 2 * (e - 1) - i;
    return static_cast<uint32_t>(i < 0 ? -i : i);
}

// Rows of the forward ring (row r of the pass in slot r % 8): the vertical filters read five
// consecutive rows.
constexpr uint32_t kForwardRingRows = 8;
// Rows of the inverse ring: four synthesised low rows, then four synthesised high rows.
constexpr uint32_t kInverseRingRows = 8;

// The row filters: `line` is a staging line of at least width + 8 values; `out` gets the row's
// width results, contiguous.
// Forward: the row's low-pass coefficients, then its high-pass ones (as a scratch row holds them).
typedef void (*RowAnalysisFn)(int16_t* out, const int16_t* row, uint32_t width, int16_t* line);
// Inverse: the row's samples in order, from its ceil(width / 2) low-pass values at low[0 ..] and
// its floor(width / 2) high-pass values after them.
typedef void (*RowSynthesisFn)(int16_t* out, const int16_t* row, uint32_t width, int16_t* line);
// The vertical filters over width columns: out[x] = tap5 of f1, n1, c, n2, f2 at x (centre c),
// or tap3 of l, c, r.
typedef void (*Vertical5Fn)(int16_t* out, const int16_t* f1, const int16_t* n1, const int16_t* c,
                            const int16_t* n2, const int16_t* f2, uint32_t width);
typedef void (*Vertical3Fn)(int16_t* out, const int16_t* l, const int16_t* c, const int16_t* r, uint32_t width);

// Output steps [firstStep, endStep) of a forward level (step k writes low row k to the plane and,
// when there is one, high row k to `lower`). A walk starting past step 0 continues the one that
// ended there: the ring still holds the rows it filtered.
template <RowAnalysisFn Row, Vertical5Fn V5, Vertical3Fn V3>
inline void forward_rows(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t height, uint32_t width,
                         uint32_t stride, int16_t* ring, int16_t* line, uint32_t firstStep, uint32_t endStep) {
    if (width == 0 || height == 0) return;
    const uint32_t n = height, nl = (n + 1) >> 1, nh = n >> 1;
    const uint32_t end = endStep < nl ? endStep : nl;
    const size_t w = width;
    const auto slot = [&](int64_t i) -> const int16_t* {
        return ring + static_cast<size_t>(forward_mirror(i, n) % kForwardRingRows) * w;
    };
    // Rows 0 .. min(2 k, n - 1) were filtered by the steps before k.
    uint32_t next = 0;
    if (firstStep > 0) next = (2 * firstStep < n - 1 ? 2 * firstStep : n - 1) + 1;
    for (uint32_t k = firstStep; k < end; k++) {
        const uint32_t need = 2 * k + 2 < n - 1 ? 2 * k + 2 : n - 1;
        for (; next <= need; next++)
            Row(ring + static_cast<size_t>(next % kForwardRingRows) * w, plane + static_cast<size_t>(next) * stride,
                width, line);
        const int64_t c = 2 * static_cast<int64_t>(k);
        V5(plane + static_cast<size_t>(k) * stride, slot(c - 2), slot(c - 1), slot(c), slot(c + 1), slot(c + 2), width);
        if (k < nh) V3(lower + static_cast<size_t>(k) * lowerStride, slot(c), slot(c + 1), slot(c + 2), width);
    }
}

// A whole inverse level from the bottom up: step j writes rows 2j and 2j + 1 of the plane from
// low rows j, j + 1 (plane) and high rows j - 1 .. j + 1 (`lower`). `zero` is a row of width
// zeros, the missing high-pass neighbours of a one-row level.
template <RowSynthesisFn Row, Vertical5Fn V5, Vertical3Fn V3>
inline void inverse_rows(int16_t* plane, const int16_t* lower, uint32_t lowerStride, uint32_t height, uint32_t width,
                         uint32_t stride, int16_t* ring, int16_t* line, const int16_t* zero) {
    if (width == 0 || height == 0) return;
    const uint32_t n = height, nl = (n + 1) >> 1, nh = n >> 1;
    const size_t w = width;
    int16_t* low_ring = ring;
    int16_t* high_ring = ring + 4 * w;
    // The synthesised row of interleaved value i: low row i / 2 for even i, high row (i - 1) / 2
    // for odd i, after the extension.
    const auto value_row = [&](int64_t i) -> const int16_t* {
        if (n == 1) return i == 0 ? low_ring : zero;
        const uint32_t m = inverse_mirror(i, n);
        return (m & 1) ? high_ring + static_cast<size_t>(((m - 1) >> 1) & 3) * w
                       : low_ring + static_cast<size_t>((m >> 1) & 3) * w;
    };
    // Rows from next_low (next_high) up are synthesised.
    uint32_t next_low = nl, next_high = nh;
    for (uint32_t j = nl; j-- > 0;) {
        for (; next_low > j; next_low--)
            Row(low_ring + static_cast<size_t>((next_low - 1) & 3) * w, plane + static_cast<size_t>(next_low - 1) * stride,
                width, line);
        const uint32_t high_first = j > 0 ? j - 1 : 0;
        for (; next_high > high_first; next_high--)
            Row(high_ring + static_cast<size_t>((next_high - 1) & 3) * w,
                lower + static_cast<size_t>(next_high - 1) * lowerStride, width, line);
        const int64_t e = 2 * static_cast<int64_t>(j);
        const int16_t* hl = value_row(e - 1);
        const int16_t* lc = value_row(e);
        const int16_t* hc = value_row(e + 1);
        if (2 * j + 1 < n)
            V5(plane + static_cast<size_t>(2 * j + 1) * stride, hl, lc, hc, value_row(e + 2), value_row(e + 3), width);
        V3(plane + static_cast<size_t>(2 * j) * stride, hl, lc, hc, width);
    }
}

// The scalar row and vertical filters, per value.
inline void analyse_row_c(int16_t* out, const int16_t* row, uint32_t width, int16_t* line) {
    std::memcpy(line + kGuard, row, static_cast<size_t>(width) * sizeof(int16_t));
    extend_forward(line, width);
    forward_outputs(out, line + kGuard, width, 1, 0);
}

inline void synthesise_row_c(int16_t* out, const int16_t* row, uint32_t width, int16_t* line) {
    interleave_bands(line + kGuard, row, width);
    extend_inverse(line, width);
    inverse_outputs(out, line + kGuard, width, 2, 0);
}

inline void vertical5_c(int16_t* out, const int16_t* f1, const int16_t* n1, const int16_t* c, const int16_t* n2,
                        const int16_t* f2, uint32_t width) {
    for (uint32_t x = 0; x < width; x++) {
        const int16_t v[5] = {f1[x], n1[x], c[x], n2[x], f2[x]};
        out[x] = tap5(v + 2);
    }
}

inline void vertical3_c(int16_t* out, const int16_t* l, const int16_t* c, const int16_t* r, uint32_t width) {
    for (uint32_t x = 0; x < width; x++) {
        const int16_t v[3] = {l[x], c[x], r[x]};
        out[x] = tap3(v + 1);
    }
}

}  // namespace wdn::dwt53

#endif
