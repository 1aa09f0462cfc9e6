# Cross-compiling for armhf Linux with Debian's arm-linux-gnueabihf compilers; the tests run
# under user-mode emulation (qemu-arm), with the cross C library as its prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(QUILL_CROSS_PREFIX arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${QUILL_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUILL_CROSS_PREFIX}-g++)
set(QUILL_DEBIAN_ARCHITECTURE armhf)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${QUILL_CROSS_PREFIX})
