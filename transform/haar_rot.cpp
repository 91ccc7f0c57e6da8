// Rotated Haar transform: the scalar references of the row kernels, the int16 inverse row kernel
// (plain code, 32-bit butterflies), and the 2-D forward and inverse, which call the row kernels
// through the family table.
#include <cstring>

#include "transform/haar_rot_kernels.h"
#include "transform/haar_rot_rows.h"
#include "wdn.h"

namespace haar_rot = wdn::haar_rot;

using haar_rot::scale;

extern "C" void dwt_haar_uint8_randomwrite_c(int16_t* dst, const uint8_t* row, uint32_t n, uint32_t stride) {
    haar_rot::fwd_u8_from(dst, row, n, stride, 0);
}

extern "C" void dwt_haar_uint8_randomwrite_4lines_c(int16_t* dst, const uint8_t* rows, uint32_t n,
                                                    uint32_t stride) {
    for (uint32_t j = 0; j < 4; j++) haar_rot::fwd_u8_from(dst + j, rows + static_cast<size_t>(j) * n, n, stride, 0);
}

extern "C" void dwt_haar_int16_seqwrite_c(int16_t* dst, const int16_t* row, uint32_t n, uint32_t /*unused*/) {
    haar_rot::fwd_s16_from(dst, row, n, 0);
}

extern "C" void wavelet_transform_inverse_1d_int16_haar_4lines_c(int16_t* dst, const int16_t* rows, uint32_t n,
                                                                 uint32_t stride) {
    for (uint32_t j = 0; j < 4; j++) haar_rot::inv_s16_from(dst + j, rows + static_cast<size_t>(j) * n, n, stride, 0);
}

extern "C" void wavelet_transform_inverse_1d_uint8_haar_c(uint8_t* dst, const int16_t* row, uint32_t n) {
    haar_rot::inv_u8_from(dst, row, n, 0);
}

// Plain code on every target: sums in 32 bits, the low 16 bits of each result stored.
extern "C" void wavelet_transform_inverse_1d_int16_haar(int16_t* dst, const int16_t* row, uint32_t n,
                                                        uint32_t stride) {
    const uint32_t pairs = n / 2;
    const size_t odd = haar_rot::odd_offset(stride);
    for (uint32_t k = 0; k < pairs; k++) {
        const int32_t l = row[2 * k], h = row[2 * k + 1];
        dst[static_cast<size_t>(k) * stride] = static_cast<int16_t>(scale(l + h));
        dst[odd + static_cast<size_t>(k) * stride] = static_cast<int16_t>(scale(l - h));
    }
    if (n & 1u) dst[static_cast<size_t>(pairs) * stride] = static_cast<int16_t>(scale(2 * row[n - 1]));
}

#if !defined(WDN_HAVE_NEON)
// Without the vector kernels the exported names are the references.
extern "C" void dwt_haar_uint8_randomwrite(int16_t* dst, const uint8_t* row, uint32_t n, uint32_t stride) {
    dwt_haar_uint8_randomwrite_c(dst, row, n, stride);
}
extern "C" void dwt_haar_uint8_randomwrite_4lines(int16_t* dst, const uint8_t* rows, uint32_t n, uint32_t stride) {
    dwt_haar_uint8_randomwrite_4lines_c(dst, rows, n, stride);
}
extern "C" void dwt_haar_int16_seqwrite(int16_t* dst, const int16_t* row, uint32_t n, uint32_t unused) {
    dwt_haar_int16_seqwrite_c(dst, row, n, unused);
}
extern "C" void wavelet_transform_inverse_1d_int16_haar_4lines(int16_t* dst, const int16_t* rows, uint32_t n,
                                                               uint32_t stride) {
    wavelet_transform_inverse_1d_int16_haar_4lines_c(dst, rows, n, stride);
}
extern "C" void wavelet_transform_inverse_1d_uint8_haar(uint8_t* dst, const int16_t* row, uint32_t n) {
    wavelet_transform_inverse_1d_uint8_haar_c(dst, row, n);
}
#endif

