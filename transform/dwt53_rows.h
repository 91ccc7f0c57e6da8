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

// Where the walks keep their state in a work area of DWT53_ROWS_WORK_VALUES(width) values: the
// ring's rows, then a row of zeros (inverse) and the staging line, then one flag per ring row.
inline int16_t* work_line(int16_t* work, uint32_t width) { return work + static_cast<size_t>(9) * width; }
inline int16_t* work_zero(int16_t* work, uint32_t width) { return work + static_cast<size_t>(8) * width; }
inline int16_t* work_flags(int16_t* work, uint32_t width) { return work + static_cast<size_t>(10) * width + 8; }

// The row filters: `line` is a staging line of at least width + 8 values; `out` gets the row's
// width results, contiguous. A row filter returns true when its results may go through the
// vertical filters in 16-bit arithmetic (dwt53_tile_neon.h); a scalar one always returns false.
// Forward: the row's low-pass coefficients, then its high-pass ones (as a scratch row holds them).
typedef bool (*RowAnalysisFn)(int16_t* out, const int16_t* row, uint32_t width, int16_t* line);
// Inverse: the row's samples in order, from its ceil(width / 2) low-pass values at row[0 ..] and
// its floor(width / 2) high-pass values after them.
typedef bool (*RowSynthesisFn)(int16_t* out, const int16_t* row, uint32_t width, int16_t* line);
// One step of the vertical filters over width columns of five consecutive rows r[0 .. 4]:
// out5[x] = tap5 centred on r[2] and out3[x] = tap3 centred on r[3] (forward: the low and the
// high row of a step) or on r[1] (inverse: the odd and the even sample row). A null output is not
// computed. narrow: every value of the five rows allows the 16-bit filters.
typedef void (*VerticalFn)(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width, bool narrow);

// Output steps [firstStep, endStep) of a forward level (step k writes low row k to the plane and,
// when there is one, high row k to `lower`). A walk starting past step 0 continues the one that
// ended there: the ring still holds the rows it filtered, and `flags` their row filters' results.
template <RowAnalysisFn Row, VerticalFn V>
inline void forward_rows(int16_t* plane, int16_t* lower, uint32_t lowerStride, uint32_t height, uint32_t width,
                         uint32_t stride, int16_t* ring, int16_t* line, int16_t* flags, uint32_t firstStep,
                         uint32_t endStep) {
    if (width == 0 || height == 0) return;
    const uint32_t n = height, nl = (n + 1) >> 1, nh = n >> 1;
    const uint32_t end = endStep < nl ? endStep : nl;
    const size_t w = width;
    // Rows 0 .. min(2 k, n - 1) were filtered by the steps before k.
    uint32_t next = 0;
    if (firstStep > 0) next = (2 * firstStep < n - 1 ? 2 * firstStep : n - 1) + 1;
    for (uint32_t k = firstStep; k < end; k++) {
        const uint32_t need = 2 * k + 2 < n - 1 ? 2 * k + 2 : n - 1;
        for (; next <= need; next++) {
            const uint32_t slot = next % kForwardRingRows;
            flags[slot] = Row(ring + slot * w, plane + static_cast<size_t>(next) * stride, width, line);
        }
        const int64_t c = 2 * static_cast<int64_t>(k);
        const int16_t* r[5];
        bool narrow = true;
        for (int d = 0; d < 5; d++) {
            const uint32_t slot = forward_mirror(c - 2 + d, n) % kForwardRingRows;
            r[d] = ring + slot * w;
            narrow = narrow && flags[slot] != 0;
        }
        V(plane + static_cast<size_t>(k) * stride, k < nh ? lower + static_cast<size_t>(k) * lowerStride : nullptr, r,
          width, narrow);
    }
}

