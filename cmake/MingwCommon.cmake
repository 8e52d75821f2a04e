# Shared part of the mingw-w64 toolchain files; expects VELTRANE_MINGW_TRIPLET,
# VELTRANE_MINGW_PROCESSOR and VELTRANE_MINGW_DEPS to be set.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)
set(CMAKE_SYSTEM_PROCESSOR ${VELTRANE_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER   ${VELTRANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${VELTRANE_MINGW_TRIPLET}-windres)

# Libraries built by scripts/build-libpng-mingw live in build-deps/<width>; Debian's
# mingw packages (zlib) live under /usr/<triplet>.
get_filename_component(_veltrane_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(VELTRANE_DEPS_PREFIX "${_veltrane_root}/build-deps/${VELTRANE_MINGW_DEPS}" CACHE PATH
    "Prefix holding the cross-built third-party libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${VELTRANE_MINGW_TRIPLET} ${VELTRANE_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything links statically: pick libz.a rather than the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Lets `ctest` in a cross build folder run the executables under Wine (scripts/windows-test
# sets up the prefix). Debian's /usr/bin/wine always starts the 32-bit loader when wine32 is
# installed, so 64-bit executables go straight to the 64-bit loader.
if(CMAKE_SIZEOF_VOID_P EQUAL 8 OR VELTRANE_MINGW_PROCESSOR STREQUAL "x86_64")
  find_program(VELTRANE_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VELTRANE_WINE NAMES wine64 wine)
else()
  find_program(VELTRANE_WINE NAMES wine)
endif()
if(VELTRANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRANE_WINE})
endif()
