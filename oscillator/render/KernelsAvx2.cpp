// Eight-lane forms of the table positions and table reads. Compiled for AVX2 function by
// function (the rest of the program stays SSE2) and chosen at run time. On 64-bit Windows
// the stack is only 16-byte aligned and the compiler does not realign it for 32-byte
// spills: the build has the assembler encode this file's aligned vector moves as unaligned.
#include "framework/TargetPragmas.h"
#include "framework/InstructionSets.h"
#include "oscillator/render/TableKernels.h"
#include "oscillator/render/FourOscillators.h"
#include "oscillator/render/UntornReads.h"
#include "oscillator/render/FourPositionsAvx2.h"

#if defined(__GNUC__) && defined(__x86_64__)
#define VELTRANE_GV_WIDE 1
#include <immintrin.h>
#endif

#ifdef VELTRANE_GV_WIDE

namespace genveltrane::wide {

#define VELTRANE_AVX2 __attribute__((target("avx2")))

bool available() { return isa::runs(isa::kAvx2); }

VELTRANE_AVX2 void bandPositions(const float* filterFm, double ramp, BandRun& run, double* fetchAt,
                                 float* fraction) {
  constexpr int n = 16;
  // The states one after another (each the one before plus the ramp); with no ramp they
  // are all the first.
  __m256d states[n / 4];
  double state = run.state;
  if (ramp == 0.0) {
    state += ramp;
    for (int g = 0; g < n / 4; ++g) states[g] = _mm256_set1_pd(state);
  } else {
    for (int g = 0; g < n / 4; ++g) {
      const double s0 = state + ramp, s1 = s0 + ramp, s2 = s1 + ramp;
      state = s2 + ramp;
      states[g] = _mm256_setr_pd(s0, s1, s2, state);
    }
  }
  run.state = state;
  const __m256d lo = _mm256_set1_pd(-1.0e6), hi = _mm256_set1_pd(1.0e6), k48 = _mm256_set1_pd(48.0);
  __m256d before = _mm256_set1_pd(run.before);  // the top lane: the position before
  __m128i beforeWhole = _mm_set1_epi32(run.frame);  // the top lane: the frame before
  unsigned moved = 0, fetches = 0;
#pragma GCC unroll 4
  for (int g = 0; g < n / 4; ++g) {
    const int i = 4 * g;
    const __m256d p = _mm256_sub_pd(states[g], _mm256_mul_pd(k48, _mm256_cvtps_pd(_mm_loadu_ps(filterFm + i))));
    // Each lane's position before: the lane below, the first lane's the top lane before.
    const __m256d earlierP = _mm256_shuffle_pd(_mm256_permute2f128_pd(before, p, 0x21), p, 5);
    moved |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(p, earlierP, _CMP_NEQ_UQ))) << i;
    before = p;
    const __m256d bp =
        _mm256_min_pd(_mm256_max_pd(_mm256_and_pd(p, _mm256_cmp_pd(p, p, _CMP_ORD_Q)), lo), hi);
    _mm256_storeu_pd(fetchAt + i, bp);
    const __m128i wholes = _mm256_cvttpd_epi32(bp);
    _mm_storeu_ps(fraction + i, _mm256_cvtpd_ps(_mm256_sub_pd(bp, _mm256_cvtepi32_pd(wholes))));
    const __m128i earlier = _mm_or_si128(_mm_slli_si128(wholes, 4), _mm_srli_si128(beforeWhole, 12));
    fetches |= static_cast<unsigned>(15 ^ _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(wholes, earlier)))) << i;
    beforeWhole = wholes;
  }
  run.before = _mm_cvtsd_f64(_mm_unpackhi_pd(_mm256_extractf128_pd(before, 1), _mm256_extractf128_pd(before, 1)));
  run.frame = _mm_cvtsi128_si32(_mm_srli_si128(beforeWhole, 12));
  run.moved = moved;
  run.fetches = fetches;
}

}  // namespace genveltrane::wide

