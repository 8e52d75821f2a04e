#pragma once
// A stretch of a file compiled for a wider instruction set than the build's (a kernel form
// chosen at run time): VELTRANE_TARGET_BEGIN("avx2") ... VELTRANE_TARGET_END, with GCC or Clang.
// Every function between them, the inline ones of headers included there too, is built for
// that set.

#define VELTRANE_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define VELTRANE_TARGET_BEGIN(isa) \
  VELTRANE_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define VELTRANE_TARGET_END VELTRANE_PRAGMA(clang attribute pop)
#elif defined(__GNUC__)
#define VELTRANE_TARGET_BEGIN(isa) VELTRANE_PRAGMA(GCC push_options) VELTRANE_PRAGMA(GCC target(isa))
#define VELTRANE_TARGET_END VELTRANE_PRAGMA(GCC pop_options)
#else
#define VELTRANE_TARGET_BEGIN(isa)
#define VELTRANE_TARGET_END
#endif
