# 5/3 transform kernels: scalar references and table always, the vector kernels when NEON is built
# (without them the exported names are backed by the scalar references).
set(WDN_DWT53_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dwt53_forward.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwt53_inverse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwt53_dsp.cpp)
if(WDN_WITH_NEON)
  list(APPEND WDN_DWT53_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dwt53_forward_neon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dwt53_inverse_neon.cpp)
endif()
wdn_add_family(dwt53 ${WDN_DWT53_SOURCES})
