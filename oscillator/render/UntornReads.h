#pragma once
// The table reads shared by the AVX2 files (KernelsAvx2.cpp, HeldStillStep.cpp): the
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
struct Two {
  float v[2];
};
VELTRANE_VEX_INLINE inline __m128i pairLoad(const float* p) {
  __m128i r;
  __asm__("vmovq %1, %0" : "=x"(r) : "m"(*reinterpret_cast<const Two*>(p)));
  return r;
}
// The pair at p then the pair at q: the second loaded straight into the upper half, with no
// shuffle of its own.
VELTRANE_VEX_INLINE inline __m128 pairsLoad(const float* p, const float* q) {
  __m128 r;
  __asm__("vmovhps %2, %1, %0" : "=x"(r) : "x"(_mm_castsi128_ps(pairLoad(p))), "m"(*reinterpret_cast<const Two*>(q)));
  return r;
}
// Lane q: a = *p[q], b = p[q][1], from the eight pairs.
VELTRANE_VEX_INLINE inline void pairs8(const float* p0, const float* p1, const float* p2, const float* p3,
                                       const float* p4, const float* p5, const float* p6, const float* p7, __m256& a,
                                       __m256& b) {
  const __m256 e = _mm256_set_m128(pairsLoad(p4, p5), pairsLoad(p0, p1));
  const __m256 f = _mm256_set_m128(pairsLoad(p6, p7), pairsLoad(p2, p3));
  a = _mm256_shuffle_ps(e, f, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm256_shuffle_ps(e, f, _MM_SHUFFLE(3, 1, 3, 1));
}
// Lane q: a = t[idx[q]], b = t[idx[q] + 1] (the caller fixes lanes whose next point wraps).
VELTRANE_VEX_INLINE inline void pairRead8(const float* t, const int* idx, __m256& a, __m256& b) {
  pairs8(t + idx[0], t + idx[1], t + idx[2], t + idx[3], t + idx[4], t + idx[5], t + idx[6], t + idx[7], a, b);
}
// (1 - f) a + f b for eight lanes.
VELTRANE_VEX_INLINE inline __m256 lerp8(__m256 a, __m256 b, __m256 f) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), f), a), _mm256_mul_ps(f, b));
}

}  // namespace genveltrane::vex

#endif
