# The 32-bit ARM package, for every Raspberry Pi from the Pi 1 and Zero
# (ARMv6, ARM1176) to the Pi 5 under Raspberry Pi OS 32-bit, and for
# Debian's armhf. Debian's armhf libraries are ARMv7 Thumb-2 code, which an
# ARMv6 core cannot run; Raspberry Pi OS's are ARMv6 but not at hand here.
# So the program is built for ARMv6 in ARM state with Debian's armel
# compilers (whose libraries are ARMv5, which ARMv6 runs) and linked
# statically: it needs no library of the system it is installed on, hard
# float or soft. (ARMv6 has the exclusive loads and stores that lock-free
# atomics need, which the armel baseline, ARMv5, lacks.) The tests run under
# user-mode emulation of an ARM1176 (qemu-arm -cpu arm1176), with the armel
# C library as the prefix for the test programs, which are not static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(QUILL_CROSS_PREFIX arm-linux-gnueabi)
set(CMAKE_C_COMPILER ${QUILL_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${QUILL_CROSS_PREFIX}-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv6 -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -marm")
set(QUILL_DEBIAN_ARCHITECTURE armhf)
set(QUILL_STATIC_PROGRAM ON)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176 -L /usr/${QUILL_CROSS_PREFIX})
