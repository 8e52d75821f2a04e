# Copies the factory library (bank folders of FXP files) into a plug-in's library folder:
#   cmake -DFROM=<built library> -DTO=<plug-in folder>/Veltrane -P InstallLibrary.cmake
# Used by scripts/install-plugin, `cmake --install` and the Windows build folder.
#
# A preset the user changed is never overwritten: where a file of the same name differs from the
# shipped one, it is kept and the shipped preset goes beside it under the first free name
# "<name> (k).fxp" (k = 2..99), as the bank conversion writes beside a file it did not write.
# A shipped preset already there under one of those names is not written again, and a file that
# differs only in its rating (the word at byte 24, which the browser rewrites) is the same
# preset. Files the user added are left alone.
if(NOT FROM OR NOT TO)
  message(FATAL_ERROR "InstallLibrary.cmake: FROM and TO are needed")
endif()
# Relative folders are taken from where the script runs.
get_filename_component(FROM "${FROM}" ABSOLUTE BASE_DIR "$ENV{PWD}")
get_filename_component(TO "${TO}" ABSOLUTE BASE_DIR "$ENV{PWD}")
if(NOT IS_DIRECTORY "${FROM}")
  message(FATAL_ERROR "InstallLibrary.cmake: no built library in ${FROM}")
endif()

# The file's bytes as hex without its rating word (bytes 24..27 of the 60-byte header).
function(_preset_content path out)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" n)
  if(n GREATER 56)
    string(SUBSTRING "${hex}" 0 48 head)
    string(SUBSTRING "${hex}" 56 -1 tail)
    set(hex "${head}${tail}")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _shipped RELATIVE "${FROM}" "${FROM}/*.fxp")
list(SORT _shipped)
set(_written 0)
set(_beside 0)
foreach(rel IN LISTS _shipped)
  get_filename_component(_dir "${rel}" DIRECTORY)
  get_filename_component(_name "${rel}" NAME_WE)
  file(MAKE_DIRECTORY "${TO}/${_dir}")
  set(_target "${TO}/${rel}")
  if(NOT EXISTS "${_target}")
    file(COPY_FILE "${FROM}/${rel}" "${_target}")
    math(EXPR _written "${_written} + 1")
    continue()
  endif()
  _preset_content("${FROM}/${rel}" _new)
  _preset_content("${_target}" _old)
  if(_new STREQUAL _old)
    continue()
  endif()
  # Changed by the user: the shipped one beside it, unless it is there already.
  set(_placed FALSE)
  foreach(k RANGE 2 99)
    set(_other "${TO}/${_dir}/${_name} (${k}).fxp")
    if(EXISTS "${_other}")
      _preset_content("${_other}" _there)
      if(_there STREQUAL _new)
        set(_placed TRUE)
        break()
      endif()
    else()
      file(COPY_FILE "${FROM}/${rel}" "${_other}")
      message(STATUS "kept your changed ${_dir}/${_name}.fxp; the shipped preset is ${_dir}/${_name} (${k}).fxp")
      math(EXPR _beside "${_beside} + 1")
      set(_placed TRUE)
      break()
    endif()
  endforeach()
  if(NOT _placed)
    message(WARNING "${_dir}/${_name}.fxp: no free name beside your changed preset; the shipped one was not installed")
  endif()
endforeach()
file(MAKE_DIRECTORY "${TO}/my sounds")
list(LENGTH _shipped _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "InstallLibrary.cmake: no presets in ${FROM}")
endif()
message(STATUS "factory library in ${TO}: ${_count} presets, ${_written} new, ${_beside} beside changed ones")
