#pragma once
// The eight-lane kernels of the table-read pass, written once and compiled twice: in
// KernelsAvx2.cpp for AVX2 and in KernelsAvx512.cpp for AVX-512, where the same 256-bit
// operations have 32 registers (the unison sums keep their inputs out of memory) and the
// positions take eight samples to a register (PositionGroups.h). Each includer places it after
// UnisonSums.h and VoicePositions.h, between VELTRANE_TARGET_BEGIN and VELTRANE_TARGET_END,
// and keeps its own copy (an unnamed namespace): the operation set of the voices' table
// positions (AvxPositionOps, over the includer's run of one voice) and the groups of eight
// samples' table reads (group8Wide, which picks the reads that fit the group).
#include "oscillator/render/FourPositionsAvx2.h"
#include "oscillator/render/TableKernels.h"
#include "oscillator/render/UntornReads.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>

namespace genveltrane::eightlane {
namespace {

// The four-lane operation set of the voices' table positions (VoicePositions.h). Runs does
// a voice's run: Runs::run<WithUnison, Plain, Checked, Scaled, Still>(the arguments of run
// below), four samples at a time in the AVX2 form, eight in the AVX-512 one.
template <class Runs>
struct AvxPositionOps {
  using W = vex::WarpAvx;
  using D = __m256d;
  static constexpr int kLanes = 4;
  static constexpr bool kTruncates = false;  // (the floor is one instruction)
  static W warp(const Warp& warp) { return vex::warpAvx(warp); }
  static D set1(double x) { return _mm256_set1_pd(x); }
  static D load(const double* p) { return _mm256_loadu_pd(p); }
  static D add(D x, D y) { return _mm256_add_pd(x, y); }
  static D absd(D x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
  static D orBits(D x, D y) { return _mm256_or_pd(x, y); }
  static bool signsOnly(D bits) {
    return _mm256_testz_si256(_mm256_castpd_si256(bits), _mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF)) != 0;
  }
  static Bounds sums(D su, D sr) {
    const __m256d both = _mm256_hadd_pd(su, sr);  // su0+su1, sr0+sr1, su2+su3, sr2+sr3
    const __m128d s = _mm_add_pd(_mm256_castpd256_pd128(both), _mm256_extractf128_pd(both, 1));
    return {_mm_cvtsd_f64(s), _mm_cvtsd_f64(_mm_unpackhi_pd(s, s))};
  }
  // (Four or eight lanes read the running states alike whatever Read says.)
  template <bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Read, bool Still, bool>
  VELTRANE_GV_INLINE static void run(const double* unison, const double* phase, const double* fm, const double* offset, double detune,
                  const W& v, const Warp& warp, int n, int* i0, float* f) {
    Runs::template run<WithUnison, Plain, Checked, Scaled, Still>(unison, phase, fm, offset, detune, v, warp, n, i0, f);
  }
};

// Eight floats to an AVX register: the lane set of unisonSums (UnisonSums.h).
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
VELTRANE_VEX_INLINE inline void laneRead8(const float* const* t, const int* idx, __m256& a, __m256& b) {
  vex::pairs8(t[0] + idx[0], t[1] + idx[1], t[2] + idx[2], t[3] + idx[3], t[4] + idx[4], t[5] + idx[5], t[6] + idx[6],
              t[7] + idx[7], a, b);
}

// Each sample its own frame set: the pairs lane by lane; with Wraps, a lane whose next point
// wraps reads it again.
template <bool Multi, bool FilterOn, bool RawEverySample, bool Wraps>
void group8Lanes(const wide::Group& g) {
  const __m256i mask = _mm256_set1_epi32(g.mask);
  const int* const i0s = g.i0 + g.first;
  unisonSums<Lanes8, Multi, FilterOn, RawEverySample>(
      *g.lanes, g.first, [&](int m, std::ptrdiff_t at, __m256 f) VELTRANE_GV_INLINE {
        const int* i0 = i0s + at;
        __m256 a, b;
        laneRead8(g.laneTables[m], i0, a, b);
        if constexpr (Wraps) {
          const __m256 wraps =
              _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0)), mask));
          if (_mm256_movemask_ps(wraps) != 0) {
            alignas(32) float next[8];
            // (A lane whose index is the mask has its next point at the table's start.)
            for (int q = 0; q < 8; ++q) next[q] = _mm_cvtss_f32(vex::frameLoad(g.laneTables[m][q]));
            b = _mm256_blendv_ps(b, _mm256_load_ps(next), wraps);
          }
        }
        return vex::lerp8(a, b, f);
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
bool group8Shifted(const wide::Group& g) {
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
    for (int q = 0; q < 8; ++q) v[q] = _mm_cvtss_f32(vex::frameLoad(t[m][q]));
    first[m] = _mm256_load_ps(v);
  }
  alignas(32) int at[8];  // the voice's indices plus the distances
  const int* i0 = nullptr;
  unisonSums<Lanes8, Multi, FilterOn, RawEverySample>(
      *g.lanes, g.first,
      [&](int m, std::ptrdiff_t, __m256 f) VELTRANE_GV_INLINE {
        __m256 a, b;
        vex::pairRead8(t[m][0], m >= 2 ? at : i0, a, b);
        const __m256 wraps =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0)), mask));
        return vex::lerp8(a, _mm256_blendv_ps(b, first[m], wraps), f);
      },
      [&](std::ptrdiff_t offset) VELTRANE_GV_INLINE {
        i0 = g.i0 + g.first + offset;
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

// One frame set for all the samples of the group's columns (groups of eight side by side);
// with Wraps, the lanes whose next point wraps take the table's first value. Shared: the
// set's tables that are one (sharedTables, UnisonSums.h).
template <bool Multi, bool FilterOn, bool RawEverySample, bool Wraps, int Shared>
void group8Same(const wide::Group& g) {
  const float* const* ts = g.tables;
  const __m256i mask = _mm256_set1_epi32(g.mask);
  __m256 first[6];
  if constexpr (Wraps) {
    for (int m = FilterOn && !RawEverySample ? 2 : 0; m < (FilterOn ? 6 : 2); ++m)
      first[m] = _mm256_broadcastss_ps(vex::frameLoad(ts[m]));
  }
  auto groups = [&](auto cols) VELTRANE_GV_INLINE {
    const int* const i0s = g.i0 + g.first;
    unisonSums<Lanes8, Multi, FilterOn, RawEverySample, Shared, decltype(cols)::value>(
        *g.lanes, g.first, [&](int m, std::ptrdiff_t at, __m256 f) VELTRANE_GV_INLINE {
          const int* i0 = i0s + at;
          __m256 a, b;
          vex::pairRead8(ts[m], i0, a, b);
          if constexpr (Wraps) {
            const __m256 wraps =
                _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0)), mask));
            b = _mm256_blendv_ps(b, first[m], wraps);
          }
          return vex::lerp8(a, b, f);
        });
  };
  if (g.columns == 2) groups(std::integral_constant<int, 2>{});
  else groups(std::integral_constant<int, 1>{});
}

