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

# Lets `ctest` in a cross build folder run the executables under Wine.
find_program(VELTRANE_WINE wine)
if(VELTRANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRANE_WINE})
endif()
