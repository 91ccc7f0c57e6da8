# ION device stand-in: answers the allocator's requests with real shared memory.
add_library(wdn_ion_device SHARED ${CMAKE_CURRENT_SOURCE_DIR}/standin/ion_device_standin.cpp)
set_target_properties(wdn_ion_device PROPERTIES OUTPUT_NAME ion-device)
target_include_directories(wdn_ion_device PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(wdn_ion_device PRIVATE Threads::Threads)
