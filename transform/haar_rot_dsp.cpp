// The rotated Haar kernel tables: scalar references, vector kernels, and the one in use.
#include "manager/cpu_select.h"
#include "manager/wdn.h"
#include "transform/haar_rot_dsp.h"

namespace {
// Entries are matched by position, and members such as fwd_s16 and inv_s16 share a function type,
// so swapping them would still compile.
const HaarRotDsp kHaarRotC = {
    dwt_haar_uint8_randomwrite_c,
    dwt_haar_uint8_randomwrite_4lines_c,
    dwt_haar_int16_seqwrite_c,
    wavelet_transform_inverse_1d_int16_haar,
    wavelet_transform_inverse_1d_int16_haar_4lines_c,
    wavelet_transform_inverse_1d_uint8_haar_c,
};
#if defined(WDN_HAVE_NEON)
const HaarRotDsp kHaarRotNeon = {
    dwt_haar_uint8_randomwrite,
    dwt_haar_uint8_randomwrite_4lines,
    dwt_haar_int16_seqwrite,
    wavelet_transform_inverse_1d_int16_haar,
    wavelet_transform_inverse_1d_int16_haar_4lines,
    wavelet_transform_inverse_1d_uint8_haar,
};
#endif
}  // namespace

extern "C" const HaarRotDsp* haar_rot_dsp_c(void) { return &kHaarRotC; }

extern "C" const HaarRotDsp* haar_rot_dsp_neon(void) {
#if defined(WDN_HAVE_NEON)
    return &kHaarRotNeon;
#else
    // kHaarRotNeon does not exist in this build; returning the references keeps the pointer usable
    // without a check by the caller.
    return &kHaarRotC;
#endif
}

// Chosen anew on each call; the 2-D functions fetch the pointer once, so one image never mixes
// tables.
extern "C" const HaarRotDsp* haar_rot_dsp(void) { return wdn_cpu_use_vector() ? haar_rot_dsp_neon() : haar_rot_dsp_c(); }
