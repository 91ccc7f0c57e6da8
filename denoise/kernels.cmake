# Shrinkage and smoothing kernels: scalar references and table always, vector kernels with NEON.
set(WDN_DENOISE_KERNEL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/edge_weighting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/epsilon_filter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/downsample.cpp
    ${CMAKE_CURRENT_LIST_DIR}/denoise_dsp.cpp)
if(WDN_WITH_NEON)
  list(APPEND WDN_DENOISE_KERNEL_SOURCES
       ${CMAKE_CURRENT_LIST_DIR}/edge_weighting_neon.cpp
       ${CMAKE_CURRENT_LIST_DIR}/downsample_neon.cpp)
endif()
wdn_add_family(denoise_kernels ${WDN_DENOISE_KERNEL_SOURCES})
