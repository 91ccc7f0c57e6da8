wdn_add_bench(pipeline_bench ${CMAKE_CURRENT_LIST_DIR}/pipeline_bench.cpp)
