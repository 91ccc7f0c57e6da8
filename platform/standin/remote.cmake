# Remote-call stand-in (libvorlink.so): serves the "adsp_denoise" module on the host.
add_library(wdn_vorlink SHARED ${CMAKE_CURRENT_SOURCE_DIR}/standin/vorlink_standin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/standin/adsp_module.cpp)
set_target_properties(wdn_vorlink PROPERTIES OUTPUT_NAME vorlink)
target_include_directories(wdn_vorlink PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(wdn_vorlink PRIVATE Threads::Threads)
