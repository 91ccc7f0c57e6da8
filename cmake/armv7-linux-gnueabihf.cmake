# Cross build for ARMv7-A with NEON (hard float). Tests run under qemu user emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# -fno-schedule-insns: gcc's scheduling pass before register allocation stretches the live ranges
# of the NEON kernels' vectors past the 16 Q registers (the 5/3 tile steps keep 16 to 32 vectors
# in flight), and the allocator then spills them: without that pass a steady 12 MP frame runs 14 %
# fewer instructions, with half the stack accesses (bench/README.md). The pass after allocation,
# which cannot add spills, stays.
set(WDN_ARM_FLAGS "-march=armv7-a -mfpu=neon -mfloat-abi=hard -fno-schedule-insns")
set(CMAKE_C_FLAGS_INIT "${WDN_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${WDN_ARM_FLAGS}")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -L /usr/arm-linux-gnueabihf)
