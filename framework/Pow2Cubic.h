#pragma once
// About 2^x for x in -1..1: the cubic behind the oscillators' pitch (its fourth power, about
// 16^x) and the envelopes' times. Written out term by term, not in Horner's form: the
// callers' samples depend on this order of operations, and both forms give it.
#include "framework/Sse2.h"

inline double pow2Cubic(double x) {
  return 1.0 + 0.695218770961068 * x + 0.2480732860777168 * x * x + 0.05362607007876781 * x * x * x;
}

// pow2Cubic in both lanes, lane by lane the same operations.
inline __m128d pow2Cubic2(__m128d x) {
  const __m128d linear = _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.695218770961068), x));
  const __m128d square = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(0.2480732860777168), x), x);
  const __m128d cube = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(0.05362607007876781), x), x), x);
  return _mm_add_pd(_mm_add_pd(linear, square), cube);
}
