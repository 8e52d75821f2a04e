// The quad kernels (FourOscillatorKernels.h) and the eight-lane table kernels
// (EightLaneKernels.h) once more, compiled for AVX-512 (F, DQ, VL) and chosen at run time: the
// same 256-bit operations as the AVX2 build, now with 32 vector registers (the per-sample
// filter pass keeps its states out of memory, the unison sums their inputs), mask registers
// for the low-pass stages and the band filter's state limits in one instruction each, and the
// voices' table positions eight samples to a 512-bit register. Every value to the bit as the
// AVX2 form.
// (On 64-bit Windows the build has the assembler encode aligned moves as unaligned, as for
// the AVX2 file.)
#include "framework/TargetPragmas.h"
#include "framework/InstructionSets.h"
#include "oscillator/render/FourOscillators.h"
// The kernel header's own includes come first, outside the AVX-512 stretch: their inline
// functions (and the standard ones they use) are shared with the SSE2 files, and a copy left
// out of line (an unoptimised build) would otherwise be AVX-512 code the linker may keep for
// every caller.
#include "oscillator/render/RawLanePass.h"
#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/TableKernels.h"
#include "oscillator/render/UntornReads.h"
#include "oscillator/render/FourPositionsAvx2.h"
#include "oscillator/WaveROMVeltrane_c.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#define VELTRANE_GV_WIDE512 1
#endif

#ifdef VELTRANE_GV_WIDE512

namespace genveltrane::wide512 {
bool available() { return isa::runs(isa::kAvx512); }
}  // namespace genveltrane::wide512

VELTRANE_TARGET_BEGIN("avx2,avx512f,avx512dq,avx512vl")
#define VELTRANE_QUAD_VEX 1
#include "oscillator/render/FourOscillatorKernels.h"

#include "oscillator/render/AvxOperations.h"
#include "oscillator/render/UnisonSums.h"
#include "oscillator/render/VoicePositions.h"
#include "oscillator/render/PositionGroups.h"
#include "oscillator/render/EightLaneKernels.h"

namespace {

// The low-pass chains (SplitLowPass of the kernel header) with mask registers: where a stage
// runs is a bit mask, the conversion back from float writes only those lanes of the state
// and the output takes them from the state, so a masked stage costs what a plain one does
// and every sample takes the masked form. The states stay in registers (every stage is
// reached by a constant index). Per lane the same operations, so the same values.
struct MaskedLowPass {
  static constexpr bool kMasksFree = true;
  struct X {
    __m256d l, r;
  };
  using Coef = __m256d;
  using Lanes = __mmask8;
  __mmask8 stageL[4], stageR[4];
  __m256d lpL[4], lpR[4];

