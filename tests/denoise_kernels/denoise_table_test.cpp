// The shrinkage kernel tables hand out the kernels they name (the entries being filled, and the
// switch, are checked for every family in kernel_table_tests).
#include <gtest/gtest.h>

#include "common/cpu_select.h"
#include "denoise/denoise_kernels.h"

namespace {

TEST(denoise_kernels, table_entries_and_cpu_switch) {
    EXPECT_EQ(denoise_kernels_c()->edge_weighting, &edge_weighting_c);
    EXPECT_EQ(denoise_kernels_c()->ds_2by2, &ds_2by2_c);
    EXPECT_EQ(denoise_kernels_c()->ds_denoise, &ds_denoise_c);
    EXPECT_EQ(denoise_kernels_c()->ds_2by2_plane, &ds_2by2_plane_c);
    EXPECT_EQ(denoise_kernels_c()->ds_denoise_own_means, &ds_denoise_own_means_c);
#if defined(WDN_HAVE_NEON)
    EXPECT_NE(denoise_kernels_neon()->edge_weighting, &edge_weighting_c);
    EXPECT_NE(denoise_kernels_neon()->ds_2by2, &ds_2by2_c);
    EXPECT_NE(denoise_kernels_neon()->ds_denoise, &ds_denoise_c);
    EXPECT_NE(denoise_kernels_neon()->ds_2by2_plane, &ds_2by2_plane_c);
    EXPECT_NE(denoise_kernels_neon()->ds_denoise_own_means, &ds_denoise_own_means_c);
#endif
    const int was_vector = wdn_cpu_use_vector();
    wdn_cpu_force_scalar(1);
    EXPECT_EQ(denoise_kernels(), denoise_kernels_c());
    wdn_cpu_force_scalar(0);
    EXPECT_EQ(denoise_kernels(), denoise_kernels_neon());
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

}  // namespace
