# Client side of the DSP module "adsp_denoise": handle cache, method stubs, interface descriptor.
wdn_add_family(remote
  ${CMAKE_CURRENT_SOURCE_DIR}/adsp_denoise_stub.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/adsp_denoise_slim.cpp)
