# Work queue, scheduler and worker threads. The threading calls are wrapped so that tests can make
# any of them fail (fault_injection.cpp).
set(WDN_PARTITION_WRAPS "")
foreach(fn pthread_create pthread_mutex_lock pthread_mutex_unlock pthread_cond_wait pthread_cond_timedwait
           pthread_cond_signal pthread_cond_init)
  list(APPEND WDN_PARTITION_WRAPS "-Wl,--wrap=${fn}")
endforeach()
wdn_add_test(partition_tests
  ${CMAKE_CURRENT_LIST_DIR}/fault_injection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduler_faults_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stress_test.cpp
  LIBS wdn_static
  LINK_OPTIONS ${WDN_PARTITION_WRAPS})
