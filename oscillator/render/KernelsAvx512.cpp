// The quad kernels (FourOscillatorKernels.h) once more, compiled for AVX-512 (F, DQ, VL) and
// chosen at run time: the same 256-bit operations as the AVX2 build, now with 32 vector
// registers (the per-sample filter pass keeps its states out of memory), mask registers for
// the low-pass stages and the band filter's state limits in one instruction each. Every
// value to the bit as the AVX2 form.
// (On 64-bit Windows the build has the assembler encode aligned moves as unaligned, as for
// the AVX2 file.)
#include "framework/TargetPragmas.h"
#include "framework/InstructionSets.h"
#include "oscillator/render/FourOscillators.h"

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
}  // namespace genveltrane::wide512

#endif
