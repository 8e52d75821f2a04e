#pragma once
// The kernels over a Quad (FourOscillators.h), written once for any operation set O: the
// SSE2 form (CrossModRender.cpp) instantiates them with SseQuadOps (below), the AVX2 and
// AVX-512 forms (KernelsAvx2.cpp, KernelsAvx512.cpp), each compiled for its instruction set,
// with AvxQuadOps (AvxOperations.h) or its own extension of it. Four-lane floats are SSE
// registers in all of them; O gives the
// four-lane doubles (D4) and the eight-lane floats (F8: left lanes 0..3, right 4..7).
// Everything lives in an unnamed namespace so that each file keeps its own copy and neither
// can stand in for the other.
//
// Each lane computes every value with the same operations in the same order as the plain
// per-sample path (PerSampleRender.cpp); the lanes only run side by side. Where a lane
// takes no part in a step (a voice it does not have, a stage its chain does not run) its
// share is masked to +0 or its state kept, which leaves every sum and state as the plain
// path has it.
#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/FourOscillators.h"
#include "oscillator/render/RawLanePass.h"
#include "oscillator/WaveROMVeltrane_c.h"
#ifdef VELTRANE_QUAD_VEX
#include "oscillator/render/UntornReads.h"
#endif

namespace {

using namespace genveltrane;
using F4 = __m128;
using I4 = __m128i;

struct SseQuadOps {
  struct D4 {
    __m128d a, b;
  };
  struct F8 {
    __m128 l, r;
  };
  static D4 set1d(double x) { return {_mm_set1_pd(x), _mm_set1_pd(x)}; }
  static D4 loadd(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
  static void stored(double* p, D4 v) {
    _mm_storeu_pd(p, v.a);
    _mm_storeu_pd(p + 2, v.b);
  }
  static D4 add(D4 x, D4 y) { return {_mm_add_pd(x.a, y.a), _mm_add_pd(x.b, y.b)}; }
  static D4 sub(D4 x, D4 y) { return {_mm_sub_pd(x.a, y.a), _mm_sub_pd(x.b, y.b)}; }
  static D4 mul(D4 x, D4 y) { return {_mm_mul_pd(x.a, y.a), _mm_mul_pd(x.b, y.b)}; }
  static D4 andd(D4 x, D4 y) { return {_mm_and_pd(x.a, y.a), _mm_and_pd(x.b, y.b)}; }
  static D4 absd(D4 x) {
    const __m128d sign = _mm_set1_pd(-0.0);
    return {_mm_andnot_pd(sign, x.a), _mm_andnot_pd(sign, x.b)};
  }
  static D4 maxd(D4 x, D4 y) { return {_mm_max_pd(x.a, y.a), _mm_max_pd(x.b, y.b)}; }
  static D4 mind(D4 x, D4 y) { return {_mm_min_pd(x.a, y.a), _mm_min_pd(x.b, y.b)}; }
  static D4 cmpord(D4 x) { return {_mm_cmpord_pd(x.a, x.a), _mm_cmpord_pd(x.b, x.b)}; }
  static D4 cmplt(D4 x, D4 y) { return {_mm_cmplt_pd(x.a, y.a), _mm_cmplt_pd(x.b, y.b)}; }
  static D4 cmpgt(D4 x, D4 y) { return {_mm_cmpgt_pd(x.a, y.a), _mm_cmpgt_pd(x.b, y.b)}; }
  static D4 cmpneq(D4 x, D4 y) { return {_mm_cmpneq_pd(x.a, y.a), _mm_cmpneq_pd(x.b, y.b)}; }
  // m ? x : y, m all ones or all zeros per lane.
  static D4 blend(D4 m, D4 x, D4 y) {
    return {_mm_or_pd(_mm_and_pd(m.a, x.a), _mm_andnot_pd(m.a, y.a)),
            _mm_or_pd(_mm_and_pd(m.b, x.b), _mm_andnot_pd(m.b, y.b))};
  }
  static int movemask(D4 m) { return _mm_movemask_pd(m.a) | _mm_movemask_pd(m.b) << 2; }
  static D4 fromF(F4 x) { return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))}; }
  static F4 toF(D4 x) { return _mm_movelh_ps(_mm_cvtpd_ps(x.a), _mm_cvtpd_ps(x.b)); }
  static I4 truncI(D4 x) { return _mm_unpacklo_epi64(_mm_cvttpd_epi32(x.a), _mm_cvttpd_epi32(x.b)); }
  static D4 fromI(I4 i) { return {_mm_cvtepi32_pd(i), _mm_cvtepi32_pd(_mm_shuffle_epi32(i, _MM_SHUFFLE(3, 2, 3, 2)))}; }
  // A four-lane 32-bit mask as 64-bit lanes, and back.
  static D4 widen(F4 m) { return {_mm_castps_pd(_mm_unpacklo_ps(m, m)), _mm_castps_pd(_mm_unpackhi_ps(m, m))}; }
  static F4 narrow(D4 m) { return _mm_shuffle_ps(_mm_castpd_ps(m.a), _mm_castpd_ps(m.b), _MM_SHUFFLE(2, 0, 2, 0)); }
  // The float rounding of each lane, as a double again.
  static D4 roundF(D4 x) {
    return {_mm_cvtps_pd(_mm_cvtpd_ps(x.a)), _mm_cvtps_pd(_mm_cvtpd_ps(x.b))};
  }

  static F8 join(F4 l, F4 r) { return {l, r}; }
  static F8 set8(float x) { return {_mm_set1_ps(x), _mm_set1_ps(x)}; }
  static F4 left(F8 x) { return x.l; }
  static F4 right(F8 x) { return x.r; }
  static F8 load8(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
  static void store8(float* p, F8 v) {
    _mm_storeu_ps(p, v.l);
    _mm_storeu_ps(p + 4, v.r);
  }
  static F8 add8(F8 x, F8 y) { return {_mm_add_ps(x.l, y.l), _mm_add_ps(x.r, y.r)}; }
  static F8 sub8(F8 x, F8 y) { return {_mm_sub_ps(x.l, y.l), _mm_sub_ps(x.r, y.r)}; }
  static F8 mul8(F8 x, F8 y) { return {_mm_mul_ps(x.l, y.l), _mm_mul_ps(x.r, y.r)}; }
  static F8 div8(F8 x, F8 y) { return {_mm_div_ps(x.l, y.l), _mm_div_ps(x.r, y.r)}; }
  static F8 min8(F8 x, F8 y) { return {_mm_min_ps(x.l, y.l), _mm_min_ps(x.r, y.r)}; }
  static F8 max8(F8 x, F8 y) { return {_mm_max_ps(x.l, y.l), _mm_max_ps(x.r, y.r)}; }
  static F8 and8(F8 x, F8 y) { return {_mm_and_ps(x.l, y.l), _mm_and_ps(x.r, y.r)}; }
  static F8 cmpord8(F8 x) { return {_mm_cmpord_ps(x.l, x.l), _mm_cmpord_ps(x.r, x.r)}; }
  static F8 blend8(F8 m, F8 x, F8 y) {
    return {_mm_or_ps(_mm_and_ps(m.l, x.l), _mm_andnot_ps(m.l, y.l)),
            _mm_or_ps(_mm_and_ps(m.r, x.r), _mm_andnot_ps(m.r, y.r))};
  }
  static F8 cmplt8(F8 x, F8 y) { return {_mm_cmplt_ps(x.l, y.l), _mm_cmplt_ps(x.r, y.r)}; }
  static int movemask8(F8 m) { return _mm_movemask_ps(m.l) | _mm_movemask_ps(m.r) << 4; }
  // The left halves of a and b, and the right ones.
  static F8 lows(F8 a, F8 b) { return {a.l, b.l}; }
  static F8 highs(F8 a, F8 b) { return {a.r, b.r}; }
  // Each lane truncated to an int, into p[0..7].
  static void truncStore8(int32_t* p, F8 x) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_cvttps_epi32(x.l));
    _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), _mm_cvttps_epi32(x.r));
  }
  // Every lane of a and b within -l..l (a NaN is not).
  static bool allWithin8(F8 a, F8 b, float l) {
    const __m128 sign = _mm_set1_ps(-0.0f), lim = _mm_set1_ps(l);
    auto in = [&](__m128 x) { return _mm_cmple_ps(_mm_andnot_ps(sign, x), lim); };
    return _mm_movemask_ps(_mm_and_ps(_mm_and_ps(in(a.l), in(a.r)), _mm_and_ps(in(b.l), in(b.r)))) == 15;
  }
};

