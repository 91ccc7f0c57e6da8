// The chroma byte kernel tables: scalar references, vector kernels, and the one in use.
#include "manager/chroma_dsp.h"

#include "manager/cpu_select.h"
#include "manager/wdn.h"

namespace {
const ChromaDsp kChromaC = {ppf_yuv_deinterleave_cbcr_c, ppf_yuv_deinterleave_crcb_c, ppf_yuv_interleave_chroma_c};
#if defined(WDN_HAVE_NEON)
const ChromaDsp kChromaNeon = {ppf_yuv_deinterleave_cbcr, ppf_yuv_deinterleave_crcb, ppf_yuv_interleave_chroma};
#endif
}  // namespace

extern "C" const ChromaDsp* chroma_dsp_c(void) { return &kChromaC; }

extern "C" const ChromaDsp* chroma_dsp_neon(void) {
#if defined(WDN_HAVE_NEON)
    return &kChromaNeon;
#else
    return &kChromaC;
#endif
}

extern "C" const ChromaDsp* chroma_dsp(void) { return wdn_cpu_use_vector() ? chroma_dsp_neon() : chroma_dsp_c(); }
