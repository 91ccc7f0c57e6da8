// Every vector kernel against its scalar reference at fuzzer-chosen sizes and values: both run on
// the same input copies, their outputs (and any line or plane they rewrite) must agree value for
// value, and neither may write outside its region (canaries) or read outside its input (ASan).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "denoise/denoise_kernels.h"
#include "manager/chroma_kernels.h"
#include "tests/fuzz/fuzz_support.h"
#include "transform/dwt53_kernels.h"
#include "transform/haar_kernels.h"
#include "transform/haar_rot_kernels.h"

namespace {

using wdn_test::finding;

// The kernel's size arguments, for the finding's message.
char context[128];
using wdn_test::Guarded;

// Values for an input: bytes from the fuzzer, with a mode that favours the extremes.
std::vector<int16_t> values16(FuzzedDataProvider& in, size_t n) {
    // Modes 0 and 3 leave each value as drawn, mode 1 turns it into an extreme, and mode 2 keeps
    // it small.
    const int mode = in.ConsumeIntegralInRange<int>(0, 3);
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++) {
        // Once fewer than two bytes are left, the value comes from the index, cut to 16 bits: i =
        // 5 gives 39595, which wraps to -25941. A provider that has run dry returns the lowest
        // value of the type, so without this the rest of a large plane would be one constant.
        int16_t x = in.remaining_bytes() >= 2 ? in.ConsumeIntegral<int16_t>() : static_cast<int16_t>(i * 7919);
        // The lowest bit picks the extreme. The multiplier above is odd, so values made from the
        // index alternate between the two ends.
        if (mode == 1) x = (x & 1) ? 32767 : -32768;
        // The remainder keeps the sign, so values lie in -599..599: -25941 becomes -141.
        if (mode == 2) x = static_cast<int16_t>(x % 600);
        v[i] = x;
    }
    return v;
}

// The 8-bit counterpart of values16, with the same two devices: values made from the index when
// the bytes run out (i = 9 gives 279, cut to 23), and a mode that leaves only 0 and 255.
std::vector<uint8_t> values8(FuzzedDataProvider& in, size_t n) {
    const bool extremes = in.ConsumeBool();
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        uint8_t x = in.remaining_bytes() ? in.ConsumeIntegral<uint8_t>() : static_cast<uint8_t>(i * 31);
        v[i] = extremes ? ((x & 1) ? 255 : 0) : x;
    }
    return v;
}

// Ends the run at the first disagreement, since finding() does not return. The contents are
// compared before the canaries, so a mismatch is reported ahead of a stray write. Both buffers
// must hold the same count and must have been built with the canary passed here. Places that
// neither kernel writes still hold equal values and so agree.
template <typename T>
void compare(const char* kernel, const char* what, Guarded<T>& ref, Guarded<T>& vec, T canary, size_t width) {
    // The index is flat and width only turns it into a place for the message: index 37 with width
    // 10 is row 3, column 7. A width of 0 counts as 1, because some callers pass sizes that can be
    // 0.
    const long at = wdn_test::first_difference(ref.data(), vec.data(), ref.n);
    char message[256];
    if (at >= 0) {
        std::snprintf(message, sizeof message, "%s (%s): %s differs at row %ld column %ld (reference %d, vector %d)",
                      kernel, context, what, at / static_cast<long>(width ? width : 1), at % static_cast<long>(width ? width : 1),
                      static_cast<int>(ref.data()[at]), static_cast<int>(vec.data()[at]));
        finding(message);
    }
    // The reference is held to its bounds as well as the vector kernel.
    if (!ref.pads_intact(canary) || !vec.pads_intact(canary)) {
        std::snprintf(message, sizeof message, "%s (%s): write outside %s", kernel, context, what);
        finding(message);
    }
}

// For data that a kernel rewrites: each side gets a copy of its own, so the second run starts from
// the same values as the first and not from its output.
template <typename T>
Guarded<T> guarded_copy(const std::vector<T>& v, T canary) {
    Guarded<T> g(v.size(), canary);
    std::copy(v.begin(), v.end(), g.data());
    return g;
}