// One untorn load of a frame sample, and of two neighbouring ones (frameLoad, pairLoad); in
// their VEX forms (UntornReads.h) where the including file is compiled for AVX.
#ifdef VELTRANE_QUAD_VEX
VELTRANE_GV_INLINE inline float quadFrameLoad(const float* p) { return _mm_cvtss_f32(vex::frameLoad(p)); }
VELTRANE_GV_INLINE inline I4 quadPairLoad(const float* p) { return vex::pairLoad(p); }
#else
VELTRANE_GV_INLINE inline float quadFrameLoad(const float* p) { return _mm_cvtss_f32(frameLoad(p)); }
VELTRANE_GV_INLINE inline I4 quadPairLoad(const float* p) { return pairLoad(p); }
#endif

VELTRANE_GV_INLINE inline F4 set1(float x) { return _mm_set1_ps(x); }
VELTRANE_GV_INLINE inline F4 ld(const float* p) { return _mm_load_ps(p); }
VELTRANE_GV_INLINE inline F4 ldMask(const int32_t* p) { return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p))); }
VELTRANE_GV_INLINE inline F4 blend4(F4 m, F4 x, F4 y) { return _mm_or_ps(_mm_and_ps(m, x), _mm_andnot_ps(m, y)); }
// limit(x, lo, hi) of the scalar path, four lanes: a NaN counts as 0.
VELTRANE_GV_INLINE inline F4 limit4(F4 x, float lo, float hi) {
  return _mm_min_ps(_mm_max_ps(_mm_and_ps(x, _mm_cmpord_ps(x, x)), _mm_set1_ps(lo)), _mm_set1_ps(hi));
}

// Four table values, lane k from its own table: a = T_k[i_k], b = T_k[i_k + 1]; a lane whose
// index is the level's last point takes b from its table's first value (the wrap).
VELTRANE_GV_INLINE inline void quadPairs(const float* const t[4], const int32_t* idx, I4 wraps, F4 first, F4& a,
                                         F4& b) {
  const F4 e = _mm_castsi128_ps(_mm_unpacklo_epi64(quadPairLoad(t[0] + idx[0]), quadPairLoad(t[1] + idx[1])));
  const F4 f = _mm_castsi128_ps(_mm_unpacklo_epi64(quadPairLoad(t[2] + idx[2]), quadPairLoad(t[3] + idx[3])));
  a = _mm_shuffle_ps(e, f, _MM_SHUFFLE(2, 0, 2, 0));
  b = blend4(_mm_castsi128_ps(wraps), first, _mm_shuffle_ps(e, f, _MM_SHUFFLE(3, 1, 3, 1)));
}
// (1 - f) a + f b.
VELTRANE_GV_INLINE inline F4 quadLerp(F4 a, F4 b, F4 f) {
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), a), _mm_mul_ps(f, b));
}

// Table positions of four lanes (lanePosition, lane by lane): indices into idx, the
// fraction returned.
template <class O>
VELTRANE_GV_INLINE inline F4 quadPosition(typename O::D4 p, const Quad& q, const typename O::D4* warp, I4 mask,
                                          int32_t* idx) {
  using D4 = typename O::D4;
  const D4 cycles = O::mul(p, O::set1d(1.0 / 2048.0));
  // Whole cycles beyond the int range (only a runaway unison phase): the plain path.
  const D4 magnitude = O::absd(cycles);
  if (O::movemask(O::cmplt(magnitude, O::set1d(2147483647.0))) != 15) {
    alignas(32) double lane[4];
    alignas(16) float f[4];
    O::stored(lane, p);
    for (int k = 0; k < 4; ++k) {
      const Warp w{q.breakPoint[k], q.slope1[k], q.slope2[k], q.stepFactor[k], q.mask[k]};
      int i1;
      lanePosition(lane[k], w, idx[k], i1, f[k]);
    }
    return _mm_load_ps(f);
  }
  D4 whole = O::fromI(O::truncI(cycles));
  whole = O::sub(whole, O::andd(O::cmpgt(whole, cycles), O::set1d(1.0)));  // floor
  const D4 x = O::mul(O::sub(cycles, whole), O::set1d(2048.0));
  const D4 below = O::cmplt(x, warp[0]);
  const D4 w1 = O::mul(x, warp[1]);
  const D4 w2 = O::add(O::mul(O::sub(x, warp[0]), warp[2]), O::set1d(1024.0));
  const D4 pos = O::mul(O::blend(below, w1, w2), warp[3]);
  I4 j = O::truncI(pos);
  D4 jd = O::fromI(j);
  const D4 over = O::cmpgt(jd, pos);  // truncated up: floor is one less
  j = _mm_add_epi32(j, _mm_castps_si128(O::narrow(over)));
  jd = O::sub(jd, O::andd(over, O::set1d(1.0)));
  _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_and_si128(j, mask));
  return O::toF(O::sub(pos, jd));
}

// The low-pass chains of four lanes, left and right, each a D4 of the operation set (an
// operation set may bring its own form as O::LowPass, with the same members and values).
// stage[st]: where stage st runs, left (lanes 0..3) and right (4..7, the right chain with
// unison only); states lp (float values as doubles).
template <class O>
struct SplitLowPass {
  using D4 = typename O::D4;
  struct X {
    D4 l, r;
  };
  D4 stageL[4], stageR[4];
  D4 lpL[4], lpR[4];

  SplitLowPass(const Quad& q, F4 multi) {
    for (int st = 0; st < 4; ++st) {
      const F4 m = ldMask(q.stage[st]);
      stageL[st] = O::widen(m);
      stageR[st] = O::widen(_mm_and_ps(m, multi));
      lpL[st] = O::loadd(q.lp[st]);
      lpR[st] = O::loadd(q.lp[st] + 4);
    }
  }
  static X in(F4 l, F4 r) { return {O::fromF(l), O::fromF(r)}; }
  static F4 left(const X& x) { return O::toF(x.l); }
  static F4 right(const X& x) { return O::toF(x.r); }
  // A sample's stage coefficients and the lanes where its stages may run, in the form stage
  // takes them.
  using Coef = D4;
  using Lanes = D4;
  static Coef coef(F4 g) { return O::fromF(g); }
  static Lanes lanes(F4 now) { return O::widen(now); }

  // Stage St alone, where it runs and in the lanes of `now`: where it does not, it passes
  // its input on and keeps its state.
  template <int St>
  VELTRANE_GV_INLINE void stage(Coef gd, Lanes nowD, X& x) {
    const D4 ml = O::andd(stageL[St], nowD), mr = O::andd(stageR[St], nowD);
    const D4 yl = O::roundF(O::add(lpL[St], O::mul(gd, O::sub(x.l, lpL[St]))));
    const D4 yr = O::roundF(O::add(lpR[St], O::mul(gd, O::sub(x.r, lpR[St]))));
    lpL[St] = O::blend(ml, yl, lpL[St]);
    x.l = O::blend(ml, yl, x.l);
    lpR[St] = O::blend(mr, yr, lpR[St]);
    x.r = O::blend(mr, yr, x.r);
  }

