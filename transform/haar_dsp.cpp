// The Haar kernel tables: scalar references, vector kernels, and the one in use.
#include "manager/cpu_select.h"
#include "manager/wdn.h"
#include "transform/haar_dsp.h"

namespace {
const HaarDsp kHaarC = {dwt_haar2d_norot_c, idwt_haar2d_norot_c};
#if defined(WDN_HAVE_NEON)
const HaarDsp kHaarNeon = {dwt_haar2d_norot_asm, idwt_haar2d_norot_asm};
#endif
}  // namespace

extern "C" const HaarDsp* haar_dsp_c(void) { return &kHaarC; }

extern "C" const HaarDsp* haar_dsp_neon(void) {
#if defined(WDN_HAVE_NEON)
    return &kHaarNeon;
#else
    return &kHaarC;
#endif
}

extern "C" const HaarDsp* haar_dsp(void) { return wdn_cpu_use_vector() ? haar_dsp_neon() : haar_dsp_c(); }