// Steps [firstStep, endStep) of an inverse level, from the bottom up: step j writes rows 2j and
// 2j + 1 of the plane from low rows j, j + 1 (plane) and high rows j - 1 .. j + 1 (`lower`).
// A walk that ends before the last step continues the one that started where it ends: the ring
// still holds the rows it synthesised, and `flags` their row filters' results. `zero` is a row of
// width zeros, the missing high-pass neighbours of a one-row level.
template <RowSynthesisFn Row, VerticalFn V>
inline void inverse_rows(int16_t* plane, const int16_t* lower, uint32_t lowerStride, uint32_t height, uint32_t width,
                         uint32_t stride, int16_t* ring, int16_t* line, const int16_t* zero, int16_t* flags,
                         uint32_t firstStep, uint32_t endStep) {
    if (width == 0 || height == 0) return;
    const uint32_t n = height, nl = (n + 1) >> 1, nh = n >> 1;
    const size_t w = width;
    // Slots 0 .. 3: synthesised low rows (row i in slot i % 4); 4 .. 7: high rows.
    // The slot of interleaved value i: low row i / 2 for even i, high row (i - 1) / 2 for odd i,
    // after the extension; -1 for the zero row of a one-row level.
    const auto value_slot = [&](int64_t i) -> int {
        if (n == 1) return i == 0 ? 0 : -1;
        const uint32_t m = inverse_mirror(i, n);
        return (m & 1) ? 4 + static_cast<int>(((m - 1) >> 1) & 3) : static_cast<int>((m >> 1) & 3);
    };
    // Rows from next_low (next_high) up are synthesised: none before the last step, low rows
    // from step e and high rows from e - 1 after the steps from e on.
    uint32_t end = nl, next_low = nl, next_high = nh;
    if (endStep < nl) {
        if (endStep == 0) return;
        end = endStep;
        next_low = endStep;
        next_high = endStep - 1 < nh ? endStep - 1 : nh;
    }
    for (uint32_t j = end; j-- > firstStep;) {
        for (; next_low > j; next_low--) {
            const uint32_t slot = (next_low - 1) & 3;
            flags[slot] = Row(ring + slot * w, plane + static_cast<size_t>(next_low - 1) * stride, width, line);
        }
        const uint32_t high_first = j > 0 ? j - 1 : 0;
        for (; next_high > high_first; next_high--) {
            const uint32_t slot = 4 + ((next_high - 1) & 3);
            flags[slot] = Row(ring + slot * w, lower + static_cast<size_t>(next_high - 1) * lowerStride, width, line);
        }
        const int64_t e = 2 * static_cast<int64_t>(j);
        const int16_t* r[5];
        bool narrow = n > 1;
        for (int d = 0; d < 5; d++) {
            const int slot = value_slot(e - 1 + d);
            r[d] = slot < 0 ? zero : ring + static_cast<size_t>(slot) * w;
            narrow = narrow && slot >= 0 && flags[slot] != 0;
        }
        // Rows 2j + 1 (when there is one) and 2j.
        V(2 * j + 1 < n ? plane + static_cast<size_t>(2 * j + 1) * stride : nullptr,
          plane + static_cast<size_t>(2 * j) * stride, r, width, narrow);
    }
}

// The row filters' per-value outputs read straight from a row, with the extension taken as row
// indices (no staged line): forward coefficients k on of each band of a row of n >= 3 samples,
// inverse samples 2j on of a row of n >= 2 values (low band row[0 ..], high band after it).
inline void forward_outputs_in_row(int16_t* out, const int16_t* row, uint32_t n, uint32_t k) {
    const uint32_t nl = (n + 1) >> 1, nh = n >> 1;
    const auto at = [&](int64_t i) { return row[forward_mirror(i, n)]; };
    for (uint32_t j = k; j < nl; j++) {
        const int64_t c = 2 * static_cast<int64_t>(j);
        const int16_t v[5] = {at(c - 2), at(c - 1), at(c), at(c + 1), at(c + 2)};
        out[j] = tap5(v + 2);
    }
    for (uint32_t j = k; j < nh; j++) {
        const int64_t c = 2 * static_cast<int64_t>(j) + 1;
        const int16_t v[3] = {at(c - 1), at(c), at(c + 1)};
        out[nl + j] = tap3(v + 1);
    }
}

inline void inverse_outputs_in_row(int16_t* out, const int16_t* row, uint32_t n, uint32_t j0) {
    const uint32_t nl = (n + 1) >> 1, nh = n >> 1;
    const auto at = [&](int64_t i) {
        const uint32_t m = inverse_mirror(i, n);
        return (m & 1) ? row[nl + ((m - 1) >> 1)] : row[m >> 1];
    };
    for (uint32_t j = j0; j < nl; j++) {
        const int64_t c = 2 * static_cast<int64_t>(j);
        const int16_t v[3] = {at(c - 1), at(c), at(c + 1)};
        out[2 * j] = tap3(v + 1);
    }
    for (uint32_t j = j0; j < nh; j++) {
        const int64_t c = 2 * static_cast<int64_t>(j) + 1;
        const int16_t v[5] = {at(c - 2), at(c - 1), at(c), at(c + 1), at(c + 2)};
        out[2 * j + 1] = tap5(v + 2);
    }
}

// The scalar row and vertical filters, per value.
inline bool analyse_row_c(int16_t* out, const int16_t* row, uint32_t width, int16_t* line) {
    std::memcpy(line + kGuard, row, static_cast<size_t>(width) * sizeof(int16_t));
    extend_forward(line, width);
    forward_outputs(out, line + kGuard, width, 1, 0);
    return false;
}

inline bool synthesise_row_c(int16_t* out, const int16_t* row, uint32_t width, int16_t* line) {
    interleave_bands(line + kGuard, row, width);
    extend_inverse(line, width);
    inverse_outputs(out, line + kGuard, width, 2, 0);
    return false;
}

// tap5 centred on r[2] into out5, tap3 centred on r[Centre3] into out3.
template <int Centre3>
inline void vertical_c(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width, bool) {
    for (uint32_t x = 0; x < width; x++) {
        const int16_t v[5] = {r[0][x], r[1][x], r[2][x], r[3][x], r[4][x]};
        if (out5) out5[x] = tap5(v + 2);
        if (out3) out3[x] = tap3(v + Centre3);
    }
}

inline void vertical_forward_c(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width, bool narrow) {
    vertical_c<3>(out5, out3, r, width, narrow);
}

inline void vertical_inverse_c(int16_t* out5, int16_t* out3, const int16_t* const r[5], uint32_t width, bool narrow) {
    vertical_c<1>(out5, out3, r, width, narrow);
}

}  // namespace wdn::dwt53

#endif