  // Every stage from First on in every lane, with the stage coefficients g.
  template <int First>
  VELTRANE_GV_INLINE void all(F4 g, X& x) {
    const D4 gd = O::fromF(g);
    for (int st = First; st < 4; ++st) {
      x.l = O::roundF(O::add(lpL[st], O::mul(gd, O::sub(x.l, lpL[st]))));
      x.r = O::roundF(O::add(lpR[st], O::mul(gd, O::sub(x.r, lpR[st]))));
      lpL[st] = x.l;
      lpR[st] = x.r;
    }
  }

  // Where a stage runs in every lane of the sample's chains (plainStages), the chain's output
  // there is the last stage's state, its input elsewhere: stage St takes the state stage
  // St - 1 left (its output where the chain runs; what the other lanes compute is kept
  // nowhere) and writes its own state only.
  template <int St>
  VELTRANE_GV_INLINE void plainStage(Coef gd, Lanes nowD, const X& in) {
    lpL[St] = O::blend(nowD, O::roundF(O::add(lpL[St], O::mul(gd, O::sub(in.l, lpL[St])))), lpL[St]);
    lpR[St] = O::blend(nowD, O::roundF(O::add(lpR[St], O::mul(gd, O::sub(in.r, lpR[St])))), lpR[St]);
  }
  template <int St>
  VELTRANE_GV_INLINE X state() const {
    return {lpL[St], lpR[St]};
  }
  VELTRANE_GV_INLINE X plainOutput(Lanes nowD, const X& in) const {
    return {O::blend(nowD, lpL[3], in.l), O::blend(nowD, lpR[3], in.r)};
  }
  // plainStage where the stage runs in every lane: nothing to keep.
  template <int St>
  VELTRANE_GV_INLINE void fullStage(Coef gd, const X& in) {
    lpL[St] = O::roundF(O::add(lpL[St], O::mul(gd, O::sub(in.l, lpL[St]))));
    lpR[St] = O::roundF(O::add(lpR[St], O::mul(gd, O::sub(in.r, lpR[St]))));
  }

  // The states as they ran; the right ones only in the lanes of `right`.
  void finish(Quad& out, const Quad& q, F4 right) const {
    const D4 r = O::widen(right);
    for (int st = 0; st < 4; ++st) {
      O::stored(out.lp[st], lpL[st]);
      O::stored(out.lp[st] + 4, O::blend(r, lpR[st], O::loadd(q.lp[st] + 4)));
    }
  }
};

// The stages from First on of low-pass chains of any form (SplitLowPass, or an operation
// set's own), where they run and in the lanes of `now`: a stage that does not run in a lane
// passes its input on and keeps its state.
template <int First, class Chains>
VELTRANE_GV_INLINE inline void maskedStages(Chains& chains, F4 g, F4 now, typename Chains::X& x) {
  const typename Chains::Coef gd = Chains::coef(g);
  const typename Chains::Lanes nowD = Chains::lanes(now);
  if constexpr (First <= 0) chains.template stage<0>(gd, nowD, x);
  if constexpr (First <= 1) chains.template stage<1>(gd, nowD, x);
  if constexpr (First <= 2) chains.template stage<2>(gd, nowD, x);
  chains.template stage<3>(gd, nowD, x);
}

template <class O>
struct LowPassOf {
  using type = SplitLowPass<O>;
};
template <class O>
  requires requires { typename O::LowPass; }
struct LowPassOf<O> {
  using type = typename O::LowPass;
};

// The filter section of four lanes: low-pass chains, pan and gain, band filter, outputs.
template <class O>
struct QuadFilter {
  using D4 = typename O::D4;
  using F8 = typename O::F8;
  using LowPass = typename LowPassOf<O>::type;
  const Quad& q;
  F4 cutoff, lpOffset, lowPassOn, multi, resOn, dampingBase, paramLevel;
  F8 resonance;
  LowPass chains;
  F8 high, band, low;
  int firstStage;
  bool lowPass, resonant;
  // Every running lane has a low-pass chain and all begin at firstStage: when all of them run
  // at a sample, no stage needs a mask (the right chains of lanes without unison are put
  // back at the end).
  bool uniform;
  // Every lane with a chain runs all stages from firstStage on, left and right: a stage runs
  // wherever the sample's chains run.
  bool plainStages;
  int lowPassBits;

  explicit QuadFilter(const Quad& quad)
      : q(quad), multi(ldMask(quad.multi)), chains(quad, multi) {
    cutoff = ld(q.cutoff);
    lpOffset = ld(q.lpOffset);
    lowPassOn = ldMask(q.lowPassOn);
    resOn = ldMask(q.resOn);
    dampingBase = ld(q.dampingBase);
    paramLevel = ld(q.paramLevel);
    const F4 res = ld(q.resonance);
    resonance = O::join(res, res);
    firstStage = q.firstStage;
    lowPass = q.anyLowPass;
    resonant = q.anyResonance;
    high = O::load8(q.bandH);
    band = O::load8(q.bandB);
    low = O::load8(q.bandL);
    lowPassBits = _mm_movemask_ps(lowPassOn);
    uniform = lowPassBits == _mm_movemask_ps(ldMask(q.run));
    plainStages = (_mm_movemask_ps(multi) & lowPassBits) == lowPassBits;
    for (int k = 0; k < 4; ++k)
      if (q.lowPassOn[k] != 0 && q.stage[firstStage][k] == 0) uniform = plainStages = false;
  }

  // Back into the quad: the low-pass states as they ran (a stage that did not run in a lane
  // kept its value), the band states of the lanes that ran the band filter.
  void finish(Quad& out) const {
    chains.finish(out, q, _mm_and_ps(multi, ldMask(q.run)));
    const F4 ranL = _mm_and_ps(resOn, ldMask(q.run));
    const F8 ran = O::join(ranL, _mm_and_ps(ranL, multi));
    O::store8(out.bandH, O::blend8(ran, high, O::load8(q.bandH)));
    O::store8(out.bandB, O::blend8(ran, band, O::load8(q.bandB)));
    O::store8(out.bandL, O::blend8(ran, low, O::load8(q.bandL)));
  }

  // One sample: v and raw of unison voice 0, the unison sums, pan, output gain and the filter
  // targets. Writes the limited bus outputs to out8 and returns the FIL output (unlimited).
  // Shape: kEveryUnison, every running lane has unison voices; kEveryResonant, every running
  // lane runs the band filter (lanes that do not run compute anything, kept nowhere).
  static constexpr int kEveryUnison = 1, kEveryResonant = 2;
  // (From the quad alone: the kernels choose their loop before they set a filter up.)
  static int shapeOf(const Quad& q) {
    const int running = _mm_movemask_ps(ldMask(q.run));
    return ((_mm_movemask_ps(ldMask(q.multi)) & running) == running ? kEveryUnison : 0) |
           ((_mm_movemask_ps(ldMask(q.resOn)) & running) == running ? kEveryResonant : 0);
  }

  template <int Shape>
  VELTRANE_GV_INLINE F4 byUnison(F4 withUnison, F4 without) const {
    return (Shape & kEveryUnison) != 0 ? withUnison : blend4(multi, withUnison, without);
  }

