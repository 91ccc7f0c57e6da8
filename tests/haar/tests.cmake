# Haar 2-D transform kernels: hand-worked values of the reference, reconstruction properties,
# and the vector kernels against the reference.
wdn_add_test(haar_tests
  ${CMAKE_CURRENT_LIST_DIR}/haar_examples_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/haar_roundtrip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/haar_vector_test.cpp
  LIBS wdn_haar)