// Whether any voice's sample of the Cols groups reads a pair whose next point wraps to the
// table's start (its index is the mask; no index lies above it): rare where the tables are
// long, and without one no read needs a fix.
template <bool Multi, int Cols>
bool group8Wraps(const wide::Group& g) {
  const int* i0 = g.i0 + g.first;
  const std::ptrdiff_t stride = g.lanes->stride;
  const int* const end = i0 + (Multi ? g.lanes->voices : 1) * stride;
  __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0));
  for (int c = 1; c < Cols; ++c)
    top = _mm256_max_epi32(top, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + 8 * c)));
  for (i0 += stride; i0 != end; i0 += stride)
    for (int c = 0; c < Cols; ++c)
      top = _mm256_max_epi32(top, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + 8 * c)));
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(top, _mm256_set1_epi32(g.mask))) != 0;
}

template <bool Multi, bool FilterOn, bool RawEverySample>
void group8Wide(const wide::Group& g) {
  const bool wraps = g.columns == 2 ? group8Wraps<Multi, 2>(g) : group8Wraps<Multi, 1>(g);
  if (g.tables == nullptr) {
    // Without a wrap lane by lane is as quick (and reads no more); with one the shifted reads
    // spare the lanes' reads again.
    if (!wraps) group8Lanes<Multi, FilterOn, RawEverySample, false>(g);
    else if (!group8Shifted<Multi, FilterOn, RawEverySample>(g)) group8Lanes<Multi, FilterOn, RawEverySample, true>(g);
    return;
  }
  auto same = [&]<int Shared>() {
    if (wraps) group8Same<Multi, FilterOn, RawEverySample, true, Shared>(g);
    else group8Same<Multi, FilterOn, RawEverySample, false, Shared>(g);
  };
  switch (sharedTables(g.tables, FilterOn, !FilterOn || RawEverySample)) {
    case 0: same.template operator()<0>(); break;
    case kSharedWaves: same.template operator()<kSharedWaves>(); break;
    case kSharedFrames: same.template operator()<kSharedFrames>(); break;
    default: same.template operator()<kSharedWaves | kSharedFrames>(); break;
  }
}


}  // namespace
}  // namespace genveltrane::eightlane

#endif
