#pragma once
// The table positions of one group of samples, written once for the AVX registers of either
// width: four doubles (FourLanes, AVX2) or eight (the AVX-512 file's set). Each lane takes the
// operations of lanePosition with every shortcut the run's bounds allow (VoicePositions.h).
// Included between VELTRANE_TARGET_BEGIN and VELTRANE_TARGET_END, after FourPositionsAvx2.h;
// each file keeps its own copy (an unnamed namespace).
//
// An operation set Ops has:
//   D, load, set1, add, sub, mul, floor     doubles in a register
//   I, truncate(D), toDouble(I)             the whole parts as ints, and back
//   Less, less(a, b), select(m, yes, no)    a < b lane by lane, and a choice by it
//   inIntRange(cycles)                      whether every lane's |cycles| lies below 2^31 - 1
//                                           (a NaN does not)
//   W, Group, group(j, fraction, v)         the warp in vectors, and a group's indices j & mask,
//                                           (j + 1) & mask and fractions in floats (FourLanes:
//                                           i0 is j, masked by the run on its store)
#include <immintrin.h>

#include "oscillator/render/FourPositionsAvx2.h"
#include "oscillator/render/SampleFormulas.h"

namespace genveltrane {
namespace {

// The positions of one group from its summed phases. Checked: whether a lane's whole cycles
// may lie beyond the int range; where they do, it returns false having written nothing, and
// p holds the sums for the lane-by-lane form. Scaled (with Plain): every lane's p is positive
// and p x step factor below 2^31, the step factor is 2^-m with 2048 x step factor = 2^k >= 1,
// and the mask below 2^k. Scaled with a warp: the step factor is 2^-m, the slopes are positive
// or zero, and v's slopes and top are multiplied by it.
template <class Ops, bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Still>
VELTRANE_GV_INLINE inline bool positionGroup(const double* unison, const double* phase, const double* fm,
                                             const double* offset, typename Ops::D det, const typename Ops::W& v,
                                             typename Ops::D& p, typename Ops::Group& out) {
  using D = typename Ops::D;
  p = Ops::load(phase);
  if (WithUnison) p = Ops::add(Ops::mul(Ops::load(unison), det), p);
  if constexpr (!Still) {  // (see VoicePositions.h)
    p = Ops::add(p, Ops::load(fm));
    p = Ops::add(p, Ops::load(offset));
  }
  p = Ops::add(p, Ops::set1(kPhaseBias));
  if constexpr (Plain && Scaled) {
    // The plain form's values from p x step factor (c) at once. With p positive, cycles -
    // whole is exact, and so is every product with a power of two: c = whole x 2^k + pos,
    // floor(c) = whole x 2^k + floor(pos), c - floor(c) = pos - floor(pos) (both exact), and
    // floor(c) agrees with floor(pos) in the bits below k, all the mask keeps. c is positive,
    // so truncation is its floor.
    const D c = Ops::mul(p, v.scale);
    out = Ops::group(Ops::truncate(c), Ops::sub(c, Ops::floor(c)), v);
    return true;
  }
  const D cycles = Ops::mul(p, Ops::set1(1.0 / 2048.0));
  // Whole cycles beyond the int range (only a runaway unison phase): the plain path.
  if (Checked && !Ops::inIntRange(cycles)) return false;
  // Rounding down in one step gives what truncating and stepping a negative value down
  // gives: p, a sum ending in the positive bias, is never -0.
  const D whole = Ops::floor(cycles);
  if constexpr (Plain) {
    // Without a warp (v.stepFactor: 2048 x the step factor here): as vex::unwarped4.
    const D pos = Ops::mul(Ops::sub(cycles, whole), v.stepFactor);
    const D down = Ops::floor(pos);
    out = Ops::group(Ops::truncate(down), Ops::sub(pos, down), v);
    return true;
  }
  const D x = Ops::mul(Ops::sub(cycles, whole), Ops::set1(2048.0));
  const typename Ops::Less below = Ops::less(x, v.breakPoint);
  const D w1 = Ops::mul(x, v.slope1);
  const D w2 = Ops::add(Ops::mul(Ops::sub(x, v.breakPoint), v.slope2), v.top);
  if constexpr (Scaled) {
    // Times a power of two every rounding stays where it was (no product comes near the
    // ends of the range), so the step factor, applied to the slopes and 1024 beforehand,
    // leaves pos as it was. pos is positive or zero, so truncation is its floor.
    const D pos = Ops::select(below, w1, w2);
    const typename Ops::I j = Ops::truncate(pos);
    out = Ops::group(j, Ops::sub(pos, Ops::toDouble(j)), v);
    return true;
  }
  const D pos = Ops::mul(Ops::select(below, w1, w2), v.stepFactor);
  // |pos| stays far below 2^31 (see floorInt). The index goes back to a double, not the
  // rounded value itself, so that -0 gives a fraction of -0 as the plain form does.
  const typename Ops::I j = Ops::truncate(Ops::floor(pos));
  out = Ops::group(j, Ops::sub(pos, Ops::toDouble(j)), v);
  return true;
}

// Four doubles to an AVX register.
struct FourLanes {
  using D = __m256d;
  using I = __m128i;
  using Less = __m256d;
  using W = vex::WarpAvx;
  using Group = vex::Four;
  static D load(const double* p) { return _mm256_loadu_pd(p); }
  static D set1(double x) { return _mm256_set1_pd(x); }
  static D add(D a, D b) { return _mm256_add_pd(a, b); }
  static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D floor(D x) { return _mm256_floor_pd(x); }
  static I truncate(D x) { return _mm256_cvttpd_epi32(x); }
  static D toDouble(I j) { return _mm256_cvtepi32_pd(j); }
  static Less less(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static D select(Less m, D yes, D no) { return _mm256_blendv_pd(no, yes, m); }
  static bool inIntRange(D cycles) { return !vex::beyondInt(cycles); }
  static Group group(I j, D fraction, const W& v) {
    return {j, _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), v.mask), _mm256_cvtpd_ps(fraction)};
  }
};

// Four samples' positions, lane by lane where a whole cycle leaves the int range.
template <bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Still>
VELTRANE_GV_INLINE inline vex::Four position4(const double* unison, const double* phase, const double* fm,
                                              const double* offset, __m256d det, const vex::WarpAvx& v,
                                              const Warp& warp) {
  __m256d p;
  vex::Four out;
  if (!positionGroup<FourLanes, WithUnison, Plain, Checked, Scaled, Still>(unison, phase, fm, offset, det, v, p, out))
    return vex::lanePositions4(p, warp);
  return out;
}

// n samples of one voice (n a multiple of 4), four at a time, stored eight at a time where it
// can: one store of eight per array, as the table reads load them, the indices masked eight
// at a time (masking again the lane-by-lane form's changes nothing).
template <bool WithUnison, bool Plain = false, bool Checked = true, bool Scaled = false, bool Still = false>
VELTRANE_GV_INLINE inline void positionsRun4(const double* unison, const double* phase, const double* fm,
                                             const double* offset, double detune, const vex::WarpAvx& v,
                                             const Warp& warp, int n, int* i0, float* f) {
  const __m256d det = _mm256_set1_pd(detune);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const vex::Four a =
        position4<WithUnison, Plain, Checked, Scaled, Still>(unison + i, phase + i, fm + i, offset + i, det, v, warp);
    const vex::Four b = position4<WithUnison, Plain, Checked, Scaled, Still>(unison + i + 4, phase + i + 4, fm + i + 4,
                                                                            offset + i + 4, det, v, warp);
    _mm256_storeu_ps(f + i, _mm256_set_m128(b.f, a.f));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(i0 + i),
                        _mm256_and_si256(_mm256_set_m128i(b.i0, a.i0), _mm256_set_m128i(v.mask, v.mask)));
  }
  for (; i < n; i += 4) {
    const vex::Four a =
        position4<WithUnison, Plain, Checked, Scaled, Still>(unison + i, phase + i, fm + i, offset + i, det, v, warp);
    _mm_storeu_ps(f + i, a.f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(i0 + i), _mm_and_si128(a.i0, v.mask));
  }
}

}  // namespace
}  // namespace genveltrane
