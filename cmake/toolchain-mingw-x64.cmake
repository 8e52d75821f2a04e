# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (posix thread model,
# which brings std::thread and std::mutex). Use: cmake -DCMAKE_TOOLCHAIN_FILE=<this file>
set(VELTRANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(VELTRANE_MINGW_PROCESSOR x86_64)
set(VELTRANE_MINGW_DEPS mingw-x64)
include(${CMAKE_CURRENT_LIST_DIR}/MingwCommon.cmake)
