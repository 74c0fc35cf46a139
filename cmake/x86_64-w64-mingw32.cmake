# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain, the
# posix-thread flavour (std::thread and std::mutex need it).
#
# Target executables run on this machine under Wine, started explicitly
# through the 64-bit loader (the `wine` wrapper would look for the 32-bit
# Wine too).  CTest, the test discovery and every test that starts the program
# itself go through CMAKE_CROSSCOMPILING_EMULATOR.  tests/windows/wine_ctest.sh
# prepares a throwaway Wine prefix and a server for a whole test run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(POINTSIDE_TARGET_TRIPLE x86_64-w64-mingw32)
set(POINTSIDE_TARGET_SYSROOT /usr/${POINTSIDE_TARGET_TRIPLE})

set(CMAKE_C_COMPILER ${POINTSIDE_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${POINTSIDE_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${POINTSIDE_TARGET_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH ${POINTSIDE_TARGET_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(POINTSIDE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT POINTSIDE_WINE64)
  message(FATAL_ERROR "/usr/lib/wine/wine64 not found: install wine64 to run the target's tests")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${POINTSIDE_WINE64})

# Every program linked statically, tests included: Wine then finds the C++
# run-time in the executable instead of looking for MinGW's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
