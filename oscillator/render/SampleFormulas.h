#pragma once
// Per-sample helpers shared by the oscillator bank's render paths.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "oscillator/FrameStore.h"

#include "framework/Sse2.h"

namespace genveltrane {

// Streams come from the voice's modulation; anything outside this is a fault upstream,
// and keeping it finite keeps every phase and state of the bank finite.
constexpr float kStreamLimit = 1.0e4f;
// Cross-modulation outputs feed the next sample's routing; they are limited so that no
// chain of modulations can overflow.
constexpr float kSourceLimit = 64.0f;
// Largest sample a filter stage adds to a bus (about +80 dB).
constexpr float kOutputLimit = 1.0e4f;
// The band filter's states; its damping can be modulated negative.
constexpr float kBandStateLimit = 1.0e5f;
// Added to every summed phase (100000 whole cycles) before it is split into cycles.
constexpr double kPhaseBias = 204800000.0;

// Limits x to lo..hi (-l..l); a NaN counts as 0 (and is then limited), so that a fault
// upstream leaves silence rather than a bound's worth of DC. min(hi, max(lo, x)), written
// with the SSE instructions: the compiler may otherwise branch on
// each bound. (max takes its second operand when either is a NaN: the NaN is cleared first.)
inline float limit(float x, float lo, float hi) {
  const __m128 v = _mm_set_ss(x);
  return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_and_ps(v, _mm_cmpord_ss(v, v)), _mm_set_ss(lo)), _mm_set_ss(hi)));
}
inline double limitD(double x, double lo, double hi) {
  const __m128d v = _mm_set_sd(x);
  return _mm_cvtsd_f64(_mm_min_sd(_mm_max_sd(_mm_and_pd(v, _mm_cmpord_sd(v, v)), _mm_set_sd(lo)), _mm_set_sd(hi)));
}
inline float limitSym(float x, float l) { return limit(x, -l, l); }
// limitSym for four lanes; a NaN lane counts as 0, as in limit().
inline __m128 limitSym4(__m128 x, float l) {
  return _mm_min_ps(_mm_max_ps(_mm_and_ps(x, _mm_cmpord_ps(x, x)), _mm_set1_ps(-l)), _mm_set1_ps(l));
}

inline float tableRead(const float* t, int i) { return FrameStore::read(t + i); }

// One linearly interpolated read: (1 - f) T[i0] + f T[i1].
inline float lerpRead(const float* t, int i0, int i1, float f) {
  return (1.0f - f) * tableRead(t, i0) + f * tableRead(t, i1);
}

// floor through integer conversion: without SSE4.1 the library calls would dominate the
// per-voice cost. Exact for the ranges the phases can take.
inline double floorWhole(double x) {
  if (std::fabs(x) < 4.0e18) {
    const double t = static_cast<double>(static_cast<int64_t>(x));
    return t > x ? t - 1.0 : t;
  }
  return std::isfinite(x) ? x : 0.0;  // no fraction left at this size
}
// pos is a warped table position: |pos| stays far below 2^31 (40960 at the steepest warp).
inline int floorInt(double pos) {
  const int j = static_cast<int>(pos);
  return static_cast<double>(j) > pos ? j - 1 : j;
}

inline float bandClip(float y) { return y * (0.1f + 1.0f / (1.11111111111f + 0.38f * y * y)); }
// bandClip in four lanes, lane by lane the same operations.
inline __m128 bandClip4(__m128 y) {
  const __m128 den = _mm_add_ps(_mm_set1_ps(1.11111111111f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.38f), y), y));
  return _mm_mul_ps(y, _mm_add_ps(_mm_set1_ps(0.1f), _mm_div_ps(_mm_set1_ps(1.0f), den)));
}

// The band filter's inputs (signal and damping) are limited on the way in, a NaN counting as
// 0: far above any signal, and low enough that no product in the recursion overflows into a
// NaN. Its states then need no NaN test of their own (it would lie on the recursion's path).
constexpr float kBandInputLimit = 1.0e18f;
// limitSym for a value that cannot be a NaN.
inline float clampSym(float x, float l) {
  return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_set_ss(-l)), _mm_set_ss(l)));
}
inline __m128 clampSym4(__m128 x, float l) { return _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-l)), _mm_set1_ps(l)); }
// One step of one channel's band filter; d is the damping as limitSym(.., kBandInputLimit) left it.
inline void bandStep(float in, float d, float g1, float& high, float& band, float& low) {
  high = limitSym(in, kBandInputLimit) - low - d * band;
  band = clampSym(bandClip(band + g1 * high), kBandStateLimit);
  low = clampSym(low + g1 * band, kBandStateLimit);
}
// bandStep for both channels side by side (lanes 0 and 1), lane by lane the same operations.
inline void bandStep2(__m128 in, float d, float g1, __m128& high, __m128& band, __m128& low) {
  const __m128 g14 = _mm_set1_ps(g1);
  high = _mm_sub_ps(_mm_sub_ps(limitSym4(in, kBandInputLimit), low), _mm_mul_ps(_mm_set1_ps(d), band));
  const __m128 y = _mm_add_ps(band, _mm_mul_ps(g14, high));
  band = clampSym4(bandClip4(y), kBandStateLimit);
  low = clampSym4(_mm_add_ps(low, _mm_mul_ps(g14, band)), kBandStateLimit);
}

