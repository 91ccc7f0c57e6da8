# Haar 2-D transform, forward and inverse, vector against scalar, beside a copy of the same traffic.
wdn_add_bench(haar_bench ${CMAKE_CURRENT_LIST_DIR}/haar_bench.cpp)
