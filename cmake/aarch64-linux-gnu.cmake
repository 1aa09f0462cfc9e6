# Cross-compiling for arm64 Linux with Debian's aarch64-linux-gnu compilers; the tests run
# under user-mode emulation (qemu-aarch64), with the cross C library as its prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILL_CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILL_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUILL_CROSS_PREFIX}-g++)
set(QUILL_DEBIAN_ARCHITECTURE arm64)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${QUILL_CROSS_PREFIX})
