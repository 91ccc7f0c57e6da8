# Whole frames through the entry point, beside one copy of the frame's bytes, with the time of each
# kernel, copy and segment measured through link-time wrappers (frame_probe.cpp).
wdn_add_bench(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/frame_probe.cpp)
target_link_libraries(frame_bench PRIVATE wdn_perf_lock wdn_ion_device wdn_vorlink)
set(WDN_PROBE_WRAPS "")
foreach(fn haar_dsp dwt53_dsp denoise_dsp chroma_dsp memcpy wavelet_denoising_arm_segment
           wavelet_denoising_nox_segment dynamic_work_partition_execute)
  list(APPEND WDN_PROBE_WRAPS "-Wl,--wrap=${fn}")
endforeach()
target_link_options(frame_bench PRIVATE -rdynamic ${WDN_PROBE_WRAPS})
