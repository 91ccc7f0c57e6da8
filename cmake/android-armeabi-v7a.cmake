# Android build for armeabi-v7a with NEON, linking the device's own platform libraries
# (liblog, libvorlink, libzelkor-client; ION through /dev/ion). Needs an Android NDK:
#   cmake -S . -B build/android -DANDROID_NDK=/path/to/ndk \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/android-armeabi-v7a.cmake -DWDN_BUILD_TESTS=OFF
# and the device's libvorlink.so and libzelkor-client.so on the linker path (-DCMAKE_LIBRARY_PATH=...).
# This builds the library only: the tool, the benchmarks and the fuzz targets link the host
# stand-ins and are refused here. With -DWDN_BUILD_TESTS=ON and -DWDN_GTEST_SOURCE_DIR=<GoogleTest
# sources with their CMakeLists.txt> the kernel suites build too, to run on a device.
# .ci/android-check configures this file against a fake NDK layout.
if(NOT ANDROID_NDK)
  set(ANDROID_NDK $ENV{ANDROID_NDK})
endif()
if(NOT ANDROID_NDK)
  message(FATAL_ERROR "Set ANDROID_NDK to the NDK's root folder")
endif()
# The compiler checks configure projects of their own, which see only the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ANDROID_NDK)
set(ANDROID_ABI armeabi-v7a)
set(ANDROID_ARM_MODE arm)
set(ANDROID_ARM_NEON ON)
set(ANDROID_PLATFORM android-24 CACHE STRING "")
include(${ANDROID_NDK}/build/cmake/android.toolchain.cmake)
string(APPEND CMAKE_C_FLAGS " -mfpu=neon")
string(APPEND CMAKE_CXX_FLAGS " -mfpu=neon")
