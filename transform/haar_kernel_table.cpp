// The Haar kernel tables: scalar references, vector kernels, and the one in use.
#include "common/kernel_table.h"
#include "transform/haar_kernels.h"
#include "wdn.h"

WDN_DEFINE_KERNEL_TABLES(HaarKernels, haar_kernels,
                         (dwt_haar2d_norot_c, idwt_haar2d_norot_c, haar_fwd_pair_c, haar_fwd_last_c),
                         (dwt_haar2d_norot_asm, idwt_haar2d_norot_asm, haar_fwd_pair_neon, haar_fwd_last_neon))
