# Work distribution: the queue of work items, the scheduler and its persistent worker threads.
wdn_add_family(partition
  ${CMAKE_CURRENT_SOURCE_DIR}/work_queue.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/scheduler.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/worker_thread.cpp)
