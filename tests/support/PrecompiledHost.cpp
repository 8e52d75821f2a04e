// The test executables' precompiled header is built with this file (cmake/Testing.cmake,
// veltrane_test_pch); it holds no tests.