void haar_forward(FuzzedDataProvider& in) {
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(1, 300), h = in.ConsumeIntegralInRange<uint32_t>(1, 40);
    std::snprintf(context, sizeof context, "width %u height %u", w, h);
    // Both kernels only read the source, so they share it. It is exactly width x height bytes with
    // no padding, which puts a read past its end outside the allocation.
    const std::vector<uint8_t> src = values8(in, size_t(w) * h);
    Guarded<int16_t> ref(src.size(), 0x1111), vec(src.size(), 0x1111);
    haar_kernels_c()->dwt_haar2d(src.data(), ref.data(), w, h);
    haar_kernels_neon()->dwt_haar2d(src.data(), vec.data(), w, h);
    // The canary needs its exact type here: T is deduced from it as well as from the buffers, and
    // a plain int would conflict with them.
    compare("dwt_haar2d", "coefficients", ref, vec, int16_t{0x1111}, w);
}

void haar_inverse(FuzzedDataProvider& in) {
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(1, 300), rows = in.ConsumeIntegralInRange<uint32_t>(1, 40);
    const uint32_t lower = in.ConsumeIntegralInRange<uint32_t>(0, 40);
    std::snprintf(context, sizeof context, "width %u rows %u lowerOffset %u", w, rows, lower);
    // The input must reach the end of whichever half lies further down. With 5 rows the upper half
    // takes 3; a lower offset of 10 puts the other 2 in rows 10 and 11, so 12 rows are made, while
    // an offset of 1 needs only the 3. A single row has no lower half, so the offset then adds
    // nothing and a read there leaves the input.
    const size_t upper = (rows + 1) >> 1, lowerEnd = rows >> 1 ? lower + (rows >> 1) : 0;
    const std::vector<int16_t> coef = values16(in, (upper > lowerEnd ? upper : lowerEnd) * w);
    Guarded<uint8_t> ref(size_t(rows) * w, 0x99), vec(size_t(rows) * w, 0x99);
    haar_kernels_c()->idwt_haar2d(coef.data(), ref.data(), w, rows, lower);
    haar_kernels_neon()->idwt_haar2d(coef.data(), vec.data(), w, rows, lower);
    compare("idwt_haar2d", "image", ref, vec, uint8_t{0x99}, w);
}

// One whole 2-D level: which 0 is the forward form, 1 the inverse that takes two lines at a time,
// 2 the plain inverse.
void dwt53_level(FuzzedDataProvider& in, int which) {
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(1, 200), h = in.ConsumeIntegralInRange<uint32_t>(1, 60);
    const uint32_t stride = w + in.ConsumeIntegralInRange<uint32_t>(0, 5);
    std::snprintf(context, sizeof context, "width %u height %u stride %u", w, h, stride);
    const std::vector<int16_t> plane = values16(in, size_t(stride) * h);
    // Room for two lines of the longer side, each with 4 values to spare: 200 x 60 gives 2 x 204 =
    // 408.
    const size_t lineValues = 2 * (size_t(w > h ? w : h) + 4);
    // Each side has its own scratch and line buffers, so neither can pick up what the other left.
    // Their contents are not compared; only the plane is the result.
    std::vector<int16_t> scratchR(size_t(w) * h), scratchV(size_t(w) * h), lineR(lineValues), lineV(lineValues);
    // The copies span the full stride, so the columns between width and stride are compared too,
    // and a kernel that alone changes one of them is caught.
    Guarded<int16_t> ref = guarded_copy(plane, int16_t{0x2222}), vec = guarded_copy(plane, int16_t{0x2222});
    const Dwt53Kernels* c = dwt53_kernels_c();
    const Dwt53Kernels* v = dwt53_kernels_neon();
    const Dwt53LevelFn fc = which == 0 ? c->forward_2d : which == 1 ? c->inverse_2d_2lines : c->inverse_2d;
    const Dwt53LevelFn fv = which == 0 ? v->forward_2d : which == 1 ? v->inverse_2d_2lines : v->inverse_2d;
    fc(scratchR.data(), ref.data(), h, w, stride, lineR.data());
    // These kernels take height before width, the other way round from the Haar ones. Both are
    // plain 32-bit integers, so the compiler would not notice a swap.
    fv(scratchV.data(), vec.data(), h, w, stride, lineV.data());
    compare(which == 0 ? "dwt_53tab" : which == 1 ? "wavelet_transform_inverse_2d_2lines" : "wavelet_transform_inverse_2d",
            "plane", ref, vec, int16_t{0x2222}, stride);
}