// From here on every function is compiled for AVX2, the shared group arithmetic included.
VELTRANE_TARGET_BEGIN("avx2")
#include "oscillator/render/UnisonSums.h"
#include "oscillator/render/VoicePositions.h"
#include "oscillator/render/PositionGroups.h"
#define VELTRANE_QUAD_VEX 1
#include "oscillator/render/FourOscillatorKernels.h"

#include "oscillator/render/AvxOperations.h"
#include "oscillator/render/EightLaneKernels.h"

namespace genveltrane::wide {
namespace {

// A voice's run of table positions, four samples at a time.
struct FourAtATime {
  template <bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Still>
  VELTRANE_VEX_INLINE static void run(const double* unison, const double* phase, const double* fm, const double* offset,
                                      double detune, const vex::WarpAvx& v, const Warp& warp, int n, int* i0, float* f) {
    positionsRun4<WithUnison, Plain, Checked, Scaled, Still>(unison, phase, fm, offset, detune, v, warp, n, i0, f);
  }
};


}  // namespace

void positions(const double* unison, const double* phase, const double* fm, const double* offset, double detune,
               bool withUnison, const Warp& warp, int n, int* i0, float* f) {
  const vex::WarpAvx v = vex::warpAvx(warp);
  if (withUnison) positionsRun4<true>(unison, phase, fm, offset, detune, v, warp, n, i0, f);
  else positionsRun4<false>(unison, phase, fm, offset, detune, v, warp, n, i0, f);
}

void positionsVoices(const double* unison, const double* phase, const double* fm, const double* offset,
                     const double* detune, const bool* withUnison, int voices, int stride, const Warp& warp, int n,
                     int* i0, float* f) {
  positionsVoicesT<eightlane::AvxPositionOps<FourAtATime>>(unison, phase, fm, offset, detune, withUnison, voices, stride, warp, n, i0, f);
}
}  // namespace genveltrane::wide

namespace genveltrane::wide {
void quadSamples(Quad& q, int count) { quadSamplesT<AvxQuadOps>(q, count); }
void quadFilters(Quad& q, const QuadFilterIn& in, int count) { quadFiltersT<AvxQuadOps>(q, in, count); }
void quadFiltersWithRaw(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount) {
  quadFiltersT<AvxQuadOps>(q, in, count, raw, rawCount);
}

// Eight samples at a time: the rows transposed into the eight columns in registers, then
// each lane's four bus sums.
void busWrites(const float (*out)[8], const LaneBuses* buses, unsigned lanes) {
  static_assert(kQuadStep % 8 == 0);
  for (int j = 0; j < kQuadStep; j += 8) {
    const __m256 r0 = _mm256_loadu_ps(out[j]), r1 = _mm256_loadu_ps(out[j + 1]);
    const __m256 r2 = _mm256_loadu_ps(out[j + 2]), r3 = _mm256_loadu_ps(out[j + 3]);
    const __m256 r4 = _mm256_loadu_ps(out[j + 4]), r5 = _mm256_loadu_ps(out[j + 5]);
    const __m256 r6 = _mm256_loadu_ps(out[j + 6]), r7 = _mm256_loadu_ps(out[j + 7]);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    // s_m: columns m (low half) and 4 + m (high half) of rows 0..3, u_m of rows 4..7.
    const __m256 s[4] = {_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                         _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
    const __m256 u[4] = {_mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2)),
                         _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2))};
    for (int k = 0; k < 4; ++k) {
      if ((lanes >> k & 1) == 0) continue;
      const __m256 outL = _mm256_permute2f128_ps(s[k], u[k], 0x20);
      const __m256 outR = _mm256_permute2f128_ps(s[k], u[k], 0x31);
      const LaneBuses& b = buses[k];
      const __m256 balance = _mm256_loadu_ps(b.balance + j);
      const __m256 w1 = _mm256_sub_ps(_mm256_set1_ps(2.0f), balance);
      _mm256_storeu_ps(b.l1 + j, _mm256_add_ps(_mm256_loadu_ps(b.l1 + j), _mm256_mul_ps(w1, outL)));
      _mm256_storeu_ps(b.r1 + j, _mm256_add_ps(_mm256_loadu_ps(b.r1 + j), _mm256_mul_ps(w1, outR)));
      _mm256_storeu_ps(b.l2 + j, _mm256_add_ps(_mm256_loadu_ps(b.l2 + j), _mm256_mul_ps(balance, outL)));
      _mm256_storeu_ps(b.r2 + j, _mm256_add_ps(_mm256_loadu_ps(b.r2 + j), _mm256_mul_ps(balance, outR)));
    }
  }
}

