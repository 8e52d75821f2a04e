#pragma once
// SSE2 is the floor of every build: Linux x86-64, Windows x64, and Windows x86 built with
// -msse2 -mfpmath=sse (cmake/Warnings.cmake, cmake/toolchain-mingw-x86.cmake). The vector code
// has no form without it, and x87 arithmetic would round differently from the other builds, so
// a build without either stops here rather than giving other samples.
#if !defined(__SSE2__) && !defined(_M_X64) && !(defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#error "Veltrane needs SSE2: build x86 targets with -msse2 -mfpmath=sse"
#endif
#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE2_MATH__)
#error "Veltrane needs SSE2 arithmetic: build x86 targets with -mfpmath=sse"
#endif
#include <emmintrin.h>
