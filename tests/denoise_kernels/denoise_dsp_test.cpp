// The kernel table: every entry filled, and the choice between vector and scalar follows the
// process-wide switch.
#include <gtest/gtest.h>

#include "denoise/denoise_dsp.h"
#include "manager/cpu_select.h"

namespace {

// Checks that the scalar, vector and selected tables have their entries set, then flips the scalar
// switch and expects denoise_dsp() to return the matching table by address. The switch is shared
// by the process, so its state is read first and put back last.
TEST(denoise_kernels, table_entries_and_cpu_switch) {
    for (const DenoiseDsp* t : {denoise_dsp_c(), denoise_dsp_neon(), denoise_dsp()}) {
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->edge_weighting, nullptr);
        EXPECT_NE(t->epsilon_filter_smooth, nullptr);
        EXPECT_NE(t->ds_2by2, nullptr);
        EXPECT_NE(t->ds_denoise, nullptr);
        EXPECT_NE(t->ds_2by2_plane, nullptr);
        EXPECT_NE(t->ds_denoise_own_means, nullptr);
    }
    EXPECT_EQ(denoise_dsp_c()->edge_weighting, &edge_weighting_c);
    EXPECT_EQ(denoise_dsp_c()->ds_2by2, &ds_2by2_c);
    EXPECT_EQ(denoise_dsp_c()->ds_denoise, &ds_denoise_c);
    EXPECT_EQ(denoise_dsp_c()->ds_2by2_plane, &ds_2by2_plane_c);
    EXPECT_EQ(denoise_dsp_c()->ds_denoise_own_means, &ds_denoise_own_means_c);
#if defined(WDN_HAVE_NEON)
    // Compiled only with WDN_HAVE_NEON; in other builds the vector table may hold scalar
    // functions.
    EXPECT_NE(denoise_dsp_neon()->edge_weighting, &edge_weighting_c);
    EXPECT_NE(denoise_dsp_neon()->ds_2by2, &ds_2by2_c);
    EXPECT_NE(denoise_dsp_neon()->ds_denoise, &ds_denoise_c);
    EXPECT_NE(denoise_dsp_neon()->ds_2by2_plane, &ds_2by2_plane_c);
    EXPECT_NE(denoise_dsp_neon()->ds_denoise_own_means, &ds_denoise_own_means_c);
#endif
    const int was_vector = wdn_cpu_use_vector();
    wdn_cpu_force_scalar(1);
    EXPECT_EQ(denoise_dsp(), denoise_dsp_c());
    wdn_cpu_force_scalar(0);
    EXPECT_EQ(denoise_dsp(), denoise_dsp_neon());
    // The argument is inverted: 0 allows vector code. The EXPECT checks above don't return early,
    // so this restore still runs after a mismatch.
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

}  // namespace
