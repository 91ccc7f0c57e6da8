# Rotated Haar family: row kernels (hand-worked values, vector against reference, four-row
# against single-row) and the 2-D transforms (examples, definition, round trip, odd sizes).
wdn_add_test(haar_rot_tests
  ${CMAKE_CURRENT_LIST_DIR}/haar_rot_kernels_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/haar_rot_2d_test.cpp
  LIBS wdn_haar_rot)
