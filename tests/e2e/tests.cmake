# End to end through the entry point: real plan, real workers, real kernels, the host's emulated
# DSP. The ARM segment function is wrapped so that tests can move items between workers, and the
# edge-weighting kernel so that they can see the controls it receives.
wdn_add_test(e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/segment_wraps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/denoise_quality_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsp_path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/abort_stress_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failed_rerun_test.cpp
  PREFIX e2e.
  LIBS wdn_static wdn_perf_lock wdn_ion_device wdn_vorlink
  LINK_OPTIONS -rdynamic -Wl,--wrap=wavelet_denoising_arm_segment -Wl,--wrap=edge_weighting)
