// A control step of one oscillator that holds still: one unison voice without its unison
// term, no warp, its ramps, route balance and unison phase standing, no FM, no moving phase
// offset or band position, and a filter section that runs nothing from sample to sample.
// Only the phase moves then, and the step's sixteen samples go from phase to bus in one pass
// of registers (eight lanes, AVX2) instead of the batched run's passes through memory. Every
// value takes the operations of the batched run in the same order: the same samples to the bit.
// On 64-bit Windows the build has the assembler encode this file's aligned vector moves as
// unaligned (the stack there is only 16-byte aligned).
#include <cstdint>
#include <cstring>

#include "framework/TargetPragmas.h"
#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/UntornReads.h"
#include "oscillator/render/FourPositionsAvx2.h"
#include "oscillator/render/TableKernels.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define VELTRANE_GV_STEADY 1
#include <immintrin.h>
#endif

#ifdef VELTRANE_GV_STEADY
namespace {

// What the steady pass takes and gives back.
struct Steady {
  double phase, step;  // the phase at the first sample (gives back the one after the last)
  double fm, offset;   // the standing FM phase and phase offset
  genveltrane::Warp warp;  // unwarped; its step factor positive
  const float* const* tables;
  float mixA, mixB, fr, amGain, level, pan, filterVolume, outAmp, balance;
  const float* globalAmp;  // the step's 16 values
  float *l1, *r1, *l2, *r2;
  float raw, v;  // gives back the last sample's unfiltered and filtered sample
};

VELTRANE_TARGET_BEGIN("avx2")

#define VELTRANE_STEADY_INLINE __attribute__((always_inline))

using genveltrane::vex::frameLoad;

using genveltrane::vex::Four;

// Table positions of four samples: the unwarped form of the eight-lane positions.
VELTRANE_STEADY_INLINE inline Four position4(__m256d phase, const Steady& s, __m256d scale, __m128i mask) {
  __m256d p = _mm256_add_pd(phase, _mm256_set1_pd(s.fm));
  p = _mm256_add_pd(p, _mm256_set1_pd(s.offset));
  p = _mm256_add_pd(p, _mm256_set1_pd(genveltrane::kPhaseBias));
  const __m256d cycles = _mm256_mul_pd(p, _mm256_set1_pd(1.0 / 2048.0));
  if (genveltrane::vex::beyondInt(cycles)) return genveltrane::vex::lanePositions4(p, s.warp);
  return genveltrane::vex::unwarped4(cycles, _mm256_floor_pd(cycles), scale, mask);
}

// Table t read at eight samples and interpolated; a sample whose next point wraps takes the
// table's first value.
VELTRANE_STEADY_INLINE inline __m256 read8(const float* t, const int* idx, __m256 wraps, __m256 f) {
  __m256 a, b;
  genveltrane::vex::pairRead8(t, idx, a, b);
  return genveltrane::vex::lerp8(a, _mm256_blendv_ps(b, _mm256_broadcastss_ps(frameLoad(t)), wraps), f);
}

template <bool FilterOn>
void steadyStep(Steady& s) {
  const __m256d scale = _mm256_set1_pd(2048.0 * s.warp.stepFactor);
  const __m128i mask = _mm_set1_epi32(s.warp.mask);
  const __m256i mask8 = _mm256_set1_epi32(s.warp.mask);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 mixA = _mm256_set1_ps(s.mixA), mixB = _mm256_set1_ps(s.mixB);
  const __m256 amGain = _mm256_set1_ps(s.amGain), level = _mm256_set1_ps(s.level);
  const __m256 fr = _mm256_set1_ps(s.fr), fr1 = _mm256_sub_ps(one, fr);
  const __m256 pan = _mm256_set1_ps(s.pan);
  const __m256 panL = _mm256_sub_ps(one, pan), panR = _mm256_add_ps(one, pan);
  const __m256 balance = _mm256_set1_ps(s.balance), w1 = _mm256_sub_ps(_mm256_set1_ps(2.0f), balance);
  const __m256 fv = _mm256_set1_ps(s.filterVolume), outAmp = _mm256_set1_ps(s.outAmp);
  const __m256 limitLo = _mm256_set1_ps(-genveltrane::kOutputLimit), limitHi = _mm256_set1_ps(genveltrane::kOutputLimit);
  const float* const* ts = s.tables;
  double phase = s.phase;
  const double step = s.step;
  alignas(32) int idx[8];
  __m256 f8 = _mm256_setzero_ps(), v = _mm256_setzero_ps();
  __m256i i1 = _mm256_setzero_si256();
  // The phase of each sample, stepped one after another as the batched run steps it, and
  // gathered in registers (a vector load of single stores would wait for them).
  auto next = [&]() VELTRANE_STEADY_INLINE {
    if (phase > 2048.0) phase -= 2048.0;
    const double p = phase;
    phase += step;
    return p;
  };
  auto four = [&]() VELTRANE_STEADY_INLINE {
    const double p0 = next(), p1 = next(), p2 = next(), p3 = next();
    return _mm256_set_m128d(_mm_unpacklo_pd(_mm_set_sd(p2), _mm_set_sd(p3)), _mm_unpacklo_pd(_mm_set_sd(p0), _mm_set_sd(p1)));
  };
#pragma GCC unroll 2
  for (int j = 0; j < GenVeltrane_c::kControlStep; j += 8) {
    const __m256d pa = four();
    const __m256d pb = four();
    const Four a = position4(pa, s, scale, mask);
    const Four b = position4(pb, s, scale, mask);
    const __m256i i0 = _mm256_set_m128i(b.i0, a.i0);
    i1 = _mm256_set_m128i(b.i1, a.i1);
    f8 = _mm256_set_m128(b.f, a.f);
    _mm256_store_si256(reinterpret_cast<__m256i*>(idx), i0);
    // Read back one by one (loads) rather than taken out of the register (shuffles).
    __asm__("" : "+m"(idx));
    const __m256 wraps = _mm256_castsi256_ps(_mm256_cmpeq_epi32(i0, mask8));
    if constexpr (FilterOn) {
      const __m256 x = _mm256_add_ps(_mm256_mul_ps(fr1, read8(ts[2], idx, wraps, f8)), _mm256_mul_ps(fr, read8(ts[3], idx, wraps, f8)));
      const __m256 y = _mm256_add_ps(_mm256_mul_ps(fr1, read8(ts[4], idx, wraps, f8)), _mm256_mul_ps(fr, read8(ts[5], idx, wraps, f8)));
      v = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(x, mixA), _mm256_mul_ps(y, mixB)), amGain);
    } else {
      v = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(read8(ts[0], idx, wraps, f8), mixA),
                                      _mm256_mul_ps(read8(ts[1], idx, wraps, f8), mixB)),
                        amGain);
      s.raw = _mm_cvtss_f32(_mm256_castps256_ps128(_mm256_permutevar8x32_ps(v, _mm256_set1_epi32(7))));
    }
    v = _mm256_mul_ps(v, level);
    // Outputs onto the two routes' buses (route 1 first).
    const __m256 gain = _mm256_mul_ps(_mm256_mul_ps(fv, _mm256_loadu_ps(s.globalAmp + j)), outAmp);
    __m256 outL = _mm256_mul_ps(_mm256_mul_ps(panL, v), gain);
    __m256 outR = _mm256_mul_ps(_mm256_mul_ps(panR, v), gain);
    outL = _mm256_min_ps(_mm256_max_ps(_mm256_and_ps(outL, _mm256_cmp_ps(outL, outL, _CMP_ORD_Q)), limitLo), limitHi);
    outR = _mm256_min_ps(_mm256_max_ps(_mm256_and_ps(outR, _mm256_cmp_ps(outR, outR, _CMP_ORD_Q)), limitLo), limitHi);
    _mm256_storeu_ps(s.l1 + j, _mm256_add_ps(_mm256_loadu_ps(s.l1 + j), _mm256_mul_ps(w1, outL)));
    _mm256_storeu_ps(s.r1 + j, _mm256_add_ps(_mm256_loadu_ps(s.r1 + j), _mm256_mul_ps(w1, outR)));
    _mm256_storeu_ps(s.l2 + j, _mm256_add_ps(_mm256_loadu_ps(s.l2 + j), _mm256_mul_ps(balance, outL)));
    _mm256_storeu_ps(s.r2 + j, _mm256_add_ps(_mm256_loadu_ps(s.r2 + j), _mm256_mul_ps(balance, outR)));
  }
  s.phase = phase;
  s.v = _mm_cvtss_f32(_mm256_castps256_ps128(_mm256_permutevar8x32_ps(v, _mm256_set1_epi32(7))));
  if constexpr (FilterOn) {
    // The unfiltered sample of the last sample only (the OSC output).
    alignas(32) float f[8];
    alignas(32) int next[8];
    _mm256_store_ps(f, f8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(next), i1);
    auto lerp = [&](const float* t) {
      return (1.0f - f[7]) * _mm_cvtss_f32(frameLoad(t + idx[7])) + f[7] * _mm_cvtss_f32(frameLoad(t + next[7]));
    };
    s.raw = (lerp(ts[0]) * s.mixA + lerp(ts[1]) * s.mixB) * s.amGain;
  }
}