  // Where a sample's low-pass stages run (lanes with a chain whose position is below 1).
  VELTRANE_GV_INLINE F4 lowPassNow(F4 filterFm) const {
    const F4 cut = _mm_add_ps(cutoff, _mm_mul_ps(set1(0.4f), filterFm));
    const F4 position = _mm_add_ps(cut, lpOffset);
    return _mm_and_ps(lowPassOn, _mm_cmplt_ps(position, set1(1.0f)));
  }
  // Their coefficient in the lanes of `now` (elsewhere the curve's first value).
  VELTRANE_GV_INLINE F4 stageCoef(F4 filterFm, F4 now) const {
    const F4 position = _mm_add_ps(_mm_add_ps(cutoff, _mm_mul_ps(set1(0.4f), filterFm)), lpOffset);
    alignas(16) int32_t idx[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(idx),
                    _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_max_ps(position, _mm_setzero_ps()), set1(2047.45f))),
                                  _mm_castps_si128(now)));
#if defined(__GNUC__)
    // The indices back from memory (loads) rather than taken out of the register one by one
    // (shuffles, on the ports the filter's arithmetic needs).
    __asm__("" : "+m"(idx));
#endif
    const float* sc = q.stageCurve;
    return _mm_setr_ps(sc[idx[0]], sc[idx[1]], sc[idx[2]], sc[idx[3]]);
  }

  template <int Shape>
  VELTRANE_GV_INLINE F4 sample(F4 v0, F4 raw0, F4 sumL, F4 sumR, F4 pan, F4 G, F4 filterFm, F4 filterRm,
                               float* out8) {
    typename LowPass::X x = LowPass::in(byUnison<Shape>(sumL, v0), sumR);
    if (lowPass) {
      const F4 now = lowPassNow(filterFm);
      if (_mm_movemask_ps(now) != 0) {
        const F4 g = stageCoef(filterFm, now);
        // A form whose masks cost nothing (LowPass::kMasksFree) takes them at every sample.
        constexpr bool masksFree = requires { LowPass::kMasksFree; };
        if (!masksFree && uniform && _mm_movemask_ps(now) == lowPassBits) {
          switch (firstStage) {
            case 0: chains.template all<0>(g, x); break;
            case 1: chains.template all<1>(g, x); break;
            case 2: chains.template all<2>(g, x); break;
            default: chains.template all<3>(g, x); break;
          }
        } else {
          switch (firstStage) {
            case 0: maskedStages<0>(chains, g, now, x); break;
            case 1: maskedStages<1>(chains, g, now, x); break;
            case 2: maskedStages<2>(chains, g, now, x); break;
            default: maskedStages<3>(chains, g, now, x); break;
          }
        }
      }
    }
    return afterLowPass<Shape>(LowPass::left(x), LowPass::right(x), v0, raw0, pan, G, filterFm, filterRm, out8);
  }

  // One sample of the band filter, left and right, on the states high, band and low: inputs preL and
  // preR, coefficient g1 and damping d. Returns the resonance's share of the output (left lanes
  // 0..3, right 4..7).
  VELTRANE_GV_INLINE F8 bandStep(F4 preL, F4 preR, F4 g1, F4 d, F8& high, F8& band, F8& low) const {
    const F8 g = O::join(g1, g1), dd = O::join(d, d);
    const F8 in = O::join(preL, preR);
    const F8 limitIn = O::set8(kBandInputLimit);
    const F8 clean = O::and8(in, O::cmpord8(in));
    const F8 inLimited = O::min8(O::max8(clean, O::sub8(O::set8(0.0f), limitIn)), limitIn);
    high = O::sub8(O::sub8(inLimited, low), O::mul8(dd, band));
    const F8 y = O::add8(band, O::mul8(g, high));
    const F8 oneE = O::set8(1.0f);
    const F8 clip = O::add8(O::set8(0.1f),
                            O::div8(oneE, O::add8(O::set8(1.11111111111f),
                                                  O::mul8(O::mul8(O::set8(0.38f), y), y))));
    // The states' limits lie on the recursion's path: an operation set may have one
    // instruction for both bounds (the states are never NaNs, see kBandInputLimit).
    auto limitState = [&](F8 x) VELTRANE_GV_INLINE {
      if constexpr (requires { O::clampSym8(x, kBandStateLimit); }) {
        return O::clampSym8(x, kBandStateLimit);
      } else {
        const F8 stateLimit = O::set8(kBandStateLimit);
        const F8 negStateLimit = O::set8(-kBandStateLimit);
        return O::min8(O::max8(x, negStateLimit), stateLimit);
      }
    };
    // Within the limits (always, but for a runaway resonance) they leave each value as it
    // is: the next sample then takes the values unlimited and need not wait for the test,
    // which runs beside the recursion.
    const F8 bandIn = O::mul8(y, clip);
    const F8 lowIn = O::add8(low, O::mul8(g, bandIn));
    if (O::allWithin8(bandIn, lowIn, kBandStateLimit)) [[likely]] {
      band = bandIn;
      low = lowIn;
    } else {
      band = limitState(bandIn);
      low = limitState(O::add8(low, O::mul8(g, band)));
    }
    return O::mul8(resonance, band);
  }

  // The rest of a sample from the low-pass outputs lpl, lpr on.
  template <int Shape>
  VELTRANE_GV_INLINE F4 afterLowPass(F4 lpl, F4 lpr, F4 v0, F4 raw0, F4 pan, F4 G, F4 filterFm, F4 filterRm,
                                     float* out8) {
    constexpr bool everyResonant = (Shape & kEveryResonant) != 0;
    auto byUnison = [&](F4 withUnison, F4 without) VELTRANE_GV_INLINE {
      return this->template byUnison<Shape>(withUnison, without);
    };
    auto byResonance = [&](F4 resonant, F4 without) VELTRANE_GV_INLINE {
      return everyResonant ? resonant : blend4(resOn, resonant, without);
    };
    const F4 one = set1(1.0f);
    const F4 panL = _mm_sub_ps(one, pan), panR = _mm_add_ps(one, pan);
    const F4 left = byUnison(_mm_mul_ps(lpl, G), _mm_mul_ps(_mm_mul_ps(panL, lpl), G));
    const F4 right = byUnison(_mm_mul_ps(lpr, G), _mm_mul_ps(_mm_mul_ps(panR, lpl), G));
    F4 outL = left, outR = right, fil = v0;
    if (resonant) {
      const F4 preL = byUnison(lpl, v0), preR = byUnison(lpr, v0);
      const F4 rr = _mm_mul_ps(raw0, paramLevel);
      const F4 cut = _mm_add_ps(cutoff, _mm_mul_ps(set1(0.4f), filterFm));
      alignas(16) int32_t idx[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(idx),
                      _mm_cvttps_epi32(_mm_mul_ps(limit4(_mm_sub_ps(cut, _mm_mul_ps(set1(0.0032f), rr)), 0.0f, 1.0f),
                                                  set1(2047.45f))));
#if defined(__GNUC__)
      __asm__("" : "+m"(idx));  // (as in stageCoef)
#endif
      const float* bc = q.bandCurve;
      const F4 g1 = _mm_setr_ps(bc[idx[0]], bc[idx[1]], bc[idx[2]], bc[idx[3]]);
      const F4 d = limit4(_mm_add_ps(_mm_add_ps(dampingBase, _mm_mul_ps(set1(0.5f), filterRm)), _mm_mul_ps(set1(0.15f), rr)),
                          -kBandInputLimit, kBandInputLimit);
      const F8 res = bandStep(preL, preR, g1, d, high, band, low);
      const F4 resL = O::left(res);
      const F4 resR = byUnison(O::right(res), resL);
      fil = byResonance(_mm_add_ps(_mm_add_ps(v0, resL), resR), v0);
      outL = byResonance(_mm_add_ps(left, _mm_mul_ps(_mm_mul_ps(panL, G), resL)), left);
      outR = byResonance(_mm_add_ps(right, _mm_mul_ps(_mm_mul_ps(panR, G), resR)), right);
    }
    _mm_store_ps(out8, limit4(outL, -kOutputLimit, kOutputLimit));
    _mm_store_ps(out8 + 4, limit4(outR, -kOutputLimit, kOutputLimit));
    return fil;
  }

  // Samples s and s + 1 side by side: lanes 0..3 sample s of rows, 4..7 sample s + 1.
  static VELTRANE_GV_INLINE F8 pairOf(const float (*rows)[4], int s) { return O::load8(rows[s]); }
  static VELTRANE_GV_INLINE F8 limit8(F8 x, float lo, float hi) {
    return O::min8(O::max8(O::and8(x, O::cmpord8(x)), O::set8(lo)), O::set8(hi));
  }

  // The band filter's coefficients and damping of samples s and s + 1, as afterLowPass takes them,
  // into g1s and ds: none of it lies on the recursion's path, so a pass ahead of the loop takes
  // them two samples to an F8.
  VELTRANE_GV_INLINE void bandInputs(const QuadFilterIn& in, int s, float (*g1s)[4], float (*ds)[4]) const {
    const F8 raw0 = pairOf(in.raw, s);
    F8 filterFm, filterRm;
    if (in.steadyTargets) {
      const F4 fm = ld(in.steadyFilterFm), rm = ld(in.steadyFilterRm);
      filterFm = O::join(fm, fm);
      filterRm = O::join(rm, rm);
    } else {
      filterFm = pairOf(in.filterFm, s);
      filterRm = pairOf(in.filterRm, s);
    }
    const F8 rr = O::mul8(raw0, O::join(paramLevel, paramLevel));
    const F8 cut = O::add8(O::join(cutoff, cutoff), O::mul8(O::set8(0.4f), filterFm));
    alignas(32) int32_t idx[8];
    O::truncStore8(idx, O::mul8(limit8(O::sub8(cut, O::mul8(O::set8(0.0032f), rr)), 0.0f, 1.0f), O::set8(2047.45f)));
#if defined(__GNUC__)
    __asm__("" : "+m"(idx));  // (as in stageCoef)
#endif
    const float* bc = q.bandCurve;
    _mm_store_ps(g1s[s], _mm_setr_ps(bc[idx[0]], bc[idx[1]], bc[idx[2]], bc[idx[3]]));
    _mm_store_ps(g1s[s + 1], _mm_setr_ps(bc[idx[4]], bc[idx[5]], bc[idx[6]], bc[idx[7]]));
    const F8 d = limit8(O::add8(O::add8(O::join(dampingBase, dampingBase), O::mul8(O::set8(0.5f), filterRm)),
                                O::mul8(O::set8(0.15f), rr)),
                        -kBandInputLimit, kBandInputLimit);
    O::store8(ds[s], d);
  }

  // The rest of afterLowPass for samples s and s + 1, two to an F8, from what the loop left: the
  // low-pass outputs lpl, lpr and the resonance's shares resL, resR (every lane with unison
  // voices). Writes their rows of out and, where there are sources, the next rows.
  template <int Shape>
  VELTRANE_GV_INLINE void outputs(Quad& quad, const QuadFilterIn& in, int s, const float (*lpl)[4],
                                  const float (*lpr)[4], const float (*resL)[4], const float (*resR)[4],
                                  F8 sourceLanes) const {
    static_assert((Shape & kEveryUnison) != 0);
    auto byResonance = [&](F8 resonant, F8 without) VELTRANE_GV_INLINE {
      return (Shape & kEveryResonant) != 0 ? resonant : O::blend8(O::join(resOn, resOn), resonant, without);
    };
    const F8 one = O::set8(1.0f);
    const F8 pan = pairOf(in.pan, s), G = pairOf(in.gain, s), v0 = pairOf(in.v, s);
    const F8 panL = O::sub8(one, pan), panR = O::add8(one, pan);
    const F8 left = O::mul8(pairOf(lpl, s), G), right = O::mul8(pairOf(lpr, s), G);
    F8 outL = left, outR = right, fil = v0;
    if (resonant) {
      const F8 rl = pairOf(resL, s), rr = pairOf(resR, s);
      fil = byResonance(O::add8(O::add8(v0, rl), rr), v0);
      outL = byResonance(O::add8(left, O::mul8(O::mul8(panL, G), rl)), left);
      outR = byResonance(O::add8(right, O::mul8(O::mul8(panR, G), rr)), right);
    }
    outL = limit8(outL, -kOutputLimit, kOutputLimit);
    outR = limit8(outR, -kOutputLimit, kOutputLimit);
    O::store8(quad.out[s], O::lows(outL, outR));
    O::store8(quad.out[s + 1], O::highs(outL, outR));
    if (quad.sources != nullptr) {
      // (quadSources, the OSC and FIL outputs of a sample in one row.)
      const F8 raw = limit8(pairOf(in.raw, s), -kSourceLimit, kSourceLimit);
      const F8 filLimited = limit8(fil, -kSourceLimit, kSourceLimit);
      float* nextS = quad.sources[s + 1];
      float* nextT = quad.sources[s + 2];
      O::store8(nextS, O::blend8(sourceLanes, O::lows(raw, filLimited), O::load8(nextS)));
      O::store8(nextT, O::blend8(sourceLanes, O::highs(raw, filLimited), O::load8(nextT)));
    }
  }
};