  template <class F>
  VELTRANE_GV_INLINE static void eachStage(F f) {
    f.template operator()<0>();
    f.template operator()<1>();
    f.template operator()<2>();
    f.template operator()<3>();
  }
  VELTRANE_GV_INLINE MaskedLowPass(const Quad& q, __m128 multi) {
    const int right = _mm_movemask_ps(multi);
    eachStage([&]<int st>() VELTRANE_GV_INLINE {
      const int m = _mm_movemask_ps(_mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(q.stage[st]))));
      stageL[st] = static_cast<__mmask8>(m);
      stageR[st] = static_cast<__mmask8>(m & right);
      lpL[st] = _mm256_loadu_pd(q.lp[st]);
      lpR[st] = _mm256_loadu_pd(q.lp[st] + 4);
    });
  }
  static X in(__m128 l, __m128 r) { return {_mm256_cvtps_pd(l), _mm256_cvtps_pd(r)}; }
  static __m128 left(const X& x) { return _mm256_cvtpd_ps(x.l); }
  static __m128 right(const X& x) { return _mm256_cvtpd_ps(x.r); }
  static Coef coef(__m128 g) { return _mm256_cvtps_pd(g); }
  static Lanes lanes(__m128 now) { return static_cast<__mmask8>(_mm_movemask_ps(now)); }

  template <int St>
  VELTRANE_GV_INLINE void stage(Coef g, Lanes now, X& x) {
    const __m128 yl = _mm256_cvtpd_ps(_mm256_add_pd(lpL[St], _mm256_mul_pd(g, _mm256_sub_pd(x.l, lpL[St]))));
    const __m128 yr = _mm256_cvtpd_ps(_mm256_add_pd(lpR[St], _mm256_mul_pd(g, _mm256_sub_pd(x.r, lpR[St]))));
    const __mmask8 ml = stageL[St] & now, mr = stageR[St] & now;
    lpL[St] = _mm256_mask_cvtps_pd(lpL[St], ml, yl);
    x.l = _mm256_mask_mov_pd(x.l, ml, lpL[St]);
    lpR[St] = _mm256_mask_cvtps_pd(lpR[St], mr, yr);
    x.r = _mm256_mask_mov_pd(x.r, mr, lpR[St]);
  }
  // (See SplitLowPass.)
  template <int St>
  VELTRANE_GV_INLINE void plainStage(Coef g, Lanes now, const X& in) {
    lpL[St] = _mm256_mask_cvtps_pd(lpL[St], now, _mm256_cvtpd_ps(_mm256_add_pd(lpL[St], _mm256_mul_pd(g, _mm256_sub_pd(in.l, lpL[St])))));
    lpR[St] = _mm256_mask_cvtps_pd(lpR[St], now, _mm256_cvtpd_ps(_mm256_add_pd(lpR[St], _mm256_mul_pd(g, _mm256_sub_pd(in.r, lpR[St])))));
  }
  template <int St>
  VELTRANE_GV_INLINE X state() const {
    return {lpL[St], lpR[St]};
  }
  VELTRANE_GV_INLINE X plainOutput(Lanes now, const X& in) const {
    return {_mm256_mask_mov_pd(in.l, now, lpL[3]), _mm256_mask_mov_pd(in.r, now, lpR[3])};
  }
  template <int St>
  VELTRANE_GV_INLINE void fullStage(Coef g, const X& in) {
    lpL[St] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(lpL[St], _mm256_mul_pd(g, _mm256_sub_pd(in.l, lpL[St])))));
    lpR[St] = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(lpR[St], _mm256_mul_pd(g, _mm256_sub_pd(in.r, lpR[St])))));
  }

  template <int First>
  VELTRANE_GV_INLINE void all(__m128 g, X& x) {
    maskedStages<First>(*this, g, _mm_castsi128_ps(_mm_set1_epi32(-1)), x);
  }

  VELTRANE_GV_INLINE void finish(Quad& out, const Quad& q, __m128 right) const {
    const __mmask8 r = static_cast<__mmask8>(_mm_movemask_ps(right));
    eachStage([&]<int st>() VELTRANE_GV_INLINE {
      _mm256_storeu_pd(out.lp[st], lpL[st]);
      _mm256_storeu_pd(out.lp[st] + 4, _mm256_mask_blend_pd(r, _mm256_loadu_pd(q.lp[st] + 4), lpR[st]));
    });
  }
};

struct Avx512QuadOps : AvxQuadOps {
  // min(max(x, -l), l) for a lane that is not a NaN: the smaller magnitude of x and l, with
  // the sign of x (a -0 stays -0, as through max and min).
  static F8 clampSym8(F8 x, float l) { return _mm256_range_ps(x, _mm256_set1_ps(l), 0x2); }
  using LowPass = MaskedLowPass;
};

}  // namespace

// ---- Table positions, eight samples to a register

