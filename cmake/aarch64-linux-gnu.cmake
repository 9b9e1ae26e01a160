# Cross build for 64-bit ARM Linux with Debian's tool chain
# (g++-aarch64-linux-gnu) and the arm64 libraries of the multiarch system:
#   cmake -B build-aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
# Programs and tests run through qemu-aarch64 (Debian's qemu-user) with the
# arm64 loader and libraries of the multiarch system; the cross tool chain's
# own loader (-L /usr/aarch64-linux-gnu) belongs to another build of the C
# library than the libc.so.6 it then finds, and a new thread spins for ever.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)

# Headers are shared in /usr/include; libraries, their CMake and pkg-config
# files come from the arm64 folders only, never from the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu/cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
