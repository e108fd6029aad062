# Cross build for 32-bit ARM Linux (hard-float, Debian's armhf baseline,
# which promises no Advanced SIMD) with Debian's cross compiler and the armhf
# libraries of a multiarch install; the tests run under qemu-user with the
# multiarch loader and C library, as cmake/aarch64-linux-gnu.cmake says why.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