namespace genveltrane::wide512 {
namespace {

// The positions of eight samples: indices i0 and i1 and the fractions.
struct Eight {
  __m256i i0, i1;
  __m256 f;
};

// vex::WarpAvx in eight lanes (each of its vectors holds one value in every lane).
struct Warp8 {
  __m512d breakPoint, slope1, slope2, stepFactor, scale, top;
  __m256i mask;
};
VELTRANE_GV_INLINE inline __m512d eightOf(__m256d x) { return _mm512_set1_pd(_mm256_cvtsd_f64(x)); }
VELTRANE_GV_INLINE inline Warp8 warp8(const vex::WarpAvx& v) {
  return {eightOf(v.breakPoint), eightOf(v.slope1), eightOf(v.slope2), eightOf(v.stepFactor),
          eightOf(v.scale),      eightOf(v.top),    _mm256_broadcastsi128_si256(v.mask)};
}

// Eight doubles to a 512-bit register: the operation set of positionGroup (PositionGroups.h).
// (The conversions in their masked forms, every lane converted: the plain ones pass an
// undefined source that GCC warns of.)
struct EightLanes {
  using D = __m512d;
  using I = __m256i;
  using Less = __mmask8;
  using W = Warp8;
  using Group = Eight;
  static D load(const double* p) { return _mm512_loadu_pd(p); }
  static D set1(double x) { return _mm512_set1_pd(x); }
  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D floor(D x) { return _mm512_floor_pd(x); }
  static I truncate(D x) { return _mm512_maskz_cvttpd_epi32(0xFF, x); }
  static D toDouble(I j) { return _mm512_maskz_cvtepi32_pd(0xFF, j); }
  static Less less(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static D select(Less m, D yes, D no) { return _mm512_mask_blend_pd(m, no, yes); }
  static bool inIntRange(D cycles) {
    return _mm512_cmp_pd_mask(_mm512_abs_pd(cycles), _mm512_set1_pd(2147483647.0), _CMP_LT_OQ) == 0xFF;
  }
  static Group group(I j, D fraction, const W& v) {
    return {_mm256_and_si256(j, v.mask), _mm256_and_si256(_mm256_add_epi32(j, _mm256_set1_epi32(1)), v.mask),
            _mm512_maskz_cvtpd_ps(0xFF, fraction)};
  }
};

// A voice's run of table positions, eight samples at a time (a remainder of four, and eight
// with a lane beyond the int range, in the four-sample form).
struct EightAtATime {
  template <bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Still>
  VELTRANE_GV_INLINE static void run(const double* unison, const double* phase, const double* fm, const double* offset,
                                     double detune, const vex::WarpAvx& v, const Warp& warp, int n, int* i0, float* f) {
    const __m512d det = _mm512_set1_pd(detune);
    const Warp8 v8 = warp8(v);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      Eight e;
      __m512d sums;
      if (positionGroup<EightLanes, WithUnison, Plain, Checked, Scaled, Still>(unison + i, phase + i, fm + i, offset + i,
                                                                              det, v8, sums, e)) {
        _mm256_storeu_ps(f + i, e.f);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(i0 + i), e.i0);
      } else {
        positionsRun4<WithUnison, Plain, Checked, Scaled, Still>(unison + i, phase + i, fm + i, offset + i, detune, v,
                                                                 warp, 8, i0 + i, f + i);
      }
    }
    if (i < n)
      positionsRun4<WithUnison, Plain, Checked, Scaled, Still>(unison + i, phase + i, fm + i, offset + i, detune, v,
                                                               warp, n - i, i0 + i, f + i);
  }
};

}  // namespace

void positionsVoices(const double* unison, const double* phase, const double* fm, const double* offset,
                     const double* detune, const bool* withUnison, int voices, int stride, const Warp& warp, int n,
                     int* i0, float* f) {
  positionsVoicesT<eightlane::AvxPositionOps<EightAtATime>>(unison, phase, fm, offset, detune, withUnison, voices,
                                                             stride, warp, n, i0, f);
}

template <bool Multi, bool FilterOn, bool RawEverySample>
void group8(const wide::Group& g) {
  eightlane::group8Wide<Multi, FilterOn, RawEverySample>(g);
}

}  // namespace genveltrane::wide512

// ---- The four-oscillator kernels

namespace genveltrane::wide512 {
void quadSamples(Quad& q, int count) { quadSamplesT<Avx512QuadOps>(q, count); }
void quadFilters(Quad& q, const QuadFilterIn& in, int count) { quadFiltersT<Avx512QuadOps>(q, in, count); }
void quadFiltersWithRaw(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount) {
  quadFiltersT<Avx512QuadOps>(q, in, count, raw, rawCount);
}
}  // namespace genveltrane::wide512

VELTRANE_TARGET_END

#else

namespace genveltrane::wide512 {
bool available() { return false; }
void quadSamples(Quad&, int) {}
void quadFilters(Quad&, const QuadFilterIn&, int) {}
void quadFiltersWithRaw(Quad&, const QuadFilterIn&, int, const RawPass&, int) {}
void positionsVoices(const double*, const double*, const double*, const double*, const double*, const bool*, int, int,
                     const Warp&, int, int*, float*) {}
template <bool Multi, bool FilterOn, bool RawEverySample>
void group8(const wide::Group&) {}
}  // namespace genveltrane::wide512

#endif

namespace genveltrane::wide512 {
template void group8<false, false, true>(const wide::Group&);
template void group8<false, true, false>(const wide::Group&);
template void group8<false, true, true>(const wide::Group&);
template void group8<true, false, true>(const wide::Group&);
template void group8<true, true, false>(const wide::Group&);
template void group8<true, true, true>(const wide::Group&);
}  // namespace genveltrane::wide512
