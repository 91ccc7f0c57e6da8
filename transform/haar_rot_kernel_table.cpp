// The rotated Haar kernel tables: scalar references, vector kernels, and the one in use.
#include "common/kernel_table.h"
#include "transform/haar_rot_kernels.h"
#include "wdn.h"

// Binds the rotated Haar row kernels to the table that the 2-D transforms call through. Both lists
// follow the field order of HaarRotKernels; fwd_s16, inv_s16 and inv_s16_4lines share one function
// type, so the compiler would accept them swapped. The single-row int16 inverse stands in both
// lists, having no vector form. Without WDN_HAVE_NEON the second list's other names just forward
// to the scalar references.
WDN_DEFINE_KERNEL_TABLES(HaarRotKernels, haar_rot_kernels,
                         (dwt_haar_uint8_randomwrite_c,
                          dwt_haar_uint8_randomwrite_4lines_c,
                          dwt_haar_int16_seqwrite_c,
                          wavelet_transform_inverse_1d_int16_haar,
                          wavelet_transform_inverse_1d_int16_haar_4lines_c,
                          wavelet_transform_inverse_1d_uint8_haar_c),
                         (dwt_haar_uint8_randomwrite,
                          dwt_haar_uint8_randomwrite_4lines,
                          dwt_haar_int16_seqwrite,
                          wavelet_transform_inverse_1d_int16_haar,
                          wavelet_transform_inverse_1d_int16_haar_4lines,
                          wavelet_transform_inverse_1d_uint8_haar))
