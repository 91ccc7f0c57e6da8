# The CPU segment function and its pipeline, run directly on small segments. malloc and free are
# wrapped so that each allocation can be made to fail and every block accounted for.
wdn_add_test(pipeline_tests
  ${CMAKE_CURRENT_LIST_DIR}/alloc_fault.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipeline_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/failure_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/arm_segment_test.cpp
  LIBS wdn_static
  LINK_OPTIONS -Wl,--wrap=malloc -Wl,--wrap=free)
