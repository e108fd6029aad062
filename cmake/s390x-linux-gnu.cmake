# Cross build for 64-bit IBM Z Linux, big-endian, with Debian's cross
# compiler. Its libraries come from a root unpacked from Debian's own s390x
# packages (tools/make-sysroot s390x build/sysroot-s390x), since on Debian 12
# they cannot be installed beside the amd64 ones. The compiler keeps its own
# C library to build against; the tests run under qemu-user with the root's
# loader and C library, which are of one revision.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

get_filename_component(negate_s390x_root "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-s390x"
                       ABSOLUTE)
if(NOT EXISTS "${negate_s390x_root}/.packages")
  message(FATAL_ERROR "No s390x root: make it with tools/make-sysroot s390x build/sysroot-s390x")
endif()

# Headers and libraries are looked for in the root only, tools on the build machine.
set(CMAKE_FIND_ROOT_PATH "${negate_s390x_root}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The root's libraries find the libraries they load in the root too.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${negate_s390x_root}/lib/s390x-linux-gnu:${negate_s390x_root}/usr/lib/s390x-linux-gnu")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L "${negate_s390x_root}")
