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

// For the group of samples from i (Cols groups of the lane width side by side): v and raw
// of voice 0, and with unison the left and right sums over the voices (added from the last
// voice down to voice 0). table(m, at, f) is table m read at the indices at (voice u's and
// column c's from i: u x stride + c x lane width) and interpolated by f; voice(at) runs
// before the reads of a voice's column. Shared: the tables that are one (sharedTables), each
// read once. Each column's values take their own operations; the loop over the voices is
// paid once for them all. Inlined always: the reads' captures then stay in registers. (Voice
// 0 runs after the loop: the others share their level, and the loop knows no voice 0.)
template <class L, bool Multi, bool FilterOn, bool RawEverySample, int Shared = 0, int Cols = 1, class Table,
          class Voice>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table, Voice&& voice) {
  static_assert(Cols == 1 || Cols == 2);
  constexpr bool sharedWaves = (Shared & kSharedWaves) != 0;
  [[maybe_unused]] constexpr bool sharedFrames = (Shared & kSharedFrames) != 0;
  using F = typename L::F;
  constexpr int W = sizeof(F) / sizeof(float);
  const F one = L::set1(1.0f);
  const F mixA = L::set1(g.mixA), mixB = L::set1(g.mixB);
  // A column's inputs and sums (two named ones: the compiler keeps them in registers, where
  // an array of them it keeps in memory).
  struct Column {
    F amGain, level, fr, fr1, panWidth, pan, accL, accR;
  };
  auto column = [&](int c) VELTRANE_GV_INLINE {
    const int j = i + c * W;
    Column k;
    k.amGain = L::load(g.amGain + j);
    k.level = L::load(g.level + j);
    k.fr = L::load(g.fr + j);
    k.fr1 = L::sub(one, k.fr);
    k.panWidth = k.pan = one;
    if constexpr (Multi) {
      k.panWidth = L::load(g.panWidth + j);
      k.pan = L::load(g.pan + j);
    }
    k.accL = k.accR = L::set1(0.0f);
    return k;
  };
  Column c0 = column(0), c1 = Cols > 1 ? column(1) : c0;
  const float* const fs = g.f + i;
  // The voice at the offset at with its gain (side or centre level) and place in the pan
  // list, in column k; Zero: voice 0.
  auto sums = [&](auto zero, std::ptrdiff_t at, F gain, F panOf, Column& k) VELTRANE_GV_INLINE {
    constexpr bool Zero = decltype(zero)::value;
    voice(at);
    const F f = L::load(fs + at);
    F raw = L::set1(0.0f), v;
    if (!FilterOn || (Zero && RawEverySample)) {
      const F waveA = table(0, at, f);
      const F waveB = sharedWaves ? waveA : table(1, at, f);
      raw = L::mul(L::add(L::mul(waveA, mixA), L::mul(waveB, mixB)), k.amGain);
    }
    if constexpr (FilterOn) {
      auto frames = [&](int lower) VELTRANE_GV_INLINE {
        const F t0 = table(lower, at, f);
        const F t1 = sharedFrames ? t0 : table(lower + 1, at, f);
        return L::add(L::mul(k.fr1, t0), L::mul(k.fr, t1));
      };
      const F a = frames(2);
      const F b = sharedWaves ? a : frames(4);
      v = L::mul(L::add(L::mul(a, mixA), L::mul(b, mixB)), k.amGain);
    } else {
      v = raw;
    }
    v = L::mul(v, k.level);
    if constexpr (Zero) {
      const std::ptrdiff_t j = i + at;
      L::store(g.v0 + j, v);
      L::store(g.raw0 + j, raw);
    }
    if constexpr (Multi) {
      const F gu = L::mul(v, gain);
      const F pu = L::add(L::mul(k.panWidth, panOf), k.pan);
      k.accL = L::add(k.accL, L::mul(L::sub(one, pu), gu));
      k.accR = L::add(k.accR, L::mul(L::add(one, pu), gu));
    }
  };
  auto voiceSums = [&](auto zero, std::ptrdiff_t at, F gain, F panOf) VELTRANE_GV_INLINE {
    sums(zero, at, gain, panOf, c0);
    if constexpr (Cols > 1) sums(zero, at + W, gain, panOf, c1);
  };
  if constexpr (Multi) {
    const F side = L::set1(g.sideLevel);
    const std::ptrdiff_t stride = g.stride;
    std::ptrdiff_t at = (g.voices - 1) * stride;
    for (const float* panOf = g.panList + g.voices - 1; panOf != g.panList; --panOf, at -= stride)
      voiceSums(std::false_type{}, at, side, L::set1(*panOf));
    voiceSums(std::true_type{}, 0, L::set1(g.centreLevel), L::set1(g.panList[0]));
    L::store(g.sumL + i, c0.accL);
    L::store(g.sumR + i, c0.accR);
    if constexpr (Cols > 1) {
      L::store(g.sumL + i + W, c1.accL);
      L::store(g.sumR + i + W, c1.accR);
    }
  } else {
    voiceSums(std::true_type{}, 0, one, one);
  }
}
template <class L, bool Multi, bool FilterOn, bool RawEverySample, int Shared = 0, int Cols = 1, class Table>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table) {
  unisonSums<L, Multi, FilterOn, RawEverySample, Shared, Cols>(g, i, table, [](std::ptrdiff_t) {});
}

}  // namespace