// The levels walked by rows (which 0: forward, 1: inverse), in bands of a fuzzer-chosen number
// of steps, the lower rows in a store of their own; the work areas are exactly as large as the
// kernels ask, so that ASan sees any access past them.
void dwt53_rows(FuzzedDataProvider& in, int which) {
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(1, 200), h = in.ConsumeIntegralInRange<uint32_t>(1, 60);
    const uint32_t stride = w + in.ConsumeIntegralInRange<uint32_t>(0, 5);
    const uint32_t lowerStride = w + in.ConsumeIntegralInRange<uint32_t>(0, 3);
    const uint32_t band = in.ConsumeIntegralInRange<uint32_t>(1, 16);
    std::snprintf(context, sizeof context, "width %u height %u stride %u lower stride %u band %u", w, h, stride,
                  lowerStride, band);
    // An odd height has one more step than it has lower rows: height 5 makes 3 steps and 2 lower
    // rows. Height 1 leaves the lower store empty.
    const uint32_t steps = (h + 1) >> 1;
    const std::vector<int16_t> plane = values16(in, size_t(stride) * h);
    const std::vector<int16_t> lower = values16(in, size_t(lowerStride) * (h >> 1));
    Guarded<int16_t> ref = guarded_copy(plane, int16_t{0x2222}), vec = guarded_copy(plane, int16_t{0x2222});
    Guarded<int16_t> lowerR = guarded_copy(lower, int16_t{0x3333}), lowerV = guarded_copy(lower, int16_t{0x3333});
    // One work area per side serves all the bands of a run, so what a band leaves there is still
    // in place when the next one starts. A fresh area for each band would change what is being
    // tested.
    std::vector<int16_t> workR(DWT53_ROWS_WORK_VALUES(w)), workV(DWT53_ROWS_WORK_VALUES(w));
    const Dwt53Kernels* c = dwt53_kernels_c();
    const Dwt53Kernels* v = dwt53_kernels_neon();
    if (which == 0) {
        // Forward bands go from the first step up. The end of the last band is not cut to the
        // number of steps: 30 steps in bands of 16 are asked for as 0 to 16 and then 16 to 32, so
        // the kernels have to stop at the height themselves.
        for (uint32_t s0 = 0; s0 < steps; s0 += band) {
            c->forward_rows(ref.data(), lowerR.data(), lowerStride, h, w, stride, workR.data(), s0, s0 + band);
            v->forward_rows(vec.data(), lowerV.data(), lowerStride, h, w, stride, workV.data(), s0, s0 + band);
        }
    } else {
        // Inverse bands go from the last step down, and here it is the start that is cut, at 0: 30
        // steps in bands of 16 run as 14 to 30 and then 0 to 14. The short band is therefore the
        // one at the top of the plane.
        for (uint32_t e = steps; e > 0;) {
            const uint32_t first = e > band ? e - band : 0;
            c->inverse_rows(ref.data(), lowerR.data(), lowerStride, h, w, stride, workR.data(), first, e);
            v->inverse_rows(vec.data(), lowerV.data(), lowerStride, h, w, stride, workV.data(), first, e);
            e = first;
        }
    }
    const char* name = which == 0 ? "dwt53_forward_rows" : "dwt53_inverse_rows";
    compare(name, "plane", ref, vec, int16_t{0x2222}, stride);
    // The lower rows are a second output of the forward walk, so a match in the plane alone would
    // not be enough.
    compare(name, "lower store", lowerR, lowerV, int16_t{0x3333}, lowerStride);
}

