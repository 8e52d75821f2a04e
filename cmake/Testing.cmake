# GoogleTest is built from Debian's source package (/usr/src/googletest), so that the
# same tests also build with the mingw-w64 cross compilers.
set(VELTRANE_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source folder")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# No test uses GoogleMock: it is not built.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${VELTRANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# Options for the test executables' own sources only, after the build type's: light
# optimisation and line tables. Their run time goes into the product's code, which keeps the
# build type's options; the test sources then compile in about half the time (the sanitizer
# builds compile them unoptimised). Line tables are all a failing test's backtrace needs.
set(VELTRANE_TEST_COMPILE_OPTIONS "-O1;-g1" CACHE STRING "Extra compile options of the test executables' sources")
# GoogleTest is test code too: its library compiles with the same options as the tests.
if(VELTRANE_TEST_COMPILE_OPTIONS)
  target_compile_options(gtest PRIVATE ${VELTRANE_TEST_COMPILE_OPTIONS})
  target_compile_options(gtest_main PRIVATE ${VELTRANE_TEST_COMPILE_OPTIONS})
endif()

# A build that runs only some tests can compile only their files: VELTRANE_TEST_SOURCES lists
# them (paths below tests/, e.g. shell/CmdBufferTest.cpp); a folder with none of them makes no
# executable. The ThreadSanitizer build compiles the files that start threads that way
# (scripts/thread-tests --files).
set(VELTRANE_TEST_SOURCES "" CACHE STRING "Only these test sources (below tests/), or every one when empty")

# The test executables compile as unity builds: each batch of their sources is one compilation,
# so GoogleTest's and our headers are read once a batch instead of once a file (most of their
# compile time). Every test file therefore keeps its file-local names in a namespace named after
# the file. A batch of 8 keeps two cores busy on the smaller folders.
option(VELTRANE_TEST_UNITY "Compile the test executables' sources in batches (unity build)" ON)
set(VELTRANE_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per unity batch")

# The test executables' sources share one precompiled header: GoogleTest's and the standard
# library's headers the tests use most, read once per build instead of once per batch (a second
# or more of each batch's compile). It is compiled once, in veltrane_test_pch, an executable of
# no tests with the test executables' options, and reused by every test executable. ccache
# caches no compilation that reads a precompiled header unless told to, so a build with ccache
# as its compiler launcher goes without it.
set(_veltrane_test_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(_veltrane_test_pch_default OFF)
endif()
option(VELTRANE_TEST_PCH "Precompile GoogleTest's and the standard headers of the test executables" ${_veltrane_test_pch_default})
set(VELTRANE_TEST_PCH_HEADERS
    <gtest/gtest.h> <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <memory> <optional> <random> <string> <thread> <vector>)

# The target the test executables take their precompiled header from (created with the first).
function(veltrane_test_pch_host)
  if(TARGET veltrane_test_pch)
    return()
  endif()
  add_executable(veltrane_test_pch EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledHost.cpp)
  target_link_libraries(veltrane_test_pch PRIVATE GTest::gtest_main)
  if(VELTRANE_TEST_COMPILE_OPTIONS)
    target_compile_options(veltrane_test_pch PRIVATE ${VELTRANE_TEST_COMPILE_OPTIONS})
  endif()
  target_precompile_headers(veltrane_test_pch PRIVATE ${VELTRANE_TEST_PCH_HEADERS})
endfunction()

# One test executable per tests/<folder>; every .cpp in it is part of the executable, and
# every .cpp of the subfolders SUBFOLDERS names (the tests of a source subfolder's library).
function(veltrane_folder_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SUBFOLDERS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(_sub IN LISTS ARG_SUBFOLDERS)
    file(GLOB _subsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${_sub}/*.cpp)
    list(APPEND _srcs ${_subsrcs})
  endforeach()
  if(VELTRANE_TEST_SOURCES)
    set(_only ${VELTRANE_TEST_SOURCES})
    list(TRANSFORM _only PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set(_kept)
    foreach(_s IN LISTS _srcs)
      if(_s IN_LIST _only)
        list(APPEND _kept ${_s})
      endif()
    endforeach()
    set(_srcs ${_kept})
  endif()
  if(NOT _srcs)
    return()
  endif()
  set(_target tests_${folder})
  add_executable(${_target} ${_srcs} ${PROJECT_SOURCE_DIR}/tests/support/OwnSettingsFolder.cpp)
  target_link_libraries(${_target} PRIVATE ${ARG_DEPENDS} GTest::gtest_main)
  target_include_directories(${_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(VELTRANE_TEST_UNITY)
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELTRANE_TEST_UNITY_BATCH})
    # GCC takes the included test files for headers and warns of every fixture in an unnamed
    # namespace that a test class derives from.
    target_compile_options(${_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(VELTRANE_TEST_COMPILE_OPTIONS)
    target_compile_options(${_target} PRIVATE ${VELTRANE_TEST_COMPILE_OPTIONS})
  endif()
  if(VELTRANE_TEST_PCH)
    veltrane_test_pch_host()
    # (CMake adds -Winvalid-pch: a header the compiler could not use would be told.)
    target_precompile_headers(${_target} REUSE_FROM veltrane_test_pch)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${_target} COMMAND ${_target})
  else()
    # Settings persist between plug-in instances (the editor's size among them): each folder's
    # tests keep theirs apart, and each test process in a folder of its own below that one.
    # A library the product makes for itself where it cannot write beside the plug-in goes
    # to the test folder too, never to the user's own data folder.
    gtest_discover_tests(${_target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "VELTRANE_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-tmp/xdg-config/${folder};XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-tmp/xdg-data/${folder}")
  endif()
endfunction()
