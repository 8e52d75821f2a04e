# One static library per source folder; every .cpp directly in the folder is part of it,
# so adding a class pair needs no build-file edit. EXCLUDE names files (relative to the
# source root) that another library of the tree builds instead. A subfolder that is a layer of
# its own (oscillator/render) is a library of its own: veltrane_oscillator_render.
function(veltrane_folder_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(_x IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  string(REPLACE "/" "_" _name "${folder}")
  set(_target veltrane_${_name})
  if(_srcs)
    add_library(${_target} STATIC ${_srcs})
    target_include_directories(${_target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${_target} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${_target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# A static library of named files (relative to the source root) that lives below its
# folder's own library.
function(veltrane_files_library name)
  cmake_parse_arguments(ARG "" "" "FILES;DEPENDS" ${ARGN})
  list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(veltrane_${name} STATIC ${ARG_FILES})
  target_include_directories(veltrane_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(veltrane_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# The product's libraries compile the standard headers their sources use most once, as a
# precompiled header, instead of once per source (most of a typical source's compile time is
# reading headers). With the native GCC the machine code is the same either way (the stripped
# Veltrane.so differs from one built without only in its build id). Not so with mingw-w64: its
# stdio functions, inline in C++, then come out as local copies in each object instead of one
# shared definition, another Veltrane.dll; the Windows builds go without. Libraries with the
# same options share one header, made by a library of no code of their own (veltrane_pch,
# veltrane_pch_2, ...); a library with options of its own (-O3) gets one of its own. A source
# that compiles a stretch for a wider instruction set (VELTRANE_TARGET_BEGIN) includes headers
# inside that stretch on purpose and goes without, as does a source with optimisation options
# of its own. ccache caches no compilation that reads a precompiled header unless told to, so a
# build with ccache as its compiler launcher goes without.
set(_veltrane_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" OR WIN32)
  set(_veltrane_pch_default OFF)
endif()
option(VELTRANE_PCH "Precompile the standard headers of the product's libraries" ${_veltrane_pch_default})
set(VELTRANE_PCH_HEADERS <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <memory>
                         <new> <string> <utility> <vector>)

function(veltrane_library_pch target)
  get_target_property(_type ${target} TYPE)
  if(NOT VELTRANE_PCH OR _type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  set(_with 0)
  foreach(_s IN LISTS _srcs)
    if(NOT _s MATCHES "\\.cpp$")
      continue()
    endif()
    get_source_file_property(_opts ${_s} COMPILE_OPTIONS)
    file(STRINGS ${_s} _wide REGEX "VELTRANE_TARGET_BEGIN" LIMIT_COUNT 1)
    if(_wide OR (_opts AND _opts MATCHES "-O"))
      set_source_files_properties(${_s} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    else()
      math(EXPR _with "${_with} + 1")
    endif()
  endforeach()
  if(_with EQUAL 0)
    return()
  endif()
  # The shared header of the libraries with this target's own options and definitions.
  get_target_property(_own_opts ${target} COMPILE_OPTIONS)
  get_target_property(_own_defs ${target} COMPILE_DEFINITIONS)
  if(NOT _own_opts)
    set(_own_opts "")
  endif()
  if(NOT _own_defs)
    set(_own_defs "")
  endif()
  string(REPLACE ";" "," _key "${_own_opts}|${_own_defs}")
  get_property(_keys GLOBAL PROPERTY VELTRANE_PCH_KEYS)
  list(FIND _keys "${_key}" _index)
  if(_index EQUAL -1)
    list(LENGTH _keys _index)
    set_property(GLOBAL APPEND PROPERTY VELTRANE_PCH_KEYS "${_key}")
  endif()
  set(_host veltrane_pch)
  if(_index GREATER 0)
    math(EXPR _n "${_index} + 1")
    set(_host veltrane_pch_${_n})
  endif()
  if(NOT TARGET ${_host})
    add_library(${_host} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHost.cpp)
    # Exactly the target's options and definitions (the folder's own included).
    set_target_properties(${_host} PROPERTIES COMPILE_OPTIONS "${_own_opts}" COMPILE_DEFINITIONS "${_own_defs}")
    target_precompile_headers(${_host} PRIVATE ${VELTRANE_PCH_HEADERS})
  endif()
  # (CMake adds -Winvalid-pch: a header the compiler could not use would be told.)
  target_precompile_headers(${target} REUSE_FROM ${_host})
endfunction()
