# The entry point: exits, the segment plan as queued, abort control and the chroma threads.
# The calls the entry point makes are wrapped at link time so that tests can fail each of them.
wdn_add_test(manager_tests
  ${CMAKE_CURRENT_LIST_DIR}/call_wraps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager_exits_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager_plan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/abort_test.cpp
  PREFIX manager.
  LIBS wdn_static wdn_perf_lock
  LINK_OPTIONS -Wl,--wrap=malloc -Wl,--wrap=pthread_create -Wl,--wrap=dynamic_work_partition_add
               -Wl,--wrap=dynamic_work_partition_execute -Wl,--wrap=dynamic_work_partition_deinit)
