# 5/3 transform kernels: hand-worked values of the reference, the reconstruction error of a
# forward and inverse level, and the vector kernels against the reference.
wdn_add_test(dwt53_tests
  ${CMAKE_CURRENT_LIST_DIR}/dwt53_examples_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwt53_roundtrip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwt53_vector_test.cpp
  LIBS wdn_dwt53)
