// The shrinkage and smoothing kernel tables: scalar references, vector kernels, and the one in use.
#include "denoise/denoise_dsp.h"

#include "manager/cpu_select.h"
#include "manager/wdn.h"

namespace {
// Gathers the kernels into constant tables of function pointers and hands one out on request, so
// callers run scalar or vector code through the same struct. The initialisers are positional and
// must follow the field order of DenoiseDsp.
const DenoiseDsp kDenoiseC = {edge_weighting_c, epsilon_filter_smooth, ds_2by2_c,
                               ds_denoise_c,     ds_2by2_plane_c,       ds_denoise_own_means_c};
#if defined(WDN_HAVE_NEON)
const DenoiseDsp kDenoiseNeon = {edge_weighting, epsilon_filter_smooth, ds_2by2,
                                  ds_denoise,     ds_2by2_plane_neon,    ds_denoise_own_means_neon};
#endif
}  // namespace

extern "C" const DenoiseDsp* denoise_dsp_c(void) { return &kDenoiseC; }

extern "C" const DenoiseDsp* denoise_dsp_neon(void) {
#if defined(WDN_HAVE_NEON)
    return &kDenoiseNeon;
#else
    return &kDenoiseC;
#endif
}

extern "C" const DenoiseDsp* denoise_dsp(void) {
    // Decided anew on each call, so a pointer fetched earlier keeps its table.
    return wdn_cpu_use_vector() ? denoise_dsp_neon() : denoise_dsp_c();
}
