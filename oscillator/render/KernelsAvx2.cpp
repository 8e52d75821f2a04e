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
#define VELTRANE_AVX2_INLINE __attribute__((target("avx2"), always_inline))

bool available() { return isa::runs(isa::kAvx2); }

using vex::frameLoad;
using vex::lerp8;
using vex::pairLoad;
using vex::pairRead8;

namespace {

using vex::Four;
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
VELTRANE_AVX2_INLINE inline Four position4(const double* unison, const double* phase, const double* fm,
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
  if (Checked && vex::beyondInt(cycles)) return vex::lanePositions4(p, warp);
  // Rounding down in one step gives what truncating and stepping a negative value down
  // gives: p, a sum ending in the positive bias, is never -0.
  const __m256d whole = _mm256_floor_pd(cycles);
  // Without a warp (v.stepFactor: 2048 x the step factor here).
  if constexpr (Plain) return vex::unwarped4(cycles, whole, v.stepFactor, v.mask);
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
VELTRANE_AVX2_INLINE inline void positionsRun(const double* unison, const double* phase, const double* fm,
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

VELTRANE_AVX2_INLINE inline WarpAvx warpAvx(const Warp& warp) {
  return {_mm256_set1_pd(warp.breakPoint), _mm256_set1_pd(warp.slope1), _mm256_set1_pd(warp.slope2),
          _mm256_set1_pd(warp.stepFactor), _mm_set1_epi32(warp.mask), _mm256_set1_pd(warp.stepFactor),
          _mm256_set1_pd(1024.0)};
}

}  // namespace

VELTRANE_AVX2 void positions(const double* unison, const double* phase, const double* fm, const double* offset,
                             double detune, bool withUnison, const Warp& warp, int n, int* i0, int* i1, float* f) {
  const WarpAvx v = warpAvx(warp);
  if (withUnison) positionsRun<true>(unison, phase, fm, offset, detune, v, warp, n, i0, i1, f);
  else positionsRun<false>(unison, phase, fm, offset, detune, v, warp, n, i0, i1, f);
}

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
#define VELTRANE_QUAD_VEX 1
#include "oscillator/render/FourOscillatorKernels.h"

#include "oscillator/render/AvxOperations.h"

namespace genveltrane::wide {
namespace {

// The four-lane operation set of the voices' table positions (VoicePositions.h).
struct AvxPositionOps {
  using W = WarpAvx;
  using D = __m256d;
  static constexpr int kLanes = 4;
  static W warp(const Warp& warp) { return warpAvx(warp); }
  static D set1(double x) { return _mm256_set1_pd(x); }
  static D load(const double* p) { return _mm256_loadu_pd(p); }
  static D add(D x, D y) { return _mm256_add_pd(x, y); }
  static D absd(D x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
  static Bounds sums(D su, D sr) {
    const __m256d both = _mm256_hadd_pd(su, sr);  // su0+su1, sr0+sr1, su2+su3, sr2+sr3
    const __m128d s = _mm_add_pd(_mm256_castpd256_pd128(both), _mm256_extractf128_pd(both, 1));
    return {_mm_cvtsd_f64(s), _mm_cvtsd_f64(_mm_unpackhi_pd(s, s))};
  }
  // (Four lanes read the running states alike whatever Read says.)
  template <bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Read, bool Still>
  static void run(const double* unison, const double* phase, const double* fm, const double* offset, double detune,
                  const W& v, const Warp& warp, int n, int* i0, int* i1, float* f) {
    positionsRun<WithUnison, Plain, Checked, Scaled, Still>(unison, phase, fm, offset, detune, v, warp, n, i0, i1, f);
  }
};

}  // namespace

void positionsVoices(const double* unison, const double* phase, const double* fm, const double* offset,
                     const double* detune, const bool* withUnison, int voices, int stride, const Warp& warp, int n,
                     int* i0, int* i1, float* f) {
  positionsVoicesT<AvxPositionOps>(unison, phase, fm, offset, detune, withUnison, voices, stride, warp, n, i0, i1, f);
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
// transpose in one set of in-lane shuffles, each half's rows stored apart.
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
      _mm_storeu_ps(r[j], _mm256_castps256_ps128(r04));
      _mm_storeu_ps(r[j + 1], _mm256_castps256_ps128(r15));
      _mm_storeu_ps(r[j + 2], _mm256_castps256_ps128(r26));
      _mm_storeu_ps(r[j + 3], _mm256_castps256_ps128(r37));
      _mm_storeu_ps(r[j + 4], _mm256_extractf128_ps(r04, 1));
      _mm_storeu_ps(r[j + 5], _mm256_extractf128_ps(r15, 1));
      _mm_storeu_ps(r[j + 6], _mm256_extractf128_ps(r26, 1));
      _mm_storeu_ps(r[j + 7], _mm256_extractf128_ps(r37, 1));
    }
    if (j < n) {
      transpose4(c[0] + j, c[1] + j, c[2] + j, c[3] + j, r[j], r[j + 1], r[j + 2], r[j + 3]);
    }
  }
}
}  // namespace genveltrane::wide

namespace genveltrane::wide {
namespace {

struct Lanes8 {
  using F = __m256;
  static F set1(float x) { return _mm256_set1_ps(x); }
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
  static F add(F a, F b) { return _mm256_add_ps(a, b); }
  static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
};

// Lane q: a = t[q][idx[q]], b = t[q][idx[q] + 1].
VELTRANE_AVX2_INLINE inline void laneRead8(const float* const* t, const int* idx, __m256& a, __m256& b) {
  vex::pairs8(t[0] + idx[0], t[1] + idx[1], t[2] + idx[2], t[3] + idx[3], t[4] + idx[4], t[5] + idx[5], t[6] + idx[6],
              t[7] + idx[7], a, b);
}

// Each sample its own frame set: the pairs lane by lane; with Wraps, a lane whose next point
// wraps reads it again.
template <bool Multi, bool FilterOn, bool RawEverySample, bool Wraps>
void group8Lanes(const Group& g) {
  const __m256i mask = _mm256_set1_epi32(g.mask);
  unisonSums<Lanes8, Multi, FilterOn, RawEverySample>(*g.lanes, g.first, [&](int m, int u, __m256 f) VELTRANE_GV_INLINE {
    const int offset = u * g.lanes->stride + g.first;
    const int* i0 = g.i0 + offset;
    __m256 a, b;
    laneRead8(g.laneTables[m], i0, a, b);
    if constexpr (Wraps) {
      const __m256 wraps =
          _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0)), mask));
      if (_mm256_movemask_ps(wraps) != 0) {
        alignas(32) float next[8];
        for (int q = 0; q < 8; ++q) next[q] = _mm_cvtss_f32(frameLoad(g.laneTables[m][q] + g.i1[offset + q]));
        b = _mm256_blendv_ps(b, _mm256_load_ps(next), wraps);
      }
    }
    return lerp8(a, b, f);
  });
}

