#pragma once
// The per-group arithmetic of the oscillator bank's table-read pass, written once for any
// lane width: the block render (BlockRender.cpp) instantiates it with four SSE2 lanes,
// KernelsAvx2.cpp with eight AVX2 lanes (compiled for that instruction set). It lives in an unnamed
// namespace so that each file keeps its own copy and neither can stand in for the other.
//
// L supplies the vector type F and set1, load, store, add, sub and mul.
#include <cstddef>
#include <type_traits>

#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/TableKernels.h"

#ifndef VELTRANE_GV_INLINE
#define VELTRANE_GV_INLINE
#endif

namespace {

// Tables of a frame set that are one table (the same pointer): Wave A's and Wave B's (0 and 1,
// 2 and 4, 3 and 5), where the two waves are one wave; each wave's lower and upper frame (2
// and 3, 4 and 5), where the two frames are one slot. A table read once then serves each place
// that reads it: the same loads give the same values, and every sum and product takes them as
// before.
constexpr int kSharedWaves = 1, kSharedFrames = 2;

// Which tables of the set t are one (kSharedWaves, kSharedFrames) among those the sums read.
inline int sharedTables(const float* const* t, bool filterOn, bool rawRead) {
  const bool waves = (!filterOn || (t[2] == t[4] && t[3] == t[5])) && (!rawRead || t[0] == t[1]);
  const bool frames = filterOn && t[2] == t[3] && t[4] == t[5];
  return (waves ? kSharedWaves : 0) | (frames ? kSharedFrames : 0);
}

// For the group of Cols x (lane width) samples from i: v and raw of voice 0, and with unison
// the left and right sums over the voices (added from the last voice down to voice 0).
// table(m, at, f) is table m read at the indices at (voice u's and column c's start: u x
// stride + c x lane width, from i) and interpolated by f; voice(at) runs before the reads of a
// voice and column. Shared: the tables that are one (sharedTables), each read once. Columns
// take each voice's reads side by side, each column's values with its own operations: the
// loop over the voices and what a voice sets up are paid once for them all. Inlined always:
// the reads' captures then stay in registers. (Voice 0 runs after the loop: the others share
// their level, and the loop knows no voice 0.)
template <class L, bool Multi, bool FilterOn, bool RawEverySample, int Shared = 0, int Cols = 1, class Table,
          class Voice>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table, Voice&& voice) {
  constexpr bool sharedWaves = (Shared & kSharedWaves) != 0;
  [[maybe_unused]] constexpr bool sharedFrames = (Shared & kSharedFrames) != 0;
  using F = typename L::F;
  constexpr int W = sizeof(F) / sizeof(float);
  const F one = L::set1(1.0f);
  const F mixA = L::set1(g.mixA), mixB = L::set1(g.mixB);
  F amGain[Cols], level[Cols], fr[Cols], fr1[Cols], panWidth[Cols], pan[Cols], accL[Cols], accR[Cols];
  for (int c = 0; c < Cols; ++c) {
    amGain[c] = L::load(g.amGain + i + c * W);
    level[c] = L::load(g.level + i + c * W);
    fr[c] = L::load(g.fr + i + c * W);
    fr1[c] = L::sub(one, fr[c]);
    panWidth[c] = pan[c] = one;
    accL[c] = accR[c] = L::set1(0.0f);
    if constexpr (Multi) {
      panWidth[c] = L::load(g.panWidth + i + c * W);
      pan[c] = L::load(g.pan + i + c * W);
    }
  }
  const float* const fs = g.f + i;
  // Voice u at the offset at (u x stride) with its gain gain (side or centre level); Zero:
  // voice 0.
  auto sums = [&](auto zero, std::ptrdiff_t at, F gain, F panOf) VELTRANE_GV_INLINE {
    constexpr bool Zero = decltype(zero)::value;
    for (int c = 0; c < Cols; ++c) {
      const std::ptrdiff_t ac = at + c * W;
      voice(ac);
      const F f = L::load(fs + ac);
      F raw = L::set1(0.0f), v;
      if (!FilterOn || (Zero && RawEverySample)) {
        const F waveA = table(0, ac, f);
        const F waveB = sharedWaves ? waveA : table(1, ac, f);
        raw = L::mul(L::add(L::mul(waveA, mixA), L::mul(waveB, mixB)), amGain[c]);
      }
      if constexpr (FilterOn) {
        auto frames = [&](int lower) VELTRANE_GV_INLINE {
          const F t0 = table(lower, ac, f);
          const F t1 = sharedFrames ? t0 : table(lower + 1, ac, f);
          return L::add(L::mul(fr1[c], t0), L::mul(fr[c], t1));
        };
        const F a = frames(2);
        const F b = sharedWaves ? a : frames(4);
        v = L::mul(L::add(L::mul(a, mixA), L::mul(b, mixB)), amGain[c]);
      } else {
        v = raw;
      }
      v = L::mul(v, level[c]);
      if constexpr (Zero) {
        L::store(g.v0 + i + c * W, v);
        L::store(g.raw0 + i + c * W, raw);
      }
      if constexpr (Multi) {
        const F gu = L::mul(v, gain);
        const F pu = L::add(L::mul(panWidth[c], panOf), pan[c]);
        accL[c] = L::add(accL[c], L::mul(L::sub(one, pu), gu));
        accR[c] = L::add(accR[c], L::mul(L::add(one, pu), gu));
      }
    }
  };
  if constexpr (Multi) {
    const F side = L::set1(g.sideLevel);
    const std::ptrdiff_t stride = g.stride;
    std::ptrdiff_t at = (g.voices - 1) * stride;
    for (const float* panOf = g.panList + g.voices - 1; panOf != g.panList; --panOf, at -= stride)
      sums(std::false_type{}, at, side, L::set1(*panOf));
    sums(std::true_type{}, 0, L::set1(g.centreLevel), L::set1(g.panList[0]));
    for (int c = 0; c < Cols; ++c) {
      L::store(g.sumL + i + c * W, accL[c]);
      L::store(g.sumR + i + c * W, accR[c]);
    }
  } else {
    sums(std::true_type{}, 0, one, one);
  }
}
template <class L, bool Multi, bool FilterOn, bool RawEverySample, int Shared = 0, int Cols = 1, class Table>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table) {
  unisonSums<L, Multi, FilterOn, RawEverySample, Shared, Cols>(g, i, table, [](std::ptrdiff_t) {});
}

}  // namespace