// One or two lines through the 1-D kernels. The drawn stride is adjusted before use: for two
// inverse lines it becomes an even number from 4 to 12 (1 becomes 4, 3 becomes 6, 9 becomes 12),
// and in the other cases it is only raised to 2 where the outputs would collide.
void dwt53_line(FuzzedDataProvider& in, int which) {
    // The cases are 0 forward, 1 forward with two lines, 2 inverse, 3 inverse with two lines, so
    // the low bit tells one line from two.
    const bool inverse = which >= 2, two = which & 1;
    const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(1, 300);
    // Two lines write to dst and dst + 1: a forward stride, or half an inverse pair stride (which
    // must be even), of at least 2 keeps their outputs apart, as in the 2-D levels.
    uint32_t stride = in.ConsumeIntegralInRange<uint32_t>(1, 9);
    // One inverse line with a pair stride of 1 puts its odd samples on its even ones.
    if (two) stride = inverse ? 2 * (stride < 2 ? 2 : (stride + 1) / 2 + 1) : (stride < 2 ? 2 : stride);
    else if (inverse && stride < 2) stride = 2;
    const size_t lines = two ? 2 : 1;
    std::snprintf(context, sizeof context, "length %u stride %u", n, stride);
    // Each line has 4 values beyond its length. The kernels may rewrite this input, so it is
    // copied for each side and compared at the end.
    std::vector<int16_t> line = values16(in, lines * (n + 4));
    // Covers every step of the stride plus the one place by which a second line is shifted: length
    // 300 with stride 12 gives 3614 values. Places between the samples keep the canary value on
    // both sides, so a stray write between them by one kernel shows as a difference.
    const size_t span = size_t(n) * stride + stride + 2;
    Guarded<int16_t> lineR = guarded_copy(line, int16_t{0x3333}), lineV = guarded_copy(line, int16_t{0x3333});
    Guarded<int16_t> ref(span, 0x4444), vec(span, 0x4444);
    const Dwt53Kernels* c = dwt53_kernels_c();
    const Dwt53Kernels* v = dwt53_kernels_neon();
    Dwt53LineFn fc, fv;
    const char* name;
    switch (which) {
        case 0: fc = c->forward_line; fv = v->forward_line; name = "dwt_53tab_int16_randomwrite"; break;
        case 1: fc = c->forward_2lines; fv = v->forward_2lines; name = "dwt_53tab_int16_randomwrite_2lines"; break;
        case 2: fc = c->inverse_line; fv = v->inverse_line; name = "wavelet_transform_inverse_1d_int16"; break;
        default: fc = c->inverse_2lines; fv = v->inverse_2lines; name = "wavelet_transform_inverse_1d_int16_2lines"; break;
    }
    fc(ref.data(), lineR.data(), n, stride);
    fv(vec.data(), lineV.data(), n, stride);
    compare(name, "outputs", ref, vec, int16_t{0x4444}, stride);
    // With n + 4 as the width, the row in the message is the number of the line and the column is
    // the place within it.
    compare(name, "staged line", lineR, lineV, int16_t{0x3333}, n + 4);
}