// Samples of different frame sets whose tables lie each at one distance (the same in every
// table of the filter's frames) from the first sample's: all eight pairs of a table read from
// the first sample's table, at each index plus its sample's distance, as where one set serves
// all eight. The frames of a set are one store's, so this holds but where a frame number was
// clamped for some of the samples; the wave's first frames (the unfiltered tables) are the
// same in every set. Lanes whose next point wraps take their table's first value. Returns
// false, having done nothing, where the tables lie otherwise.
template <bool Multi, bool FilterOn, bool RawEverySample>
bool group8Shifted(const Group& g) {
  const float* const (*t)[8] = g.laneTables;
  constexpr int mFirst = FilterOn && !RawEverySample ? 2 : 0, mEnd = FilterOn ? 6 : 2;
  // Distances in bytes from sample 0's table, four samples at a time.
  auto distance = [&](int m, int h) {
    return _mm256_sub_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&t[m][4 * h])),
                            _mm256_set1_epi64x(reinterpret_cast<intptr_t>(t[m][0])));
  };
  const __m256i d0 = FilterOn ? distance(2, 0) : _mm256_setzero_si256();
  const __m256i d1 = FilterOn ? distance(2, 1) : _mm256_setzero_si256();
  __m256i off = _mm256_setzero_si256();
  for (int m = mFirst; m < mEnd; ++m) {
    const bool shifted = m >= 2;
    off = _mm256_or_si256(off, shifted ? _mm256_xor_si256(distance(m, 0), d0) : distance(m, 0));
    off = _mm256_or_si256(off, shifted ? _mm256_xor_si256(distance(m, 1), d1) : distance(m, 1));
  }
  // Whole floats, and below 2^31 bytes either way (an index plus a distance stays an int).
  const __m256i bias = _mm256_set1_epi64x(0x80000000LL), low = _mm256_set1_epi64x(3);
  off = _mm256_or_si256(off, _mm256_srli_epi64(_mm256_add_epi64(d0, bias), 32));
  off = _mm256_or_si256(off, _mm256_srli_epi64(_mm256_add_epi64(d1, bias), 32));
  off = _mm256_or_si256(off, _mm256_and_si256(_mm256_or_si256(d0, d1), low));
  if (!_mm256_testz_si256(off, off)) return false;
  // The low halves of the distances (the whole values), in floats.
  const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256i shift = _mm256_srai_epi32(
      _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(d0, evens), _mm256_permutevar8x32_epi32(d1, evens), 0x20),
      2);
  const __m256i mask = _mm256_set1_epi32(g.mask);
  __m256 first[6];  // each sample's table's first value, for the lanes whose next point wraps to it
  for (int m = mFirst; m < mEnd; ++m) {
    alignas(32) float v[8];
    for (int q = 0; q < 8; ++q) v[q] = _mm_cvtss_f32(frameLoad(t[m][q]));
    first[m] = _mm256_load_ps(v);
  }
  alignas(32) int at[8];  // the voice's indices plus the distances
  const int* i0 = nullptr;
  unisonSums<Lanes8, Multi, FilterOn, RawEverySample>(
      *g.lanes, g.first,
      [&](int m, int, __m256 f) VELTRANE_GV_INLINE {
        __m256 a, b;
        pairRead8(t[m][0], m >= 2 ? at : i0, a, b);
        const __m256 wraps =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0)), mask));
        return lerp8(a, _mm256_blendv_ps(b, first[m], wraps), f);
      },
      [&](int u) VELTRANE_GV_INLINE {
        i0 = g.i0 + u * g.lanes->stride + g.first;
        if constexpr (FilterOn)
        {
          _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                             _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0)), shift));
          // Read back from memory, one load per index, not taken out of the register.
          __asm__("" : "+m"(at));
        }
      });
  return true;
}

