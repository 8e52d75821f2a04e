// The quad kernels (GenVeltraneQuadKernel.h) once more, compiled for AVX-512 (F, DQ, VL) and
// chosen at run time: the same 256-bit operations as the AVX2 build, now with 32 vector
// registers (the per-sample filter pass keeps its states out of memory) and the band
// filter's state limits in one instruction each. Every value to the bit as the AVX2 form.
// (On 64-bit Windows the build has the assembler encode aligned moves as unaligned, as for
// the AVX2 file.)
#include "oscillator/GenVeltraneQuad.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define VELTRANE_GV_WIDE512 1
#endif

#ifdef VELTRANE_GV_WIDE512

namespace genveltrane::wide512 {
bool available() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl");
}
}  // namespace genveltrane::wide512

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl")
#endif
#define VELTRANE_QUAD_VEX 1
#include "oscillator/GenVeltraneQuadKernel.h"

#include "oscillator/GenVeltraneAvxQuadOps.h"

namespace {

struct Avx512QuadOps : AvxQuadOps {
  // min(max(x, -l), l) for a lane that is not a NaN: the smaller magnitude of x and l, with
  // the sign of x (a -0 stays -0, as through max and min).
  static F8 clampSym8(F8 x, float l) { return _mm256_range_ps(x, _mm256_set1_ps(l), 0x2); }
};

}  // namespace

namespace genveltrane::wide512 {
void quadSamples(Quad& q, int count) { quadSamplesT<Avx512QuadOps>(q, count); }
void quadFilters(Quad& q, const QuadFilterIn& in, int count) { quadFiltersT<Avx512QuadOps>(q, in, count); }
void quadFiltersWithRaw(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount) {
  quadFiltersT<Avx512QuadOps>(q, in, count, raw, rawCount);
}
}  // namespace genveltrane::wide512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace genveltrane::wide512 {
bool available() { return false; }
void quadSamples(Quad&, int) {}
void quadFilters(Quad&, const QuadFilterIn&, int) {}
void quadFiltersWithRaw(Quad&, const QuadFilterIn&, int, const RawPass&, int) {}
}  // namespace genveltrane::wide512

#endif
