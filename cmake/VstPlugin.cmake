# Turns a SHARED library target into a VST 2.4 plug-in: the library defines VSTPluginMain
# (platform/vst/PluginEntry.h) and exports it under that name and as "main".
# Windows: a .def file, which works for x64 and x86 alike (x86 C names carry an underscore,
# so a symbol alias would not). Linux: the linker adds "main" as a second name and a version
# script keeps every other symbol local.
function(veltrane_vst_plugin target)
  set(_dir ${PROJECT_SOURCE_DIR}/platform/vst)
  set_target_properties(${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${target} PRIVATE ${_dir}/vst-exports.def)
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--defsym=main=VSTPluginMain"
                        "LINKER:--version-script=${_dir}/vst-exports.map")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_dir}/vst-exports.map)
  endif()
endfunction()
