#pragma once
// The table reads shared by the AVX2 files (GenVeltraneWide.cpp, GenVeltraneSteady.cpp): the
// untorn single and paired loads in their VEX forms (each float read whole, as the four-lane
// path reads them), eight samples' pairs of neighbouring points, and their interpolation.
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

#define VELTRANE_VEX_INLINE __attribute__((target("avx2"), always_inline))

namespace genveltrane::vex {

VELTRANE_VEX_INLINE inline __m128 frameLoad(const float* p) {
  __m128 r;
  __asm__("vmovss %1, %0" : "=x"(r) : "m"(*p));
  return r;
}
VELTRANE_VEX_INLINE inline __m128i pairLoad(const float* p) {
  struct Two {
    float v[2];
  };
  __m128i r;
  __asm__("vmovq %1, %0" : "=x"(r) : "m"(*reinterpret_cast<const Two*>(p)));
  return r;
}
// Lane q: a = t[idx[q]], b = t[idx[q] + 1] (the caller fixes lanes whose next point wraps).
VELTRANE_VEX_INLINE inline void pairRead8(const float* t, const int* idx, __m256& a, __m256& b) {
  const __m128i q0 = _mm_unpacklo_epi64(pairLoad(t + idx[0]), pairLoad(t + idx[1]));
  const __m128i q1 = _mm_unpacklo_epi64(pairLoad(t + idx[2]), pairLoad(t + idx[3]));
  const __m128i q2 = _mm_unpacklo_epi64(pairLoad(t + idx[4]), pairLoad(t + idx[5]));
  const __m128i q3 = _mm_unpacklo_epi64(pairLoad(t + idx[6]), pairLoad(t + idx[7]));
  const __m256 e = _mm256_castsi256_ps(_mm256_set_m128i(q2, q0));
  const __m256 f = _mm256_castsi256_ps(_mm256_set_m128i(q3, q1));
  a = _mm256_shuffle_ps(e, f, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm256_shuffle_ps(e, f, _MM_SHUFFLE(3, 1, 3, 1));
}
// (1 - f) a + f b for eight lanes.
VELTRANE_VEX_INLINE inline __m256 lerp8(__m256 a, __m256 b, __m256 f) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), f), a), _mm256_mul_ps(f, b));
}

}  // namespace genveltrane::vex

#endif
