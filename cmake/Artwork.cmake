# The editor's images are drawn at build time by tools/artgen (built for the build machine)
# and built into the binaries that show them: veltrane_embed_art(<target>) adds them. Linux:
# an assembly file with the PNG bytes and a lookup table; Windows: a resource script.
find_file(VELTRANE_FONT_REGULAR LiberationSans-Regular.ttf
          PATHS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_file(VELTRANE_FONT_BOLD LiberationSans-Bold.ttf
          PATHS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELTRANE_FONT_REGULAR OR NOT VELTRANE_FONT_BOLD)
  message(FATAL_ERROR "Liberation Sans not found: run scripts/install-deps (fonts-liberation2)")
endif()

# Another build of the same tree can lend its drawn images (VELTRANE_ART_FROM = its art/
# folder): the sanitizer and Windows builds of CI draw nothing again.
set(VELTRANE_ART_FROM "" CACHE PATH "Folder of images drawn by another build of this tree (its art/), used instead of drawing")
if(VELTRANE_ART_FROM)
  set(_art_dir ${VELTRANE_ART_FROM})
else()
  set(_art_dir ${CMAKE_BINARY_DIR}/art)
endif()
set(_art_outputs ${_art_dir}/VeltraneArt.S ${_art_dir}/VeltraneArt.cpp ${_art_dir}/VeltraneArt.rc)
if(VELTRANE_ART_FROM)
  foreach(_f IN LISTS _art_outputs)
    if(NOT EXISTS ${_f})
      message(FATAL_ERROR "VELTRANE_ART_FROM: ${_f} is missing (build the other tree's images first)")
    endif()
  endforeach()
else()
  file(GLOB _artgen_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/artgen/*.cpp ${CMAKE_SOURCE_DIR}/tools/artgen/*.h)
  if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(_artgen_build ${CMAKE_BINARY_DIR}/artgen-host)
    ExternalProject_Add(artgen_host
      SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/artgen
      BINARY_DIR ${_artgen_build}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -G Ninja
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      BUILD_BYPRODUCTS ${_artgen_build}/artgen)
    set(_artgen ${_artgen_build}/artgen)
    set(_artgen_dep artgen_host)
  else()
    set(VELTRANE_ROOT ${CMAKE_SOURCE_DIR})
    add_subdirectory(${CMAKE_SOURCE_DIR}/tools/artgen ${CMAKE_BINARY_DIR}/artgen)
    set(_artgen $<TARGET_FILE:artgen>)
    set(_artgen_dep artgen)
  endif()
  add_custom_command(OUTPUT ${_art_outputs}
    COMMAND ${_artgen} ${_art_dir} ${VELTRANE_FONT_REGULAR} ${VELTRANE_FONT_BOLD}
    DEPENDS ${_artgen_dep} ${_artgen_sources} ${CMAKE_SOURCE_DIR}/editor/ArtCatalog.cpp
            ${CMAKE_SOURCE_DIR}/editor/PanelLayout.cpp
    COMMENT "Drawing the editor's images"
    VERBATIM)
endif()

if(WIN32)
  enable_language(RC)
  add_library(veltrane_art OBJECT ${_art_dir}/VeltraneArt.rc)
else()
  enable_language(ASM)
  add_library(veltrane_art OBJECT ${_art_dir}/VeltraneArt.S ${_art_dir}/VeltraneArt.cpp)
  target_include_directories(veltrane_art PRIVATE ${CMAKE_SOURCE_DIR})
  set_source_files_properties(${_art_dir}/VeltraneArt.S PROPERTIES OBJECT_DEPENDS "${_art_dir}/VeltraneArt.cpp")
endif()

# The images go into the binary itself (not through a static library, whose members the
# linker would leave out).
function(veltrane_embed_art target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:veltrane_art>)
  add_dependencies(${target} veltrane_art)
endfunction()
