# Cross build for 64-bit little-endian POWER Linux with Debian's cross
# compiler and the ppc64el libraries of a multiarch install; the tests run
# under qemu-user with the multiarch loader and C library, as
# cmake/aarch64-linux-gnu.cmake says why.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)

set(CMAKE_C_COMPILER powerpc64le-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le -L /)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
