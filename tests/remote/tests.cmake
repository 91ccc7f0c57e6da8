# The remote denoise client, its descriptor, the remote-call stand-in and its module.
# remote_tests links the objects of every family (as the shared library does, so the ARM pipeline
# is in whenever it is built) and exports them: the stand-in's weak reference to the pipeline then
# resolves to this executable's copy at run time.
get_property(WDN_REMOTE_TEST_FAMILIES GLOBAL PROPERTY WDN_FAMILIES)
wdn_add_test(remote_tests
  ${CMAKE_CURRENT_LIST_DIR}/stub_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slim_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standin_test.cpp
  LIBS ${WDN_REMOTE_TEST_FAMILIES})
set_target_properties(remote_tests PROPERTIES ENABLE_EXPORTS ON)

# The stubs alone, with a recording pipeline of the test's own in place of the library's.
wdn_add_test(remote_module_tests
  ${CMAKE_CURRENT_LIST_DIR}/module_fake_pipeline_test.cpp
  LIBS wdn_remote)
set_target_properties(remote_module_tests PROPERTIES ENABLE_EXPORTS ON)
