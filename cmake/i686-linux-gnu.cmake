# Cross build for 32-bit x86 Linux with Debian's cross compiler and the i386
# libraries of a multiarch install. The programs and tests run natively on
# an x86-64 kernel that has its 32-bit interface, so no emulator is named,
# and the sandbox's filter loads for real on that second system-call ABI.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
