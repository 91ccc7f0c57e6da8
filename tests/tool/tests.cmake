# Tests of the wdn tool: its core on its own, the command in-process once the entry point exists,
# and the Python view against the command.
function(wdn_add_tool_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE wdn_test_support wdn_tool_core)
  gtest_discover_tests(${name} TEST_PREFIX "tool." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 600)
endfunction()

# The tools folder comes after the tests, so its targets are named here before they exist.
if(WDN_BUILD_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
  wdn_add_tool_test(tool_core_tests
    ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/color_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/md5_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/noise_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp)
endif()

include(${PROJECT_SOURCE_DIR}/tools/entry_point.cmake OPTIONAL)
if(WDN_BUILD_TOOLS AND WDN_TOOL_HAVE_ENTRY)
  wdn_add_tool_test(tool_cli_tests ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp ${CMAKE_CURRENT_LIST_DIR}/passes_test.cpp)
  target_link_libraries(tool_cli_tests PRIVATE wdn_tool_cli)
  target_compile_definitions(tool_cli_tests PRIVATE WDN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # Replaces the global operator new, which the sanitizers own in their builds.
  if(NOT WDN_SANITIZE)
    wdn_add_tool_test(tool_memory_tests ${CMAKE_CURRENT_LIST_DIR}/memory_test.cpp)
    target_link_libraries(tool_memory_tests PRIVATE wdn_tool_cli)
  endif()
endif()

# The Python view needs Debian's python3-numpy and runs on the build machine only.
if(WDN_BUILD_TOOLS AND WDN_TOOL_HAVE_ENTRY AND NOT CMAKE_CROSSCOMPILING AND NOT WDN_SANITIZE)
  find_program(WDN_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(WDN_SYSTEM_PYTHON)
    execute_process(COMMAND ${WDN_SYSTEM_PYTHON} -c "import numpy" RESULT_VARIABLE WDN_NUMPY_MISSING
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT WDN_NUMPY_MISSING)
      add_test(NAME tool.python_view COMMAND ${WDN_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/test_python_view.py)
      set_tests_properties(tool.python_view PROPERTIES
        ENVIRONMENT "WDN_TOOL=$<TARGET_FILE:wdn>;WDN_LIBRARY=$<TARGET_FILE:orvix_wavelet_lib>" TIMEOUT 600)
    else()
      message(STATUS "wdn tool: python3-numpy not installed, tool.python_view left out")
    endif()
  endif()
endif()
