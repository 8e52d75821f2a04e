# Cross build for 32-bit Windows with Debian's mingw-w64 compilers (posix thread model).
# SSE2 arithmetic instead of x87, so that both Windows builds compute the same numbers.
set(VELTRANE_MINGW_TRIPLET i686-w64-mingw32)
set(VELTRANE_MINGW_PROCESSOR x86)
set(VELTRANE_MINGW_DEPS mingw-x86)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/MingwCommon.cmake)