// One row kernel, or its four-row form for which 1 and 4. A length of 0 is allowed, and both
// kernels must then agree on an output with nothing to put in it.
void haar_rot_row(FuzzedDataProvider& in, int which) {
    const HaarRotKernels* c = haar_rot_kernels_c();
    const HaarRotKernels* v = haar_rot_kernels_neon();
    const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, 300);
    const uint32_t lanes = which == 1 || which == 4 ? 4 : 1;
    // Four rows go to dst + 0..3; the inverse puts odd samples ceil(stride / 2) after the even
    // ones, so its four-row form needs a stride of 8 or more to keep the rows apart.
    const uint32_t least = which == 4 ? 8 : lanes;
    // The range starts at the least stride that keeps the rows apart: 1 to 13 for single rows, 4
    // to 16 for the four-row forward form, 8 to 20 for the four-row inverse.
    const uint32_t stride = in.ConsumeIntegralInRange<uint32_t>(least, least + 12);
    const size_t span = size_t(n) * stride + stride + lanes;
    std::snprintf(context, sizeof context, "n %u stride %u", n, stride);
    // Indexed by which, so the order has to follow the choice of kernels below.
    static const char* const names[] = {"dwt_haar_uint8_randomwrite", "dwt_haar_uint8_randomwrite_4lines",
                                        "dwt_haar_int16_seqwrite", "wavelet_transform_inverse_1d_int16_haar",
                                        "wavelet_transform_inverse_1d_int16_haar_4lines",
                                        "wavelet_transform_inverse_1d_uint8_haar"};
    if (which <= 1) {
        const std::vector<uint8_t> rows = values8(in, size_t(n) * lanes);
        Guarded<int16_t> ref(span, 0x5555), vec(span, 0x5555);
        (which == 0 ? c->fwd_u8 : c->fwd_u8_4lines)(ref.data(), rows.data(), n, stride);
        (which == 0 ? v->fwd_u8 : v->fwd_u8_4lines)(vec.data(), rows.data(), n, stride);
        compare(names[which], "outputs", ref, vec, int16_t{0x5555}, stride);
    } else if (which == 5) {
        // This form writes n bytes side by side and takes no stride; the one drawn above appears
        // only in the message.
        const std::vector<int16_t> row = values16(in, n);
        Guarded<uint8_t> ref(n, 0x77), vec(n, 0x77);
        c->inv_u8(ref.data(), row.data(), n);
        v->inv_u8(vec.data(), row.data(), n);
        compare(names[which], "bytes", ref, vec, uint8_t{0x77}, n);
    } else {
        const std::vector<int16_t> rows = values16(in, size_t(n) * lanes);
        // Case 2 writes its n values side by side although it is handed a stride, so its buffer is
        // only n long and output spread by the stride would run into the canaries.
        Guarded<int16_t> ref(which == 2 ? n : span, 0x5555), vec(which == 2 ? n : span, 0x5555);
        const HaarRotS16RowFn fc = which == 2 ? c->fwd_s16 : which == 3 ? c->inv_s16 : c->inv_s16_4lines;
        const HaarRotS16RowFn fv = which == 2 ? v->fwd_s16 : which == 3 ? v->inv_s16 : v->inv_s16_4lines;
        fc(ref.data(), rows.data(), n, stride);
        fv(vec.data(), rows.data(), n, stride);
        compare(names[which], "outputs", ref, vec, int16_t{0x5555}, stride);
    }
}

void edge_weighting_level(FuzzedDataProvider& in) {
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(1, 160), h = in.ConsumeIntegralInRange<uint32_t>(1, 40);
    const uint32_t stride = w + in.ConsumeIntegralInRange<uint32_t>(0, 7);
    // The controls as the pipeline forms them: F in Q15, E below 2048, small non-negative
    // thresholds, G = (32768 - F) / E.
    const int32_t flat = in.ConsumeBool() ? (in.ConsumeBool() ? 6554 : 0) : in.ConsumeIntegralInRange<int32_t>(0, 32768);
    const uint32_t limit = in.ConsumeIntegralInRange<uint32_t>(0, 2047);
    const int32_t threshold = in.ConsumeIntegralInRange<int32_t>(0, 32767);
    const int32_t diagonal = in.ConsumeIntegralInRange<int32_t>(0, 32767);
    std::snprintf(context, sizeof context, "width %u height %u stride %u F %d E %u T %d D %d", w, h, stride, flat,
                  limit, threshold, diagonal);
    // A limit of 0 gets a gain of 0 instead of a division by zero. The quotient is rounded down,
    // so F + E x G never passes 32768: F 6554 and E 100 give G 262 and a sum of 32754.
    const int32_t gain = limit ? (32768 - flat) / static_cast<int32_t>(limit) : 0;
    const std::vector<int16_t> plane = values16(in, size_t(stride) * h);
    Guarded<int16_t> ref = guarded_copy(plane, int16_t{0x2222}), vec = guarded_copy(plane, int16_t{0x2222});
    denoise_kernels_c()->edge_weighting(ref.data(), w, h, stride, flat, limit, threshold, diagonal, gain);
    denoise_kernels_neon()->edge_weighting(vec.data(), w, h, stride, flat, limit, threshold, diagonal, gain);
    compare("edge_weighting", "plane", ref, vec, int16_t{0x2222}, stride);
}

