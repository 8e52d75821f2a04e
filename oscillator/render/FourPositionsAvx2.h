#pragma once
// The table positions of four samples in AVX2 registers, shared by the AVX2 files
// (KernelsAvx2.cpp, HeldStillStep.cpp) and the AVX-512 one (KernelsAvx512.cpp, which includes
// it before its AVX-512 stretch, so these stay AVX2 code wherever a copy is left out of line):
// the plain form lane by lane where whole cycles leave the int range, the unwarped form, and
// a voice's run of them. Each lane the same operations as lanePosition.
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

// ---- A voice's run of positions, four samples at a time

// The warp in vectors.
struct WarpAvx {
  __m256d breakPoint, slope1, slope2, stepFactor;
  __m128i mask;
  __m256d scale;  // Scaled: the step factor itself
  __m256d top;    // 1024 (Scaled with a warp: times the step factor)
};
// Checked: whether a lane's whole cycles may lie beyond the int range. Scaled (with Plain):
// every lane's p is positive and p x step factor below 2^31, the step factor is 2^-m with 2048
// x step factor = 2^k >= 1, and the mask below 2^k. Scaled with a warp: the step factor is
// 2^-m, the slopes are positive or zero, and v's slopes and top are multiplied by it.
template <bool WithUnison, bool Plain = false, bool Checked = true, bool Scaled = false, bool Still = false>
VELTRANE_VEX_INLINE inline Four position4(const double* unison, const double* phase, const double* fm,
                                           const double* offset, __m256d det, const WarpAvx& v, const Warp& warp) {
  __m256d p = _mm256_loadu_pd(phase);
  if (WithUnison) p = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(unison), det), p);
  if constexpr (!Still) {  // (see VoicePositions.h)
    p = _mm256_add_pd(p, _mm256_loadu_pd(fm));
    p = _mm256_add_pd(p, _mm256_loadu_pd(offset));
  }
  p = _mm256_add_pd(p, _mm256_set1_pd(kPhaseBias));
  if constexpr (Plain && Scaled) {
    // The plain form's values from p x step factor (c) at once. With p positive, cycles -
    // whole is exact, and so is every product with a power of two: c = whole x 2^k + pos,
    // floor(c) = whole x 2^k + floor(pos), c - floor(c) = pos - floor(pos) (both exact), and
    // floor(c) agrees with floor(pos) in the bits below k, all the mask keeps. c is positive,
    // so truncation is its floor.
    const __m256d c = _mm256_mul_pd(p, v.scale);
    const __m128i j = _mm256_cvttpd_epi32(c);
    return {_mm_and_si128(j, v.mask), _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), v.mask),
            _mm256_cvtpd_ps(_mm256_sub_pd(c, _mm256_floor_pd(c)))};
  }
  const __m256d cycles = _mm256_mul_pd(p, _mm256_set1_pd(1.0 / 2048.0));
  // Whole cycles beyond the int range (only a runaway unison phase): the plain path.
  if (Checked && beyondInt(cycles)) return lanePositions4(p, warp);
  // Rounding down in one step gives what truncating and stepping a negative value down
  // gives: p, a sum ending in the positive bias, is never -0.
  const __m256d whole = _mm256_floor_pd(cycles);
  // Without a warp (v.stepFactor: 2048 x the step factor here).
  if constexpr (Plain) return unwarped4(cycles, whole, v.stepFactor, v.mask);
  const __m256d x = _mm256_mul_pd(_mm256_sub_pd(cycles, whole), _mm256_set1_pd(2048.0));
  const __m256d below = _mm256_cmp_pd(x, v.breakPoint, _CMP_LT_OQ);
  const __m256d w1 = _mm256_mul_pd(x, v.slope1);
  const __m256d w2 = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(x, v.breakPoint), v.slope2), v.top);
  if constexpr (Scaled) {
    // Times a power of two every rounding stays where it was (no product comes near the
    // ends of the range), so the step factor, applied to the slopes and 1024 beforehand,
    // leaves pos as it was. pos is positive or zero, so truncation is its floor.
    const __m256d pos = _mm256_blendv_pd(w2, w1, below);
    const __m128i j = _mm256_cvttpd_epi32(pos);
    return {_mm_and_si128(j, v.mask), _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), v.mask),
            _mm256_cvtpd_ps(_mm256_sub_pd(pos, _mm256_cvtepi32_pd(j)))};
  }
  const __m256d w = _mm256_blendv_pd(w2, w1, below);
  const __m256d pos = _mm256_mul_pd(w, v.stepFactor);
  // |pos| stays far below 2^31 (see floorInt). The index goes back to a double, not the
  // rounded value itself, so that -0 gives a fraction of -0 as the plain form does.
  const __m128i j = _mm256_cvttpd_epi32(_mm256_floor_pd(pos));
  const __m256d jd = _mm256_cvtepi32_pd(j);
  return {_mm_and_si128(j, v.mask), _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), v.mask),
          _mm256_cvtpd_ps(_mm256_sub_pd(pos, jd))};
}

// n samples of one voice (n a multiple of 4), eight at a time where it can: one store of
// eight per array, as the table reads load them.
template <bool WithUnison, bool Plain = false, bool Checked = true, bool Scaled = false, bool Still = false>
VELTRANE_VEX_INLINE inline void positionsRun(const double* unison, const double* phase, const double* fm,
                                              const double* offset, double detune, const WarpAvx& v,
                                              const Warp& warp, int n, int* i0, int* i1, float* f) {
  const __m256d det = _mm256_set1_pd(detune);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const Four a =
        position4<WithUnison, Plain, Checked, Scaled, Still>(unison + i, phase + i, fm + i, offset + i, det, v, warp);
    const Four b = position4<WithUnison, Plain, Checked, Scaled, Still>(unison + i + 4, phase + i + 4, fm + i + 4,
                                                                 offset + i + 4, det, v, warp);
    _mm256_storeu_ps(f + i, _mm256_set_m128(b.f, a.f));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(i0 + i), _mm256_set_m128i(b.i0, a.i0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(i1 + i), _mm256_set_m128i(b.i1, a.i1));
  }
  for (; i < n; i += 4) {
    const Four a =
        position4<WithUnison, Plain, Checked, Scaled, Still>(unison + i, phase + i, fm + i, offset + i, det, v, warp);
    _mm_storeu_ps(f + i, a.f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(i0 + i), a.i0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(i1 + i), a.i1);
  }
}

VELTRANE_VEX_INLINE inline WarpAvx warpAvx(const Warp& warp) {
  return {_mm256_set1_pd(warp.breakPoint), _mm256_set1_pd(warp.slope1), _mm256_set1_pd(warp.slope2),
          _mm256_set1_pd(warp.stepFactor), _mm_set1_epi32(warp.mask), _mm256_set1_pd(warp.stepFactor),
          _mm256_set1_pd(1024.0)};
}

}  // namespace genveltrane::vex

#endif
