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
