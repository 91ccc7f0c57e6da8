# Rotated Haar family: each row kernel over a frame's worth of rows and the two 2-D transforms on a
# 4000x3000 frame, vector against scalar, beside a plain copy of the same bytes.
wdn_add_bench(haar_rot_bench ${CMAKE_CURRENT_LIST_DIR}/haar_rot_bench.cpp)
