# Thousands of random frames in one process: nothing may grow. The library's malloc and free are
# wrapped (heap_count.cpp) so that its own heap use is counted exactly.
wdn_add_test(soak_tests
  ${CMAKE_CURRENT_LIST_DIR}/heap_count.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soak_test.cpp
  PREFIX soak.
  LIBS wdn_static wdn_perf_lock wdn_ion_device wdn_vorlink
  LINK_OPTIONS -rdynamic -Wl,--wrap=malloc -Wl,--wrap=free)
