# Cross build for 32-bit Windows with Debian's mingw-w64 (the POSIX-threads variant); tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s") # a release carries no symbols: a third of the size

# The Wine loader the tests run this target's programs with: cmake/wine32-emulated.sh where the kernel runs
# no 32-bit programs.
set(COMSETUP_WINE wine CACHE STRING "The Wine loader that runs the 32-bit test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${COMSETUP_WINE})
