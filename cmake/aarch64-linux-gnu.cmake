# Cross build for 64-bit ARM Linux with Debian's aarch64-linux-gnu toolchain.
#
# Target executables run on this machine through the user-mode emulator,
# started explicitly (no binfmt_misc is assumed).  CTest, the test discovery
# and every test that starts the program itself go through
# CMAKE_CROSSCOMPILING_EMULATOR; -L points the emulator at the target's
# dynamic loader and libraries for the test executables, which are not linked
# statically.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(POINTSIDE_TARGET_TRIPLE aarch64-linux-gnu)
set(POINTSIDE_TARGET_SYSROOT /usr/${POINTSIDE_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${POINTSIDE_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${POINTSIDE_TARGET_TRIPLE}-g++)

# Headers, libraries and packages come from the target's tree only; programs
# run at build time are the build machine's.
set(CMAKE_FIND_ROOT_PATH ${POINTSIDE_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(POINTSIDE_QEMU_AARCH64 qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(NOT POINTSIDE_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 not found: install qemu-user to run the target's tests")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${POINTSIDE_QEMU_AARCH64} -L ${POINTSIDE_TARGET_SYSROOT})
