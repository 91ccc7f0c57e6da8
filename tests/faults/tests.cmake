# The whole call under failing platform calls: every call below is wrapped at link time
# (call_faults.cpp) so that each of them can be made to fail in turn.
set(WDN_FAULT_WRAPS "")
foreach(fn malloc calloc realloc free pthread_create pthread_mutex_lock pthread_mutex_unlock pthread_cond_wait
           pthread_cond_timedwait pthread_cond_signal pthread_cond_broadcast ion_device_open ion_device_ioctl
           mmap munmap remote_handle_open remote_handle_invoke)
  list(APPEND WDN_FAULT_WRAPS "-Wl,--wrap=${fn}")
endforeach()
wdn_add_test(fault_tests
  ${CMAKE_CURRENT_LIST_DIR}/call_faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faults_test.cpp
  PREFIX faults.
  LIBS wdn_static wdn_perf_lock wdn_ion_device wdn_vorlink
  LINK_OPTIONS -rdynamic ${WDN_FAULT_WRAPS})
