// The shrinkage and smoothing kernel tables: scalar references, vector kernels, and the one in use.
#include "denoise/denoise_kernels.h"

#include "common/kernel_table.h"
#include "wdn.h"

WDN_DEFINE_KERNEL_TABLES(DenoiseKernels, denoise_kernels,
                         (edge_weighting_c, epsilon_filter_smooth, ds_2by2_c, ds_denoise_c,
                          ds_2by2_plane_c, ds_denoise_own_means_c, edge_weighting_rows_c, ds_fold_back_c,
                          edge_weighting_split_rows_c),
                         (edge_weighting, epsilon_filter_smooth, ds_2by2, ds_denoise,
                          ds_2by2_plane_neon, ds_denoise_own_means_neon, edge_weighting_rows_neon, ds_fold_back_neon,
                          edge_weighting_split_rows_neon))
