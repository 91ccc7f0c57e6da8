// The chroma byte kernel tables: scalar references, vector kernels, and the one in use.
#include "manager/chroma_kernels.h"

#include "common/kernel_table.h"
#include "wdn.h"

WDN_DEFINE_KERNEL_TABLES(ChromaKernels, chroma_kernels,
                         (ppf_yuv_deinterleave_cbcr_c, ppf_yuv_deinterleave_crcb_c, ppf_yuv_interleave_chroma_c),
                         (ppf_yuv_deinterleave_cbcr, ppf_yuv_deinterleave_crcb, ppf_yuv_interleave_chroma))
