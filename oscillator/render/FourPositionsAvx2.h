#pragma once
// The table positions of four samples in AVX2 registers, shared by the AVX2 files
// (KernelsAvx2.cpp, HeldStillStep.cpp) and the AVX-512 one (KernelsAvx512.cpp, which includes
// it before its AVX-512 stretch, so these stay AVX2 code wherever a copy is left out of line):
// the plain form lane by lane where whole cycles leave the int range, the unwarped form, and
// the warp in vectors. Each lane the same operations as lanePosition.
#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/UntornReads.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

namespace genveltrane::vex {

// The table positions of four samples: indices i0 and i1 and the fractions.
struct Four {
  __m128i i0, i1;
  __m128 f;
};

// Whether a lane's whole cycles lie beyond the int range (only a runaway unison phase).
VELTRANE_VEX_INLINE inline bool beyondInt(__m256d cycles) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), cycles);
  return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(2147483647.0), _CMP_LT_OQ)) != 15;
}

// The positions of the phase sums p by the plain form, one lane at a time.
VELTRANE_VEX_INLINE inline Four lanePositions4(__m256d p, const Warp& warp) {
  alignas(32) double lane[4];
  alignas(16) int i0[4], i1[4];
  alignas(16) float f[4];
  _mm256_store_pd(lane, p);
  for (int l = 0; l < 4; ++l) lanePosition(lane[l], warp, i0[l], i1[l], f[l]);
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(i0)), _mm_load_si128(reinterpret_cast<const __m128i*>(i1)),
          _mm_load_ps(f)};
}

// Without a warp, from the cycles and their floor (whole): both sides of the warp give x
// itself: x * 1 is x, and for x from 1024 up (x - 1024) * 1 + 1024 is x again (both steps
// exact below 2048). x = (cycles - whole) * 2048 is exact, so x * stepFactor is the one
// rounding of (cycles - whole) times 2048 * stepFactor (scale). x is never -0 and the step
// factor is positive, so pos is no -0 either, and its rounded-down value serves as the
// index's double.
VELTRANE_VEX_INLINE inline Four unwarped4(__m256d cycles, __m256d whole, __m256d scale, __m128i mask) {
  const __m256d pos = _mm256_mul_pd(_mm256_sub_pd(cycles, whole), scale);
  const __m256d down = _mm256_floor_pd(pos);
  const __m128i j = _mm256_cvttpd_epi32(down);
  return {_mm_and_si128(j, mask), _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), mask),
          _mm256_cvtpd_ps(_mm256_sub_pd(pos, down))};
}

// The warp in vectors (the eight-lane forms read it from these too).
struct WarpAvx {
  __m256d breakPoint, slope1, slope2, stepFactor;
  __m128i mask;
  __m256d scale;  // Scaled: the step factor itself
  __m256d top;    // 1024 (Scaled with a warp: times the step factor)
};
VELTRANE_VEX_INLINE inline WarpAvx warpAvx(const Warp& warp) {
  return {_mm256_set1_pd(warp.breakPoint), _mm256_set1_pd(warp.slope1), _mm256_set1_pd(warp.slope2),
          _mm256_set1_pd(warp.stepFactor), _mm_set1_epi32(warp.mask), _mm256_set1_pd(warp.stepFactor),
          _mm256_set1_pd(1024.0)};
}

}  // namespace genveltrane::vex

#endif