// This sample's OSC and FIL outputs into the next row of sources, in the lanes that ran (OSC:
// those of `osc`).
VELTRANE_GV_INLINE inline void quadSources(float* next, F4 osc, F4 run, F4 raw, F4 fil) {
  _mm_storeu_ps(next, blend4(osc, limit4(raw, -kSourceLimit, kSourceLimit), _mm_loadu_ps(next)));
  _mm_storeu_ps(next + 4, blend4(run, limit4(fil, -kSourceLimit, kSourceLimit), _mm_loadu_ps(next + 4)));
}

// A control step of the lanes that run, one sample at a time: the routing from the sources of
// the sample before, the targets' effects, the table reads of every unison voice, the filter
// section, the FM phase. Sources row j + 1 and out[j] are written for every sample.
template <class O, int Shape>
void quadSamplesLoop(Quad& q, int count) {
  using D4 = typename O::D4;
  const F4 one = set1(1.0f), zero = _mm_setzero_ps();
  const F4 run = ldMask(q.run);
  const int runBits = _mm_movemask_ps(run);
  const F4 filterOn = ldMask(q.filterOn);
  const F4 mixA = ld(q.mixA), mixB = ld(q.mixB);
  const F4 sideLevel = ld(q.sideLevel), centreLevel = ld(q.centreLevel);
  const D4 step = O::loadd(q.step);
  const D4 warp[4] = {O::loadd(q.breakPoint), O::loadd(q.slope1), O::loadd(q.slope2), O::loadd(q.stepFactor)};
  const I4 mask = _mm_load_si128(reinterpret_cast<const __m128i*>(q.mask));
  D4 fmPhase = O::loadd(q.fmPhase), fmHighPass = O::loadd(q.fmHighPass), lastBand = O::loadd(q.lastBandPosition);
  I4 lastFrame = _mm_load_si128(reinterpret_cast<const __m128i*>(q.lastFrame));
  F4 frameFraction = ld(q.frameFraction);
  QuadFilter<O> filter(q);
  const int voices = q.maxVoices;

  for (int j = 0; j < count; ++j) {
    // Targets from the outputs of the sample before, slot by slot as the route list has them.
    F4 am = one, fm = zero, pm = zero, ffm = zero, frm = zero;
    const float* row = q.sources[j];
    for (int t = 0; t < q.slotCount; ++t) {
      const Quad::Slot& s = q.slots[t];
      const F4 src = _mm_setr_ps(row[s.source[0]], row[s.source[1]], row[s.source[2]], row[s.source[3]]);
      if (s.uses[0]) am = _mm_mul_ps(am, _mm_add_ps(one, _mm_mul_ps(ld(s.amount[0]), _mm_sub_ps(src, one))));
      if (s.uses[1]) fm = _mm_add_ps(fm, _mm_mul_ps(ld(s.amount[1]), src));
      if (s.uses[2]) pm = _mm_add_ps(pm, _mm_mul_ps(ld(s.amount[2]), src));
      if (s.uses[3]) ffm = _mm_add_ps(ffm, _mm_mul_ps(ld(s.amount[3]), src));
      if (s.uses[4]) frm = _mm_add_ps(frm, _mm_mul_ps(ld(s.amount[4]), src));
    }
    const F4 amFactor = amFactorOf4(am);
    const D4 pm8 = O::mul(O::set1d(8.0), O::fromF(pm));
    const D4 bandFm = O::mul(O::set1d(48.0), O::fromF(ffm));
    const D4 qFm = O::mul(O::set1d(12.0), O::fromF(fm));

    // Band position and frames.
    const D4 bandPosition = O::sub(O::loadd(q.bandState[j]), bandFm);
    const D4 changed = O::cmpneq(bandPosition, lastBand);
    if ((O::movemask(changed) & runBits) != 0) {
      const D4 bp = O::mind(O::maxd(O::andd(bandPosition, O::cmpord(bandPosition)), O::set1d(-1.0e6)), O::set1d(1.0e6));
      const I4 n = O::truncI(bp);
      const F4 changedF = O::narrow(changed);
      frameFraction = blend4(changedF, O::toF(O::sub(bp, O::fromI(n))), frameFraction);
      lastBand = O::blend(changed, bandPosition, lastBand);
      const int fetch =
          _mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(n, lastFrame)), changedF)) & runBits;
      if (fetch != 0) {
        alignas(32) double bps[4];
        O::stored(bps, bp);
        alignas(16) int32_t frames[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(frames), lastFrame);
        alignas(16) int32_t ns[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ns), n);
        for (int k = 0; k < 4; ++k) {
          if (!(fetch & (1 << k))) continue;
          const float* t[6];
          q.stores[k]->getFramePointers(bps[k], t);
          frames[k] = ns[k];
          const bool on = q.filterOn[k] != 0;
          for (int m = 0; m < 6; ++m) {
            q.tables[m][k] = t[m];
            const float* r = m < 2 || on ? t[m] : t[(m - 2) >> 1];
            q.reads[m][k] = r;
            q.firsts[m][k] = quadFrameLoad(r);
          }
        }
        lastFrame = _mm_load_si128(reinterpret_cast<const __m128i*>(frames));
      }
    }

    const D4 offset = O::mul(O::add(O::loadd(q.pmState[j]), pm8), O::set1d(2048.0));
    const F4 amGain = _mm_mul_ps(amFactor, ld(q.amplitude[j]));
    const F4 fr = _mm_and_ps(frameFraction, filterOn);
    const F4 fr1 = _mm_sub_ps(one, fr);
    const F4 level = ld(q.level[j]), pan = ld(q.pan[j]), panWidth = ld(q.panWidth[j]);
    const D4 phase = O::loadd(q.phase[j]), unison = O::loadd(q.unison[j]);
    const D4 bias = O::set1d(kPhaseBias);
    const float* const* reads = &q.reads[0][0];
    F4 sumL = zero, sumR = zero, v0 = zero, raw0 = zero;
    for (int u = voices - 1; u >= 0; --u) {
      D4 p = O::add(O::mul(unison, O::loadd(q.detune[u])), phase);
      p = O::add(O::add(O::add(p, fmPhase), offset), bias);
      alignas(16) int32_t idx[4];
      const F4 f = quadPosition<O>(p, q, warp, mask, idx);
      const I4 wraps = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(idx)), mask);
      auto read = [&](int m) VELTRANE_GV_INLINE {
        F4 a, b;
        quadPairs(reads + 4 * m, idx, wraps, ld(q.firsts[m]), a, b);
        return quadLerp(a, b, f);
      };
      const F4 aLo = read(2), aHi = read(3), bLo = read(4), bHi = read(5);
      const F4 a = _mm_add_ps(_mm_mul_ps(fr1, aLo), _mm_mul_ps(fr, aHi));
      const F4 b = _mm_add_ps(_mm_mul_ps(fr1, bLo), _mm_mul_ps(fr, bHi));
      const F4 v = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, mixA), _mm_mul_ps(b, mixB)), amGain), level);
      const F4 pu = _mm_add_ps(_mm_mul_ps(panWidth, ld(q.panList[u])), pan);
      F4 gu;
      if (u == 0) {
        raw0 = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(read(0), mixA), _mm_mul_ps(read(1), mixB)), amGain);
        v0 = v;
        gu = _mm_mul_ps(v, centreLevel);
      } else {
        gu = _mm_and_ps(_mm_mul_ps(v, sideLevel), ldMask(q.voiceOn[u]));
      }
      sumL = _mm_add_ps(sumL, _mm_mul_ps(_mm_sub_ps(one, pu), gu));
      sumR = _mm_add_ps(sumR, _mm_mul_ps(_mm_add_ps(one, pu), gu));
    }

    const F4 fil = filter.template sample<Shape>(v0, raw0, sumL, sumR, pan, ld(q.gain[j]), ffm, frm, q.out[j]);
    fmPhase = O::add(fmPhase, O::mul(O::sub(qFm, fmHighPass), step));
    fmHighPass = O::add(fmHighPass, O::mul(O::set1d(static_cast<double>(q.hpCoef[j])), O::sub(qFm, fmHighPass)));
    quadSources(q.sources[j + 1], run, run, raw0, fil);
  }

  O::stored(q.fmPhase, fmPhase);
  O::stored(q.fmHighPass, fmHighPass);
  O::stored(q.lastBandPosition, lastBand);
  _mm_store_si128(reinterpret_cast<__m128i*>(q.lastFrame), lastFrame);
  _mm_store_ps(q.frameFraction, frameFraction);
  filter.finish(q);
}

