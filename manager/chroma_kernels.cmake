# Chroma byte kernels and join_planes: scalar references and table always, vector kernels with NEON.
set(WDN_CHROMA_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/chroma_kernels.cpp ${CMAKE_CURRENT_LIST_DIR}/chroma_dsp.cpp)
if(WDN_WITH_NEON)
  list(APPEND WDN_CHROMA_KERNEL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/chroma_kernels_neon.cpp)
endif()
wdn_add_family(chroma_kernels ${WDN_CHROMA_KERNEL_SOURCES})
