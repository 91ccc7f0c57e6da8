wdn_add_test(chroma_kernels_tests
  ${CMAKE_CURRENT_LIST_DIR}/chroma_kernels_test.cpp
  LIBS wdn_chroma_kernels)