// Table read position of one unison voice from its summed phase p: warped, scaled to the
// band level's table, split into the two neighbouring indices and the fraction.
struct Warp {
  double breakPoint, slope1, slope2, stepFactor;
  int mask;
};

inline void lanePosition(double p, const Warp& c, int& i0, int& i1, float& f) {
  // Whole cycles towards minus infinity: a long note's unison phase times a negative detune
  // outgrows the bias, and the fraction must still run 0..1 through every cycle.
  const double cycles = p * (1.0 / 2048.0);
  const double x = (cycles - floorWhole(cycles)) * 2048.0;
  const double w = x < c.breakPoint ? x * c.slope1 : (x - c.breakPoint) * c.slope2 + 1024.0;
  const double pos = w * c.stepFactor;
  const int j = floorInt(pos);
  i0 = j & c.mask;
  i1 = (j + 1) & c.mask;
  f = static_cast<float>(pos - static_cast<double>(j));
}

#if defined(__GNUC__)
#define VELTRANE_GV_INLINE __attribute__((always_inline))
#else
#define VELTRANE_GV_INLINE
#endif

// Four rows of four floats written as four columns, to[c][r] = from[r][c]: the lanes of four
// oscillators as rows of one, and back.
VELTRANE_GV_INLINE inline void transpose4(const float* f0, const float* f1, const float* f2, const float* f3, float* t0,
                                          float* t1, float* t2, float* t3) {
  __m128 a = _mm_loadu_ps(f0), b = _mm_loadu_ps(f1), c = _mm_loadu_ps(f2), d = _mm_loadu_ps(f3);
  _MM_TRANSPOSE4_PS(a, b, c, d);
  _mm_storeu_ps(t0, a);
  _mm_storeu_ps(t1, b);
  _mm_storeu_ps(t2, c);
  _mm_storeu_ps(t3, d);
}

// The AM target's factor on an oscillator's amplitude: am (0.1 + 1 / (1.11111111111 +
// 0.042213778 am^2)), about am near 0, leaning over towards large targets.
VELTRANE_GV_INLINE inline float amFactorOf(float am) {
  return am * (0.1f + 1.0f / (1.11111111111f + 0.042213778f * am * am));
}
// amFactorOf in four lanes, lane by lane the same operations.
VELTRANE_GV_INLINE inline __m128 amFactorOf4(__m128 am) {
  const __m128 den = _mm_add_ps(_mm_set1_ps(1.11111111111f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.042213778f), am), am));
  return _mm_mul_ps(am, _mm_add_ps(_mm_set1_ps(0.1f), _mm_div_ps(_mm_set1_ps(1.0f), den)));
}
// One sample of a wave store's frames. A rebuild may rewrite it concurrently, so the read
// must be one untorn 4-byte load that the compiler can neither split nor repeat: what
// FrameStore::read's relaxed atomic load is on x86, but straight into a vector register
// (through the atomic, every value takes a detour through an integer register).
VELTRANE_GV_INLINE inline __m128 frameLoad(const float* p) {
#if defined(__GNUC__)
  __m128 r;
  __asm__("movss %1, %0" : "=x"(r) : "m"(*p));
  return r;
#else
  return _mm_set_ss(FrameStore::read(p));
#endif
}
// Two neighbouring samples in one untorn load per sample (each float is read whole).
VELTRANE_GV_INLINE inline __m128i pairLoad(const float* p) {
#if defined(__GNUC__)
  struct Two {
    float v[2];
  };
  __m128i r;
  __asm__("movq %1, %0" : "=x"(r) : "m"(*reinterpret_cast<const Two*>(p)));
  return r;
#else
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
#endif
}

// A sample's output on the two buses of its routes, shared by the route balance: 2 - balance
// on the first, balance on the second.
VELTRANE_GV_INLINE inline void busShares(float outL, float outR, float balance, float& l1, float& r1, float& l2,
                                         float& r2) {
  const float w1 = 2.0f - balance;
  l1 += w1 * outL;
  r1 += w1 * outR;
  l2 += balance * outL;
  r2 += balance * outR;
}