void downsample(FuzzedDataProvider& in) {
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(0, 300), h = in.ConsumeIntegralInRange<uint32_t>(0, 20);
    std::snprintf(context, sizeof context, "width %u height %u", w, h);
    const std::vector<uint8_t> src = values8(in, size_t(w) * h);
    // An odd last row or column has no 2 x 2 block: 5 x 3 pixels give a packed copy of 2 x 1
    // values. The plane keeps the full width, here 5 x 1, so its odd column is compared as well.
    const size_t copyValues = size_t(w / 2) * (h / 2), planeValues = size_t(w) * (h / 2);
    Guarded<int16_t> copyR(copyValues, 0x6666), copyV(copyValues, 0x6666);
    Guarded<int16_t> planeR(planeValues, 0x6666), planeV(planeValues, 0x6666);
    denoise_kernels_c()->ds_2by2(src.data(), copyR.data(), planeR.data(), w, h);
    denoise_kernels_neon()->ds_2by2(src.data(), copyV.data(), planeV.data(), w, h);
    compare("ds_2by2", "low copy", copyR, copyV, int16_t{0x6666}, w / 2);
    compare("ds_2by2", "plane", planeR, planeV, int16_t{0x6666}, w);
    // The form without the packed copy.
    Guarded<int16_t> aloneR(planeValues, 0x6666), aloneV(planeValues, 0x6666);
    // Compared only between the two kernel sets, not with the plane that the form above produced.
    denoise_kernels_c()->ds_2by2_plane(src.data(), aloneR.data(), w, h);
    denoise_kernels_neon()->ds_2by2_plane(src.data(), aloneV.data(), w, h);
    compare("ds_2by2_plane", "plane", aloneR, aloneV, int16_t{0x6666}, w);
}

void upsample_correction(FuzzedDataProvider& in) {
    const uint32_t hw = in.ConsumeIntegralInRange<uint32_t>(0, 150), hr = in.ConsumeIntegralInRange<uint32_t>(0, 10);
    const bool inPlace = in.ConsumeBool();
    std::snprintf(context, sizeof context, "halfWidth %u halfRows %u %s", hw, hr, inPlace ? "in place" : "apart");
    // The sizes count 2 x 2 blocks: the image has 4 pixels for each block, the packed copy 1
    // value, and the denoised plane 2, being as wide as the image and half as high.
    const std::vector<uint8_t> src = values8(in, size_t(4) * hw * hr);
    const std::vector<int16_t> copy = values16(in, size_t(hw) * hr);
    const std::vector<int16_t> denoised = values16(in, size_t(2) * hw * hr);
    Guarded<uint8_t> ref = guarded_copy(src, uint8_t{0x88}), vec = guarded_copy(src, uint8_t{0x88});
    Guarded<uint8_t> outR(src.size(), 0x88), outV(src.size(), 0x88);
    // In place, the kernel writes over the source it is reading, so a vector kernel that stores
    // before it has loaded all it needs differs from the reference. The comparison below must look
    // at the same buffer that is chosen here.
    uint8_t* dstR = inPlace ? ref.data() : outR.data();
    uint8_t* dstV = inPlace ? vec.data() : outV.data();
    denoise_kernels_c()->ds_denoise(ref.data(), copy.data(), denoised.data(), dstR, hw, hr);
    denoise_kernels_neon()->ds_denoise(vec.data(), copy.data(), denoised.data(), dstV, hw, hr);
    compare("ds_denoise", "image", inPlace ? ref : outR, inPlace ? vec : outV, uint8_t{0x88}, 2 * hw);
    // The form that takes each block's mean from its own pixels.
    Guarded<uint8_t> ownR = guarded_copy(src, uint8_t{0x88}), ownV = guarded_copy(src, uint8_t{0x88});
    // Fresh buffers are needed, because an in-place run above has already rewritten ref and vec.
    Guarded<uint8_t> ownOutR(src.size(), 0x88), ownOutV(src.size(), 0x88);
    denoise_kernels_c()->ds_denoise_own_means(ownR.data(), denoised.data(), inPlace ? ownR.data() : ownOutR.data(), hw, hr);
    denoise_kernels_neon()->ds_denoise_own_means(ownV.data(), denoised.data(), inPlace ? ownV.data() : ownOutV.data(), hw, hr);
    compare("ds_denoise_own_means", "image", inPlace ? ownR : ownOutR, inPlace ? ownV : ownOutV, uint8_t{0x88}, 2 * hw);
    // Both forms over rows one byte longer than their blocks, as an odd plane width has them.
    const uint32_t stride = 2 * hw + 1;
    const std::vector<uint8_t> wide = values8(in, size_t(2) * stride * hr);
    const std::vector<int16_t> wideDenoised = values16(in, size_t(stride) * hr);
    // The null entry runs the kernel without a packed low copy. It is cast because the elements of
    // the list must all have one type.
    for (const int16_t* lowCopy : {copy.data(), static_cast<const int16_t*>(nullptr)}) {
        Guarded<uint8_t> wideR = guarded_copy(wide, uint8_t{0x88}), wideV = guarded_copy(wide, uint8_t{0x88});
        // The separate outputs start as the source and not as canaries, so the odd byte at the end
        // of a row, if left alone, holds the same value as in the in-place case.
        Guarded<uint8_t> wideOutR = guarded_copy(wide, uint8_t{0x88}), wideOutV = guarded_copy(wide, uint8_t{0x88});
        denoise_kernels_c()->ds_fold_back(wideR.data(), lowCopy, wideDenoised.data(), inPlace ? wideR.data() : wideOutR.data(),
                                      hw, hr, stride);
        denoise_kernels_neon()->ds_fold_back(wideV.data(), lowCopy, wideDenoised.data(),
                                         inPlace ? wideV.data() : wideOutV.data(), hw, hr, stride);
        compare("ds_fold_back", "image", inPlace ? wideR : wideOutR, inPlace ? wideV : wideOutV, uint8_t{0x88}, stride);
    }
}

