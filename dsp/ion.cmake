# ION shared buffers: allocation, mapping and release through the ION device.
wdn_add_family(ion ${CMAKE_CURRENT_LIST_DIR}/ion_buffer.cpp)
