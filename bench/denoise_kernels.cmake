# Shrinkage, smoothing and chroma byte kernels: vector against scalar at frame level sizes, beside memcpy.
wdn_add_bench(denoise_kernels_bench ${CMAKE_CURRENT_LIST_DIR}/denoise_kernels_bench.cpp)