// Eight samples at a time: the four lanes' columns in four loads, both halves of each 4 x 4
// transpose in one set of in-lane shuffles, the rows two at a time.
void lanesToRows(const float* const (*columns)[4], float (*const* rows)[4], unsigned which, int n) {
  for (int a = 0; a < 8; ++a) {
    if ((which >> a & 1) == 0) continue;
    const float* const* c = columns[a];
    float(*r)[4] = rows[a];
    int j = 0;
    for (; j + 8 <= n; j += 8) {
      const __m256 c0 = _mm256_loadu_ps(c[0] + j), c1 = _mm256_loadu_ps(c[1] + j);
      const __m256 c2 = _mm256_loadu_ps(c[2] + j), c3 = _mm256_loadu_ps(c[3] + j);
      const __m256 t0 = _mm256_unpacklo_ps(c0, c1), t1 = _mm256_unpackhi_ps(c0, c1);
      const __m256 t2 = _mm256_unpacklo_ps(c2, c3), t3 = _mm256_unpackhi_ps(c2, c3);
      const __m256 r04 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 r15 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
      const __m256 r26 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
      const __m256 r37 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
      // (Rows j and j + 1 lie side by side: two rows to a store.)
      _mm256_storeu_ps(r[j], _mm256_permute2f128_ps(r04, r15, 0x20));
      _mm256_storeu_ps(r[j + 2], _mm256_permute2f128_ps(r26, r37, 0x20));
      _mm256_storeu_ps(r[j + 4], _mm256_permute2f128_ps(r04, r15, 0x31));
      _mm256_storeu_ps(r[j + 6], _mm256_permute2f128_ps(r26, r37, 0x31));
    }
    if (j < n) {
      transpose4(c[0] + j, c[1] + j, c[2] + j, c[3] + j, r[j], r[j + 1], r[j + 2], r[j + 3]);
    }
  }
}
}  // namespace genveltrane::wide

VELTRANE_TARGET_END

namespace genveltrane::wide {
template <bool Multi, bool FilterOn, bool RawEverySample>
void group8(const Group& g) {
  eightlane::group8Wide<Multi, FilterOn, RawEverySample>(g);
}
}  // namespace genveltrane::wide

#else

namespace genveltrane::wide {
bool available() { return false; }
void lanesToRows(const float* const (*)[4], float (*const*)[4], unsigned, int) {}
void busWrites(const float (*)[8], const LaneBuses*, unsigned) {}
void quadSamples(Quad&, int) {}
void quadFilters(Quad&, const QuadFilterIn&, int) {}
void quadFiltersWithRaw(Quad&, const QuadFilterIn&, int, const RawPass&, int) {}
void positions(const double*, const double*, const double*, const double*, double, bool, const Warp&, int, int*,
               float*) {}
void positionsVoices(const double*, const double*, const double*, const double*, const double*, const bool*, int, int,
                     const Warp&, int, int*, float*) {}
void bandPositions(const float*, double, BandRun&, double*, float*) {}
template <bool Multi, bool FilterOn, bool RawEverySample>
void group8(const Group&) {}
}  // namespace genveltrane::wide

#endif

namespace genveltrane::wide {
template void group8<false, false, true>(const Group&);
template void group8<false, true, false>(const Group&);
template void group8<false, true, true>(const Group&);
template void group8<true, false, true>(const Group&);
template void group8<true, true, false>(const Group&);
template void group8<true, true, true>(const Group&);

}  // namespace genveltrane::wide
