// The 5/3 kernel tables: scalar references, vector kernels, and the one in use.
#include "manager/cpu_select.h"
#include "manager/wdn.h"
#include "transform/dwt53_dsp.h"

namespace {
// Holds one table of scalar kernels and, with NEON built, one of vector kernels, and hands out
// pointers to them. Entries are positional and must follow the field order of Dwt53Dsp: several
// fields share a type, so a swapped pair would still compile.
const Dwt53Dsp kDwt53C = {
    dwt_53tab_c,
    dwt_53tab_int16_randomwrite_c,
    dwt_53tab_int16_randomwrite_2lines_c,
    wavelet_transform_inverse_2d_2lines_c,
    wavelet_transform_inverse_2d_c,
    wavelet_transform_inverse_1d_int16_c,
    wavelet_transform_inverse_1d_int16_2lines_c,
};
#if defined(WDN_HAVE_NEON)
const Dwt53Dsp kDwt53Neon = {
    dwt_53tab,
    dwt_53tab_int16_randomwrite,
    dwt_53tab_int16_randomwrite_2lines,
    wavelet_transform_inverse_2d_2lines,
    wavelet_transform_inverse_2d,
    wavelet_transform_inverse_1d_int16,
    wavelet_transform_inverse_1d_int16_2lines,
};
#endif
}  // namespace

extern "C" const Dwt53Dsp* dwt53_dsp_c(void) { return &kDwt53C; }

extern "C" const Dwt53Dsp* dwt53_dsp_neon(void) {
#if defined(WDN_HAVE_NEON)
    return &kDwt53Neon;
#else
    return &kDwt53C;
#endif
}

// The choice is made anew on each call, so a table pointer kept by a caller does not follow a
// later switch.
extern "C" const Dwt53Dsp* dwt53_dsp(void) { return wdn_cpu_use_vector() ? dwt53_dsp_neon() : dwt53_dsp_c(); }
