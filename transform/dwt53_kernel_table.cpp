// The 5/3 kernel tables: scalar references, vector kernels, and the one in use.
#include "common/kernel_table.h"
#include "transform/dwt53_kernels.h"
#include "wdn.h"

// Binds the scalar and the vector functions to the slots of Dwt53Kernels, one list for each set.
// Both lists follow the order of the struct's fields, from forward_2d to inverse_rows. Several
// slots share a signature, such as inverse_2d_2lines and inverse_2d, so the compiler would not
// notice two of them swapped; a new field needs an entry at the same place in both lists.
WDN_DEFINE_KERNEL_TABLES(Dwt53Kernels, dwt53_kernels,
                         (dwt_53tab_c,
                          dwt_53tab_int16_randomwrite_c,
                          dwt_53tab_int16_randomwrite_2lines_c,
                          wavelet_transform_inverse_2d_2lines_c,
                          wavelet_transform_inverse_2d_c,
                          wavelet_transform_inverse_1d_int16_c,
                          wavelet_transform_inverse_1d_int16_2lines_c,
                          dwt53_forward_rows_c,
                          dwt53_inverse_rows_c),
                         (dwt_53tab,
                          dwt_53tab_int16_randomwrite,
                          dwt_53tab_int16_randomwrite_2lines,
                          wavelet_transform_inverse_2d_2lines,
                          wavelet_transform_inverse_2d,
                          wavelet_transform_inverse_1d_int16,
                          wavelet_transform_inverse_1d_int16_2lines,
                          dwt53_forward_rows_neon,
                          dwt53_inverse_rows_neon))
