# Scheduler overhead per frame: items that do nothing, and items of fixed cost against running
# them one after another on the caller's thread.
wdn_add_bench(scheduler_bench ${CMAKE_CURRENT_LIST_DIR}/scheduler_bench.cpp)