template <class O>
void quadSamplesT(Quad& q, int count) {
  switch (QuadFilter<O>::shapeOf(q)) {
    case 0: quadSamplesLoop<O, 0>(q, count); break;
    case 1: quadSamplesLoop<O, 1>(q, count); break;
    case 2: quadSamplesLoop<O, 2>(q, count); break;
    default: quadSamplesLoop<O, 3>(q, count); break;
  }
}

// The filter section alone, for the batched render: its per-sample inputs come from `in`.
// With a raw pass (of the step after, which does not read this pass's outputs), its samples
// 0..rawCount-1 run in the same loop: the two chains do not wait for each other.
struct NoRawPass {
  void sample(int) const {}
};
// With low-pass stages from First on the loop runs them skewed: at step i stage First takes
// sample i, the next stage sample i - 1 (the output stage First left at step i - 1), and so
// on; the rest of the filter section takes sample i - (3 - First) from the last stage. Each
// stage still runs its samples in order, with the values of the plain loop, but the stages
// of one step do not wait for each other. (A sample beyond the step runs in no lane.)
// Plain: the stages need no masks of their own (QuadFilter::plainStages).
template <class O, int Shape, int First, bool Plain, class Raw>
VELTRANE_GV_INLINE inline void quadFiltersSkewed(QuadFilter<O>& filter, Quad& q, const QuadFilterIn& in, int count,
                                                 const Raw& rawPass, int rawCount, F4 osc, F4 run) {
  using LowPass = typename QuadFilter<O>::LowPass;
  constexpr int kLag = 3 - First;
  const bool steady = in.steadyTargets;
  const F4 steadyFm = ld(in.steadyFilterFm), steadyRm = ld(in.steadyFilterRm);
  // x[st], g[st], lanes[st]: what stage st took at the step before (its output, the sample's
  // coefficients and lanes), and so what stage st + 1 takes at this one.
  // (Set up stage by stage, never indexed at run time, so that they stay in registers.)
  const typename LowPass::X x0 = LowPass::in(_mm_setzero_ps(), _mm_setzero_ps());
  const typename LowPass::Coef g0 = LowPass::coef(_mm_setzero_ps());
  const typename LowPass::Lanes none = LowPass::lanes(_mm_setzero_ps());
  typename LowPass::X x[4] = {x0, x0, x0, x0};
  typename LowPass::Coef g[4] = {g0, g0, g0, g0};
  typename LowPass::Lanes lanes[4] = {none, none, none, none};
  // (Plain: x[st] keeps the sample's chain input, the stages pass their outputs on in
  // their states.)
  auto later = [&]<int St>() VELTRANE_GV_INLINE {
    if constexpr (St > First) {
      x[St] = x[St - 1];
      g[St] = g[St - 1];
      lanes[St] = lanes[St - 1];
      if constexpr (Plain)
        filter.chains.template plainStage<St>(g[St], lanes[St], filter.chains.template state<St - 1>());
      else
        filter.chains.template stage<St>(g[St], lanes[St], x[St]);
    }
  };
  for (int i = 0; i < count + kLag; ++i) {
    if (i < rawCount) rawPass.sample(i);
    later.template operator()<3>();
    later.template operator()<2>();
    later.template operator()<1>();
    if (i < count) {
      const F4 ffm = steady ? steadyFm : ld(in.filterFm[i]);
      const F4 now = filter.lowPassNow(ffm);
      x[First] = LowPass::in(filter.template byUnison<Shape>(ld(in.sumL[i]), ld(in.v[i])), ld(in.sumR[i]));
      g[First] = LowPass::coef(filter.stageCoef(ffm, now));
      lanes[First] = LowPass::lanes(now);
      if constexpr (Plain)
        filter.chains.template plainStage<First>(g[First], lanes[First], x[First]);
      else
        filter.chains.template stage<First>(g[First], lanes[First], x[First]);
    } else {
      lanes[First] = none;
    }
    const int j = i - kLag;
    if (j >= 0) {
      const F4 v0 = ld(in.v[j]), raw0 = ld(in.raw[j]);
      const typename LowPass::X y = Plain ? filter.chains.plainOutput(lanes[3], x[3]) : x[3];
      const F4 fil = filter.template afterLowPass<Shape>(
          LowPass::left(y), LowPass::right(y), v0, raw0, ld(in.pan[j]), ld(in.gain[j]),
          steady ? steadyFm : ld(in.filterFm[j]), steady ? steadyRm : ld(in.filterRm[j]), q.out[j]);
      if (q.sources != nullptr) quadSources(q.sources[j + 1], osc, run, raw0, fil);
    }
  }
  for (int i = count + kLag; i < rawCount; ++i) rawPass.sample(i);
}