// One frame set for all eight samples; with Wraps, the lanes whose next point wraps take the
// table's first value.
template <bool Multi, bool FilterOn, bool RawEverySample, bool Wraps>
void group8Same(const Group& g) {
  const float* const* ts = g.tables;
  const __m256i mask = _mm256_set1_epi32(g.mask);
  __m256 first[6];
  if constexpr (Wraps) {
    for (int m = FilterOn && !RawEverySample ? 2 : 0; m < (FilterOn ? 6 : 2); ++m)
      first[m] = _mm256_broadcastss_ps(frameLoad(ts[m]));
  }
  unisonSums<Lanes8, Multi, FilterOn, RawEverySample>(*g.lanes, g.first, [&](int m, int u, __m256 f) VELTRANE_GV_INLINE {
    const int* i0 = g.i0 + u * g.lanes->stride + g.first;
    __m256 a, b;
    pairRead8(ts[m], i0, a, b);
    if constexpr (Wraps) {
      const __m256 wraps =
          _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0)), mask));
      b = _mm256_blendv_ps(b, first[m], wraps);
    }
    return lerp8(a, b, f);
  });
}

template <bool Multi, bool FilterOn, bool RawEverySample>
void group8Wide(const Group& g) {
  // Whether any voice's sample reads a pair whose next point wraps to the table's start (its
  // index is the mask; no index lies above it): rare where the tables are long, and without
  // one no read needs a fix.
  const int* i0 = g.i0 + g.first;
  __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0));
  const int voices = Multi ? g.lanes->voices : 1;
  for (int u = 1; u < voices; ++u)
    top = _mm256_max_epi32(top, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + u * g.lanes->stride)));
  const bool wraps = _mm256_movemask_epi8(_mm256_cmpeq_epi32(top, _mm256_set1_epi32(g.mask))) != 0;
  if (g.tables == nullptr) {
    // Without a wrap lane by lane is as quick (and reads no more); with one the shifted reads
    // spare the lanes' reads again.
    if (!wraps) group8Lanes<Multi, FilterOn, RawEverySample, false>(g);
    else if (!group8Shifted<Multi, FilterOn, RawEverySample>(g)) group8Lanes<Multi, FilterOn, RawEverySample, true>(g);
    return;
  }
  if (wraps) group8Same<Multi, FilterOn, RawEverySample, true>(g);
  else group8Same<Multi, FilterOn, RawEverySample, false>(g);
}

}  // namespace
}  // namespace genveltrane::wide

VELTRANE_TARGET_END

namespace genveltrane::wide {
template <bool Multi, bool FilterOn, bool RawEverySample>
void group8(const Group& g) {
  group8Wide<Multi, FilterOn, RawEverySample>(g);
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
               int*, float*) {}
void positionsVoices(const double*, const double*, const double*, const double*, const double*, const bool*, int, int,
                     const Warp&, int, int*, int*, float*) {}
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
