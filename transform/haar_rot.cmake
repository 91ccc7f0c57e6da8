# Rotated Haar family: scalar references, the plain 2-D code and the table always, the vector row
# kernels when NEON is built.
set(WDN_HAAR_ROT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/haar_rot.cpp ${CMAKE_CURRENT_LIST_DIR}/haar_rot_dsp.cpp)
if(WDN_WITH_NEON)
  list(APPEND WDN_HAAR_ROT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/haar_rot_neon.cpp)
endif()
wdn_add_family(haar_rot ${WDN_HAAR_ROT_SOURCES})