// Where the low-pass stages of a step run: in all four lanes at every sample, in the same lanes
// at every sample, or in lanes of each sample's own.
enum StageLanes : int { kEveryLane, kSameLanes, kLanesPerSample };

// quadFiltersSkewed with plain stages, the lanes where they run given (Lanes: in all four, in
// `lanes` or in lanesAt[sample]): no sample's lanes or input travel along the stages (an
// output takes its input from `in` again where the chain does not run), and the stage
// coefficients, computed before the loop (gs, one per sample), are read where a stage takes
// them, so that the states stay in registers beside the band filter. What lies off the
// two recursions (the band filter's coefficients and damping, the outputs and their limits)
// runs in passes before and after the loop, two samples to an F8: the loop keeps the low-pass
// stages, the band filter and the raw pass. The same operations on the same values as the form
// that carries them.
template <class O, int Shape, int First, int Lanes, class Raw>
VELTRANE_GV_INLINE inline void quadFiltersLanesGiven(QuadFilter<O>& filter, Quad& q, const QuadFilterIn& in,
                                                    int count, const Raw& rawPass, int rawCount, F4 osc, F4 run,
                                                    const typename QuadFilter<O>::LowPass::Coef* gs,
                                                    typename QuadFilter<O>::LowPass::Lanes lanes,
                                                    const typename QuadFilter<O>::LowPass::Lanes* lanesAt) {
  using LowPass = typename QuadFilter<O>::LowPass;
  constexpr int kLag = 3 - First;
  const bool resonant = filter.resonant;
  // Per sample: the band filter's coefficients and damping, the low-pass outputs and the
  // resonance's shares, left and right.
  alignas(32) float g1s[kQuadStep][4], ds[kQuadStep][4];
  alignas(32) float lpl[kQuadStep][4], lpr[kQuadStep][4], resL[kQuadStep][4], resR[kQuadStep][4];
  if (resonant)
    for (int s = 0; s < count; s += 2) filter.bandInputs(in, s, g1s, ds);
  // The states in locals of the loop: in the filter's members the stores through the raw pass's
  // pointers could reach them (for all the compiler knows), and they would go to memory and back
  // at every sample.
  LowPass chains = filter.chains;
  typename O::F8 high = filter.high, band = filter.band, low = filter.low;
  auto chainIn = [&](int s) VELTRANE_GV_INLINE {
    return LowPass::in(filter.template byUnison<Shape>(ld(in.sumL[s]), ld(in.v[s])), ld(in.sumR[s]));
  };
  auto lanesOf = [&](int s) VELTRANE_GV_INLINE {
    if constexpr (Lanes == kSameLanes)
      return lanes;
    else
      return lanesAt[s];
  };
  auto stage = [&]<int St>(int s, const typename LowPass::X& x) VELTRANE_GV_INLINE {
    if constexpr (Lanes == kEveryLane)
      chains.template fullStage<St>(gs[s], x);
    else
      chains.template plainStage<St>(gs[s], lanesOf(s), x);
  };
  // Stage St takes at step i sample i - (St - First), the output stage St - 1 left at step
  // i - 1 (later stages run first); a sample outside the step runs nowhere.
  auto later = [&]<int St>(int i) VELTRANE_GV_INLINE {
    if constexpr (St > First) {
      const int s = i - (St - First);
      if (s >= 0 && s < count) stage.template operator()<St>(s, chains.template state<St - 1>());
    }
  };
  for (int i = 0; i < count + kLag; ++i) {
    if (i < rawCount) rawPass.sample(i);
    later.template operator()<3>(i);
    later.template operator()<2>(i);
    later.template operator()<1>(i);
    if (i < count) stage.template operator()<First>(i, chainIn(i));
    const int j = i - kLag;
    if (j >= 0) {
      typename LowPass::X y;
      if constexpr (Lanes == kEveryLane)
        y = chains.template state<3>();
      else
        y = chains.plainOutput(lanesOf(j), chainIn(j));
      const F4 l = LowPass::left(y), r = LowPass::right(y);
      _mm_store_ps(lpl[j], l);
      _mm_store_ps(lpr[j], r);
      if (resonant) {
        const typename O::F8 res = filter.bandStep(l, r, ld(g1s[j]), ld(ds[j]), high, band, low);
        _mm_store_ps(resL[j], O::left(res));
        _mm_store_ps(resR[j], O::right(res));
      }
    }
  }
  for (int i = count + kLag; i < rawCount; ++i) rawPass.sample(i);
  filter.chains = chains;
  filter.high = high;
  filter.band = band;
  filter.low = low;
  const typename O::F8 sourceLanes = O::join(osc, run);
  for (int s = 0; s < count; s += 2) filter.template outputs<Shape>(q, in, s, lpl, lpr, resL, resR, sourceLanes);
}

