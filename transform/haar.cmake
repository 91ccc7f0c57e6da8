# Haar 2-D transform: scalar references and table always, the vector kernels when NEON is built.
set(WDN_HAAR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/haar2d.cpp ${CMAKE_CURRENT_LIST_DIR}/haar_dsp.cpp)
if(WDN_WITH_NEON)
  list(APPEND WDN_HAAR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/haar2d_neon.cpp)
endif()
wdn_add_family(haar ${WDN_HAAR_SOURCES})
