add_test(NAME exports.match_list
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIB=$<TARGET_FILE:orvix_wavelet_lib>
          -DLIST=${PROJECT_SOURCE_DIR}/manager/exports.list -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