// The stage coefficients of every sample of a step into gs and (WithLanes) the lanes where the
// stages run into lanesAt; returns those lanes (as _mm_movemask_ps bits) where they are the same
// at every sample, else -1.
template <class O, bool WithLanes>
VELTRANE_GV_INLINE inline int stageCoefs(const QuadFilter<O>& filter, const QuadFilterIn& in, int count,
                                         typename QuadFilter<O>::LowPass::Coef* gs,
                                         typename QuadFilter<O>::LowPass::Lanes* lanesAt) {
  using LowPass = typename QuadFilter<O>::LowPass;
  using F8 = typename O::F8;
  // lowPassNow and stageCoef, two samples to an F8. (A lane where no stage runs takes the index
  // 0 there: here its product is masked to +0 before the truncation, not its index after it.)
  const F8 cutoff = O::join(filter.cutoff, filter.cutoff), lpOffset = O::join(filter.lpOffset, filter.lpOffset);
  const F8 lowPassOn = O::join(filter.lowPassOn, filter.lowPassOn);
  const F4 steadyFm = ld(in.steadyFilterFm);
  const float* sc = filter.q.stageCurve;
  int bits = -1;
  bool same = true;
  for (int s = 0; s < count; s += 2) {
    const F8 ffm = in.steadyTargets ? O::join(steadyFm, steadyFm) : O::load8(in.filterFm[s]);
    const F8 position = O::add8(O::add8(cutoff, O::mul8(O::set8(0.4f), ffm)), lpOffset);
    const F8 now = O::and8(lowPassOn, O::cmplt8(position, O::set8(1.0f)));
    const int b = O::movemask8(now);
    same = same && (b >> 4) == (b & 15) && (s == 0 || (b & 15) == bits);
    bits = b & 15;
    if constexpr (WithLanes) {
      lanesAt[s] = LowPass::lanes(O::left(now));
      lanesAt[s + 1] = LowPass::lanes(O::right(now));
    }
    alignas(32) int32_t idx[8];
    O::truncStore8(idx, O::and8(O::mul8(O::max8(position, O::set8(0.0f)), O::set8(2047.45f)), now));
#if defined(__GNUC__)
    __asm__("" : "+m"(idx));  // (as in stageCoef)
#endif
    gs[s] = LowPass::coef(_mm_setr_ps(sc[idx[0]], sc[idx[1]], sc[idx[2]], sc[idx[3]]));
    gs[s + 1] = LowPass::coef(_mm_setr_ps(sc[idx[4]], sc[idx[5]], sc[idx[6]], sc[idx[7]]));
  }
  return same ? bits : -1;
}

template <class O, int Shape, class Raw>
void quadFiltersLoop(Quad& q, const QuadFilterIn& in, int count, const Raw& rawPass, int rawCount) {
  QuadFilter<O> filter(q);
  const F4 run = ldMask(q.run);
  const F4 osc = _mm_andnot_ps(ldMask(in.oscGiven), run);
  // (Not in the 32-bit SSE2 form: with its eight registers the stages in flight would live in
  // memory.)
#if defined(__x86_64__) || defined(_M_X64)
  constexpr bool kSkew = true;
#else
  constexpr bool kSkew = !std::is_same_v<O, SseQuadOps>;
#endif
  // (Not in the SSE2 forms either: with it beside the others in one function, the compiler
  // keeps the SSE2 pass's values in pairs of registers far worse throughout, about 40 % more
  // instructions than carrying the lanes.)
  constexpr bool kLanesPerSampleForm = !std::is_same_v<O, SseQuadOps>;
  if constexpr (kSkew) {
    if (filter.lowPass) {
      auto skewed = [&]<int First>() VELTRANE_GV_INLINE {
        // (Plain forms only where every lane has unison voices, as in the heaviest sounds.)
        if constexpr ((Shape & QuadFilter<O>::kEveryUnison) != 0) {
          if (filter.plainStages) {
            using LowPass = typename QuadFilter<O>::LowPass;
            typename LowPass::Coef gs[kQuadStep];
            typename LowPass::Lanes lanesAt[kLanesPerSampleForm ? kQuadStep : 1];
            // (Its passes take two samples at a time: a step of odd length, which the bank never
            // renders, carries its lanes. Each form is inlined once: a second copy of one costs the
            // SSE2 pass as much as the form above.)
            const bool given = !q.carryLanes && count % 2 == 0;
            const int bits = given ? stageCoefs<O, kLanesPerSampleForm>(filter, in, count, gs, lanesAt) : -1;
            if (given && bits == 15) {
              quadFiltersLanesGiven<O, Shape, First, kEveryLane>(filter, q, in, count, rawPass, rawCount, osc, run, gs,
                                                                lanesAt[0], lanesAt);
            } else if (given && bits >= 0) {
              const I4 laneBits = _mm_setr_epi32(1, 2, 4, 8);
              const F4 now = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), laneBits), laneBits));
              quadFiltersLanesGiven<O, Shape, First, kSameLanes>(filter, q, in, count, rawPass, rawCount, osc, run, gs,
                                                                LowPass::lanes(now), lanesAt);
            } else if (given && kLanesPerSampleForm) {
              if constexpr (kLanesPerSampleForm)
                quadFiltersLanesGiven<O, Shape, First, kLanesPerSample>(filter, q, in, count, rawPass, rawCount, osc,
                                                                       run, gs, lanesAt[0], lanesAt);
            } else {
              quadFiltersSkewed<O, Shape, First, true>(filter, q, in, count, rawPass, rawCount, osc, run);
            }
            return;
          }
        }
        quadFiltersSkewed<O, Shape, First, false>(filter, q, in, count, rawPass, rawCount, osc, run);
      };
      switch (filter.firstStage) {
        case 0: skewed.template operator()<0>(); break;
        case 1: skewed.template operator()<1>(); break;
        case 2: skewed.template operator()<2>(); break;
        default: skewed.template operator()<3>(); break;
      }
      filter.finish(q);
      return;
    }
  }
  const bool steady = in.steadyTargets;
  const F4 steadyFm = ld(in.steadyFilterFm), steadyRm = ld(in.steadyFilterRm);
  for (int j = 0; j < count; ++j) {
    if (j < rawCount) rawPass.sample(j);
    const F4 v0 = ld(in.v[j]), raw0 = ld(in.raw[j]);
    const F4 fil = filter.template sample<Shape>(v0, raw0, ld(in.sumL[j]), ld(in.sumR[j]), ld(in.pan[j]), ld(in.gain[j]),
                                 steady ? steadyFm : ld(in.filterFm[j]), steady ? steadyRm : ld(in.filterRm[j]),
                                 q.out[j]);
    if (q.sources != nullptr) quadSources(q.sources[j + 1], osc, run, raw0, fil);
  }
  for (int j = count; j < rawCount; ++j) rawPass.sample(j);
  filter.finish(q);
}

template <class O, class Raw = NoRawPass>
void quadFiltersT(Quad& q, const QuadFilterIn& in, int count, const Raw& rawPass = Raw{}, int rawCount = 0) {
  switch (QuadFilter<O>::shapeOf(q)) {
    case 0: quadFiltersLoop<O, 0>(q, in, count, rawPass, rawCount); break;
    case 1: quadFiltersLoop<O, 1>(q, in, count, rawPass, rawCount); break;
    case 2: quadFiltersLoop<O, 2>(q, in, count, rawPass, rawCount); break;
    default: quadFiltersLoop<O, 3>(q, in, count, rawPass, rawCount); break;
  }
}

}  // namespace
