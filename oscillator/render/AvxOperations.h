/*
 * Maps the arithmetic, compare and lane-moving steps of a kernel onto AVX intrinsics, as static
 * functions without state. Comparisons give lane masks of all ones or all zeros, which the blends,
 * ands and movemasks then consume. Masks cross between four floats and four doubles through widen
 * and narrow, while join, left and right move between two four-lane halves and one eight-lane
 * register.
 */
#pragma once
// The four-lane doubles and eight-lane floats of the four-oscillator kernels (FourOscillatorKernels.h)
// in single AVX registers. Included by the files that build the kernels for AVX2 and for
// AVX-512, after their target options and the kernel header; each keeps its own copy.
#include <immintrin.h>

#include <cstdint>

namespace {

struct AvxQuadOps {
  using D4 = __m256d;
  using F8 = __m256;
  static D4 set1d(double x) { return _mm256_set1_pd(x); }
  static D4 loadd(const double* p) { return _mm256_loadu_pd(p); }
  static void stored(double* p, D4 v) { _mm256_storeu_pd(p, v); }
  static D4 add(D4 x, D4 y) { return _mm256_add_pd(x, y); }
  static D4 sub(D4 x, D4 y) { return _mm256_sub_pd(x, y); }
  static D4 mul(D4 x, D4 y) { return _mm256_mul_pd(x, y); }
  static D4 andd(D4 x, D4 y) { return _mm256_and_pd(x, y); }
  static D4 absd(D4 x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
  // When either operand is a NaN the second one comes back, so swapping x and y changes the
  // result; mind, min8 and max8 do the same.
  static D4 maxd(D4 x, D4 y) { return _mm256_max_pd(x, y); }
  static D4 mind(D4 x, D4 y) { return _mm256_min_pd(x, y); }
  static D4 cmpord(D4 x) { return _mm256_cmp_pd(x, x, _CMP_ORD_Q); }
  static D4 cmplt(D4 x, D4 y) { return _mm256_cmp_pd(x, y, _CMP_LT_OQ); }
  static D4 cmpgt(D4 x, D4 y) { return _mm256_cmp_pd(x, y, _CMP_GT_OQ); }
  // Unordered compare: a NaN lane counts as not equal, whereas in cmplt and cmpgt it gives false.
  static D4 cmpneq(D4 x, D4 y) { return _mm256_cmp_pd(x, y, _CMP_NEQ_UQ); }
  // Takes x where the mask is set, else y; the intrinsic wants them the other way round and looks
  // only at each lane's sign bit.
  static D4 blend(D4 m, D4 x, D4 y) { return _mm256_blendv_pd(y, x, m); }
  static int movemask(D4 m) { return _mm256_movemask_pd(m); }
  static D4 fromF(__m128 x) { return _mm256_cvtps_pd(x); }
  static __m128 toF(D4 x) { return _mm256_cvtpd_ps(x); }
  static __m128i truncI(D4 x) { return _mm256_cvttpd_epi32(x); }
  static D4 fromI(__m128i i) { return _mm256_cvtepi32_pd(i); }
  // Sign extension repeats a 32-bit mask over 64 bits, so this suits masks, not float values.
  static D4 widen(__m128 m) { return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(m))); }
  static __m128 narrow(D4 m) {
    // Keeps the low float of each double: mask lanes 1,0,0,1 are floats 1,1,0,0,0,0,1,1, and
    // places 0, 2, 4, 6 give 1,0,0,1.
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_castpd_ps(m), evens));
  }
  // Drops each double to float precision and returns it as a double.
  static D4 roundF(D4 x) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(x)); }

  // The intrinsic takes the upper half first; l lands in lanes 0 to 3.
  static F8 join(__m128 l, __m128 r) { return _mm256_set_m128(r, l); }
  // (One broadcast, where a join of two would take a shuffle besides.)
  static F8 set8(float x) { return _mm256_set1_ps(x); }
  static __m128 left(F8 x) { return _mm256_castps256_ps128(x); }
  static __m128 right(F8 x) { return _mm256_extractf128_ps(x, 1); }
  static F8 load8(const float* p) { return _mm256_loadu_ps(p); }
  static void store8(float* p, F8 v) { _mm256_storeu_ps(p, v); }
  static F8 add8(F8 x, F8 y) { return _mm256_add_ps(x, y); }
  static F8 sub8(F8 x, F8 y) { return _mm256_sub_ps(x, y); }
  static F8 mul8(F8 x, F8 y) { return _mm256_mul_ps(x, y); }
  static F8 div8(F8 x, F8 y) { return _mm256_div_ps(x, y); }
  static F8 min8(F8 x, F8 y) { return _mm256_min_ps(x, y); }
  static F8 max8(F8 x, F8 y) { return _mm256_max_ps(x, y); }
  static F8 and8(F8 x, F8 y) { return _mm256_and_ps(x, y); }
  static F8 cmpord8(F8 x) { return _mm256_cmp_ps(x, x, _CMP_ORD_Q); }
  static F8 blend8(F8 m, F8 x, F8 y) { return _mm256_blendv_ps(y, x, m); }
  static F8 cmplt8(F8 x, F8 y) { return _mm256_cmp_ps(x, y, _CMP_LT_OQ); }
  static int movemask8(F8 m) { return _mm256_movemask_ps(m); }
  static F8 lows(F8 a, F8 b) { return _mm256_permute2f128_ps(a, b, 0x20); }
  static F8 highs(F8 a, F8 b) { return _mm256_permute2f128_ps(a, b, 0x31); }
  // p must be 32-byte aligned, unlike for store8, or the store faults.
  static void truncStore8(int32_t* p, F8 x) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), _mm256_cvttps_epi32(x));
  }
  // Every lane of a and b within -l..l (a NaN is not).
  static bool allWithin8(F8 a, F8 b, float l) {
    const __m256 sign = _mm256_set1_ps(-0.0f), lim = _mm256_set1_ps(l);
    const __m256 in = _mm256_and_ps(_mm256_cmp_ps(_mm256_andnot_ps(sign, a), lim, _CMP_LE_OQ),
                                    _mm256_cmp_ps(_mm256_andnot_ps(sign, b), lim, _CMP_LE_OQ));
    return _mm256_movemask_ps(in) == 0xFF;
  }
};

}  // namespace