VELTRANE_TARGET_END

}  // namespace
#endif  // VELTRANE_GV_STEADY

using namespace genveltrane;

bool GenVeltrane_c::runSteady(int k, int first, const StepShared& sh, bool checked) {
#ifdef VELTRANE_GV_STEADY
  Osc& o = osc_[k];
  const float* tg = o.targets;
  const double step = o.stepIncrement;
  const double unison1 = o.unisonPhase + o.detuneStep * step;
  // What a step that held still leaves for the next one holds still again (the unison phase
  // has reached where it stands).
  if (!checked) {
    // A filter section without a low-pass stage at this step and without the band filter.
    if (o.voices != 1 || o.resonance > 0.01f ||
        (o.filterOn && o.lowPassActive && o.cutoff + 0.4f * tg[TargetFilterFM] + o.lpOffset < 1.0f))
      return false;
    if (12.0 * static_cast<double>(tg[TargetFM]) != 0.0 || o.fmHighPass != 0.0 || o.bandRamp != 0.0 ||
        o.pmRamp != 0.0)
      return false;
    // Every ramp's next value is its value, to the bit.
    auto stands = [](float x, float d) {
      const float y = x + d;
      return std::memcmp(&x, &y, sizeof x) == 0;
    };
    if (!stands(o.amplitude, o.amplitudeStep) || !stands(o.level, o.levelStep) || !stands(o.outAmp, o.outAmpStep) ||
        !stands(o.pan, o.panStep) || !stands(o.routeBalance, o.routeBalanceRamp))
      return false;
    const double unison2 = unison1 + o.detuneStep * step;
    if (std::memcmp(&unison2, &unison1, sizeof unison1) != 0) return false;
    // The table positions without the unison term and without a warp.
    if (unisonTerm(static_cast<double>(o.detune[0]), &o.unisonPhase, 1) || !std::isfinite(unison1)) return false;
    if (o.slope1 != 1.0 || o.slope2 != 1.0 || o.breakPoint != 1024.0 || !(static_cast<double>(o.stepFactor) > 0.0))
      return false;
  }

  // The band position of the first sample, and its frames where they change.
  const double bandPosition = (o.bandState += o.bandRamp) - 48.0 * static_cast<double>(tg[TargetFilterFM]);
  const bool moved = bandPosition != o.lastBandPosition;
  const double bp = limitD(bandPosition, -1.0e6, 1.0e6);
  const int whole = static_cast<int>(bp);
  const int n = moved ? whole : o.lastFrame;
  if (n != o.lastFrame) stores_[k]->getFramePointers(bp, o.tables);
  o.lastFrame = n;
  if (moved) {
    o.frameFraction = static_cast<float>(bp - whole);
    o.lastBandPosition = bandPosition;
  }

  const float am = tg[TargetAM];
  Steady s;
  s.phase = o.phase;
  s.step = step;
  s.fm = o.fmPhase;
  s.offset = (o.pmState + 8.0 * static_cast<double>(tg[TargetPM])) * 2048.0;
  s.warp = Warp{o.breakPoint, o.slope1, o.slope2, static_cast<double>(o.stepFactor), o.indexMask};
  s.tables = o.tables;
  s.mixA = o.waveMix;
  s.mixB = 1.0f - o.waveMix;
  s.fr = o.frameFraction;
  s.amGain = amFactorOf(am) * o.amplitude;
  s.level = o.level;
  s.pan = o.pan;
  s.filterVolume = o.filterVolume;
  s.outAmp = o.outAmp;
  s.balance = o.routeBalance;
  s.globalAmp = sh.globalAmp;
  s.l1 = o.out1L + first;
  s.r1 = o.out1R + first;
  s.l2 = o.out2L + first;
  s.r2 = o.out2R + first;
  if (o.filterOn) steadyStep<true>(s);
  else steadyStep<false>(s);
  o.phase = s.phase;
  o.unisonPhase = unison1;
  xmodOut_[k] = limitSym(s.raw, kSourceLimit);
  xmodOut_[4 + k] = limitSym(s.v, kSourceLimit);
  return true;
#else
  (void)k;
  (void)first;
  (void)sh;
  (void)checked;
  return false;
#endif
}
