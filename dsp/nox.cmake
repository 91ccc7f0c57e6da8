# The DSP worker's segment function and its remote call.
wdn_add_family(nox ${CMAKE_CURRENT_LIST_DIR}/nox_segment.cpp)
