# Cross-building 64-bit Windows programs with Debian's MinGW-w64 (posix threads).
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...   (scripts/build-windows does this)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RADUZIZO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RADUZIZO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RADUZIZO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RADUZIZO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RADUZIZO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables and the programs under test run under Wine (ctest, add_test with a target).
find_program(RADUZIZO_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(RADUZIZO_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RADUZIZO_WINE64})
endif()

# Static run time: the programs need no MinGW DLL beside them, only Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