// Case 0 and 1 split interleaved pairs in either byte order; 2 joins two planes. A count of 0 is
// allowed.
void chroma(FuzzedDataProvider& in, int which) {
    const uint32_t pairs = in.ConsumeIntegralInRange<uint32_t>(0, 600);
    std::snprintf(context, sizeof context, "pairs %u", pairs);
    const ChromaKernels* c = chroma_kernels_c();
    const ChromaKernels* v = chroma_kernels_neon();
    if (which < 2) {
        const std::vector<uint8_t> src = values8(in, size_t(2) * pairs);
        // Both orders hand over the cb plane first and the cr plane second; only the kernel chosen
        // differs. Each plane has its own canaries, so a store running past the end of one is not
        // hidden by the other.
        Guarded<uint8_t> cbR(pairs, 0x5A), crR(pairs, 0x5A), cbV(pairs, 0x5A), crV(pairs, 0x5A);
        (which == 0 ? c->deinterleave_cbcr : c->deinterleave_crcb)(src.data(), pairs, cbR.data(), crR.data());
        (which == 0 ? v->deinterleave_cbcr : v->deinterleave_crcb)(src.data(), pairs, cbV.data(), crV.data());
        const char* name = which == 0 ? "ppf_yuv_deinterleave_cbcr" : "ppf_yuv_deinterleave_crcb";
        compare(name, "cb plane", cbR, cbV, uint8_t{0x5A}, pairs);
        compare(name, "cr plane", crR, crV, uint8_t{0x5A}, pairs);
    } else {
        const std::vector<uint8_t> first = values8(in, pairs), second = values8(in, pairs);
        Guarded<uint8_t> ref(size_t(2) * pairs, 0x5A), vec(size_t(2) * pairs, 0x5A);
        c->interleave(ref.data(), pairs, first.data(), second.data());
        v->interleave(vec.data(), pairs, first.data(), second.data());
        compare("ppf_yuv_interleave_chroma", "interleaved plane", ref, vec, uint8_t{0x5A}, 2 * pairs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The number picks both the function and its case: 12 is haar_rot_row with which 3. Both 20
    // and 21 lead to the interleave, and the last branch takes whatever is above 21, so a new
    // kernel needs the upper bound and the chain changed together.
    const int kernel = in.ConsumeIntegralInRange<int>(0, 23);
    if (kernel == 0) haar_forward(in);
    else if (kernel == 1) haar_inverse(in);
    else if (kernel <= 4) dwt53_level(in, kernel - 2);
    else if (kernel <= 8) dwt53_line(in, kernel - 5);
    else if (kernel <= 14) haar_rot_row(in, kernel - 9);
    else if (kernel == 15) edge_weighting_level(in);
    else if (kernel == 16) downsample(in);
    else if (kernel == 17) upsample_correction(in);
    else if (kernel <= 21) chroma(in, kernel - 18 > 2 ? 2 : kernel - 18);
    else dwt53_rows(in, kernel - 22);
    // Reached only when the kernels agreed, since a finding aborts the process.
    return 0;
}
