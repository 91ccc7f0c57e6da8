wdn_add_test(denoise_kernels_tests
  ${CMAKE_CURRENT_LIST_DIR}/edge_weighting_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/epsilon_filter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downsample_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/denoise_dsp_test.cpp
  LIBS wdn_denoise_kernels)