// Forward: source row r becomes column r of the plane (horizontal pass), then every plane row is
// split into its vertical lows and highs in place through the scratch row.
extern "C" void dwt_haar_rot(const uint8_t* src, int16_t* dst, uint32_t w, uint32_t h, int16_t* scratch) {
    const HaarRotKernels* dsp = haar_rot_kernels();
    uint32_t r = 0;
    for (; r + 4 <= h; r += 4) dsp->fwd_u8_4lines(dst + r, src + static_cast<size_t>(r) * w, w, h);
    for (; r < h; r++) dsp->fwd_u8(dst + r, src + static_cast<size_t>(r) * w, w, h);
    for (uint32_t i = 0; i < w; i++) {
        int16_t* row = dst + static_cast<size_t>(i) * h;
        std::memcpy(scratch, row, static_cast<size_t>(h) * sizeof(int16_t));
        dsp->fwd_s16(row, scratch, h, 1);
    }
}

namespace {

// A plane row (ceil(h/2) lows, then the highs) as the interleaved L, H, L, H, ... input of an
// inverse row kernel.
void interleave_row(int16_t* t, const int16_t* row, uint32_t h) {
    const uint32_t lows = h - h / 2;
    for (uint32_t k = 0; k < h / 2; k++) {
        t[2 * k] = row[k];
        t[2 * k + 1] = row[lows + k];
    }
    if (h & 1u) t[h - 1] = row[lows - 1];
}

// Inverts plane rows first .. first + half - 1 vertically into out (stride w): four rows per
// kernel call while at least four more rows follow the group, the rest one at a time.
void invert_rows(const HaarRotKernels* dsp, int16_t* out, const int16_t* plane, uint32_t first, uint32_t half,
                 uint32_t w, uint32_t h, int16_t* t) {
    uint32_t i = 0;
    for (; i + 4 < half; i += 4) {
        for (uint32_t j = 0; j < 4; j++)
            interleave_row(t + static_cast<size_t>(j) * h, plane + static_cast<size_t>(first + i + j) * h, h);
        dsp->inv_s16_4lines(out + i, t, h, w);
    }
    for (; i < half; i++) {
        interleave_row(t, plane + static_cast<size_t>(first + i) * h, h);
        dsp->inv_s16(out + i, t, h, w);
    }
}

}  // namespace

// Inverse. The output buffer holds int16 values until the last phase, so it must be 2-byte
// aligned. An odd w has no layout that fits w * h bytes of int16 staging; it is left alone: nothing
// is read or written.
extern "C" void wavelet_transform_inverse_2d_rot_haar(uint8_t* out, int16_t* plane, uint32_t w, uint32_t h,
                                                      int16_t* scratch) {
    if (w & 1u) return;
    const HaarRotKernels* dsp = haar_rot_kernels();
    const uint32_t half = w / 2;
    int16_t* low = reinterpret_cast<int16_t*>(out);
    // The low columns, reconstructed vertically, land in out; the high columns in the first half
    // of the plane, whose rows the first call has already consumed.
    invert_rows(dsp, low, plane, 0, half, w, h, scratch);
    invert_rows(dsp, plane, plane, half, half, w, h, scratch);
    // Row r's bytes end where row r + 1's int16 values begin, so each row is read before any
    // byte lands on it.
    for (uint32_t r = 0; r < h; r++) {
        const int16_t* lo = low + static_cast<size_t>(r) * half;
        const int16_t* hi = plane + static_cast<size_t>(r) * half;
        for (uint32_t k = 0; k < half; k++) {
            scratch[2 * k] = lo[k];
            scratch[2 * k + 1] = hi[k];
        }
        dsp->inv_u8(out + static_cast<size_t>(r) * w, scratch, w);
    }
}
