# ION allocator against the device stand-in. The allocator's calls to the device, mmap, munmap
# and close are wrapped so that the tests see the order in which resources are taken and given back.
wdn_add_test(ion_tests ${CMAKE_CURRENT_LIST_DIR}/ion_tests.cpp
  LIBS wdn_ion
  LINK_OPTIONS -Wl,--wrap=ion_device_open -Wl,--wrap=ion_device_ioctl -Wl,--wrap=mmap
               -Wl,--wrap=munmap -Wl,--wrap=close)
