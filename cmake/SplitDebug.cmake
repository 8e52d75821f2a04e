# What users are handed carries no debug information: after linking, a target's debug
# information moves into <file>.debug beside it (objcopy --only-keep-debug), and the file itself
# is stripped and names its debug file (--add-gnu-debuglink), where debuggers and crash tools
# look for it. Sanitizer builds keep everything in place for their reports.
option(VELTRANE_SPLIT_DEBUG "Strip the plug-in and keep its debug information in a separate file" ON)

function(veltrane_split_debug target)
  if(NOT VELTRANE_SPLIT_DEBUG OR VELTRANE_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(WARNING "no objcopy: ${target} keeps its debug information")
    return()
  endif()
  set(_file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${_file} ${_file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded --add-gnu-debuglink=${_file}.debug ${_file}
    COMMENT "Stripping $<TARGET_FILE_NAME:${target}>; its debug information goes to $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()
