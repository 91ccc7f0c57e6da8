# 5/3 transform kernels, vector against scalar at the pipeline's level sizes, beside a plain copy.
wdn_add_bench(dwt53_bench ${CMAKE_CURRENT_LIST_DIR}/dwt53_bench.cpp)
