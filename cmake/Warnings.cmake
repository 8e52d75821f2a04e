# Flags that hold for every target of the project.
# -ffp-contract=off: formulas are specified in exact single/double precision and
# must give the same numbers on every build, so no fused multiply-adds.
add_compile_options(-Wall -Wextra -ffp-contract=off)
# Debug information serves backtraces and profiles, which need line tables and function ranges
# only: tracking where each local variable lives through optimised code took a sixth of the
# compile time, a third in the render kernels. The machine code is the same either way.
add_compile_options($<$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<COMPILE_LANG_AND_ID:C,GNU>>:-fno-var-tracking>)
# The plug-in exports its entry point only, so nothing can stand in for one of its functions:
# GCC may then inline and specialise them across the library's own calls, as it would in an
# executable (about 2 % of the audio path; the arithmetic is the same).
add_compile_options($<$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<COMPILE_LANG_AND_ID:C,GNU>>:-fno-semantic-interposition>)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR (MINGW AND CMAKE_SIZEOF_VOID_P EQUAL 4))
  # x87 arithmetic would round differently from the x64 build.
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(VELTRANE_SANITIZE)
  add_compile_options(-fsanitize=${VELTRANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VELTRANE_SANITIZE})
endif()
if(MINGW)
  # The DLLs and test executables must need nothing beyond the system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