// Two lanes at once, the same operations in the same precision as lanePosition, with the
// shortcuts of the eight-lane form (wide::positionsVoices) where the caller knows they hold.
// Where a shortcut's roundings are the same as the plain form's (see KernelsAvx2.cpp, which
// argues each one), the values are too; only a floor without SSE4.1 differs in how it is
// reached: for a value that is positive and below 2^31, truncation is its floor, and
// elsewhere truncating and stepping down where that rose gives it.
struct PairWarp {
  __m128d breakPoint, slope1, slope2, stepFactor;
  __m128d scale;  // Plain with Scaled: the step factor itself
  __m128d top;    // 1024 (Scaled with a warp: times the step factor)
  __m128i mask;
  explicit PairWarp(const Warp& c)
      : breakPoint(_mm_set1_pd(c.breakPoint)),
        slope1(_mm_set1_pd(c.slope1)),
        slope2(_mm_set1_pd(c.slope2)),
        stepFactor(_mm_set1_pd(c.stepFactor)),
        scale(_mm_set1_pd(c.stepFactor)),
        top(_mm_set1_pd(1024.0)),
        mask(_mm_set1_epi32(c.mask)) {}
};

// The positions of two summed phases p (lanes 0 and 1 of i0 and f; a read takes the next
// point as (i0 + 1) & mask). Template arguments as positionGroup's in PositionGroups.h;
// Positive: every lane's p is positive (with Scaled), and truncation is the cycles' floor.
template <bool Plain, bool Checked, bool Scaled, bool Positive = false>
VELTRANE_GV_INLINE inline void pairFromSum(__m128d p, const PairWarp& v, const Warp& warp, __m128i& i0, __m128& f) {
  auto indices = [&](__m128i j) VELTRANE_GV_INLINE { i0 = _mm_and_si128(j, v.mask); };
  if constexpr (Plain && Scaled) {
    // c = p x step factor is positive and below 2^31.
    const __m128d c = _mm_mul_pd(p, v.scale);
    const __m128i j = _mm_cvttpd_epi32(c);
    indices(j);
    f = _mm_cvtpd_ps(_mm_sub_pd(c, _mm_cvtepi32_pd(j)));
    return;
  }
  const __m128d cycles = _mm_mul_pd(p, _mm_set1_pd(1.0 / 2048.0));
  if (Checked) {
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), cycles);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2147483647.0))) != 3) {
      alignas(16) double lane[2];
      alignas(16) int a0[4] = {}, a1[2];
      alignas(16) float af[4] = {};
      _mm_store_pd(lane, p);
      lanePosition(lane[0], warp, a0[0], a1[0], af[0]);
      lanePosition(lane[1], warp, a0[1], a1[1], af[1]);
      i0 = _mm_load_si128(reinterpret_cast<const __m128i*>(a0));
      f = _mm_load_ps(af);
      return;
    }
  }
  __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(cycles));
  if constexpr (!Positive)
    whole = _mm_sub_pd(whole, _mm_and_pd(_mm_cmpgt_pd(whole, cycles), _mm_set1_pd(1.0)));  // floor
  if constexpr (Plain) {
    // pos = x x step factor at once (v.stepFactor is 2048 x it); positive, so truncated.
    const __m128d pos = _mm_mul_pd(_mm_sub_pd(cycles, whole), v.stepFactor);
    const __m128i j = _mm_cvttpd_epi32(pos);
    indices(j);
    f = _mm_cvtpd_ps(_mm_sub_pd(pos, _mm_cvtepi32_pd(j)));
    return;
  }
  const __m128d x = _mm_mul_pd(_mm_sub_pd(cycles, whole), _mm_set1_pd(2048.0));
  const __m128d below = _mm_cmplt_pd(x, v.breakPoint);
  const __m128d w1 = _mm_mul_pd(x, v.slope1);
  const __m128d w2 = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(x, v.breakPoint), v.slope2), v.top);
  const __m128d w = _mm_or_pd(_mm_and_pd(below, w1), _mm_andnot_pd(below, w2));
  if constexpr (Scaled) {
    // The step factor is in the slopes and the top already; pos is positive or zero.
    const __m128i j = _mm_cvttpd_epi32(w);
    indices(j);
    f = _mm_cvtpd_ps(_mm_sub_pd(w, _mm_cvtepi32_pd(j)));
    return;
  }
  const __m128d pos = _mm_mul_pd(w, v.stepFactor);
  __m128i j = _mm_cvttpd_epi32(pos);
  __m128d jd = _mm_cvtepi32_pd(j);
  const __m128d over = _mm_cmpgt_pd(jd, pos);  // truncated up: floor is one less
  j = _mm_add_epi32(j, _mm_shuffle_epi32(_mm_castpd_si128(over), _MM_SHUFFLE(3, 3, 2, 0)));
  jd = _mm_sub_pd(jd, _mm_and_pd(over, _mm_set1_pd(1.0)));
  indices(j);
  f = _mm_cvtpd_ps(_mm_sub_pd(pos, jd));
}

// pairFromSum of the general form, stored: whole cycles beyond the int range (only a runaway
// unison phase) take lanePosition.
VELTRANE_GV_INLINE inline void pairPosition(__m128d p, const PairWarp& v, const Warp& c, int* i0, float* f) {
  __m128i j0;
  __m128 fr;
  pairFromSum<false, true, false>(p, v, c, j0, fr);
  _mm_storel_pi(reinterpret_cast<__m64*>(f), fr);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(i0), j0);
}

}  // namespace genveltrane
