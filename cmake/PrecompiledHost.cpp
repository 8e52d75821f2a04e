// The product libraries' shared precompiled header is built with this file
// (cmake/FolderLibrary.cmake, veltrane_library_pch); it holds no code.
