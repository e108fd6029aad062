# Cross build for 64-bit ARM Linux with Debian's cross compiler and the arm64
# libraries of a multiarch install. The test programs run under qemu-user
# with the multiarch loader and C library in /lib, not the cross compiler's
# copies in /usr/aarch64-linux-gnu: those may be of another Debian revision
# than the libc6:arm64 that the arm64 libraries pull in, and a loader of one
# revision with a C library of another leaves a forked child spinning.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# Tools such as the emulator come from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
