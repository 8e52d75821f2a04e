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

// For the group of samples from i: v and raw of voice 0, and with unison the left and right
// sums over the voices (added from the last voice down to voice 0). table(m, at, f) is table
// m read at the indices at (voice u's from i: u x stride) and interpolated by f; voice(at)
// runs before a voice's reads. Shared: the tables that are one (sharedTables), each read
// once. Inlined always: the reads' captures then stay in registers. (Voice 0 runs after the
// loop: the others share their level, and the loop knows no voice 0.)
template <class L, bool Multi, bool FilterOn, bool RawEverySample, int Shared = 0, class Table, class Voice>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table, Voice&& voice) {
  constexpr bool sharedWaves = (Shared & kSharedWaves) != 0;
  [[maybe_unused]] constexpr bool sharedFrames = (Shared & kSharedFrames) != 0;
  using F = typename L::F;
  const F one = L::set1(1.0f);
  const F mixA = L::set1(g.mixA), mixB = L::set1(g.mixB);
  const F amGain = L::load(g.amGain + i);
  const F level = L::load(g.level + i);
  const F fr = L::load(g.fr + i);
  const F fr1 = L::sub(one, fr);
  F panWidth = one, pan = one, accL = L::set1(0.0f), accR = L::set1(0.0f);
  if constexpr (Multi) {
    panWidth = L::load(g.panWidth + i);
    pan = L::load(g.pan + i);
  }
  const float* const fs = g.f + i;
  // The voice at the offset at with its gain (side or centre level) and place in the pan
  // list; Zero: voice 0.
  auto sums = [&](auto zero, std::ptrdiff_t at, F gain, F panOf) VELTRANE_GV_INLINE {
    constexpr bool Zero = decltype(zero)::value;
    voice(at);
    const F f = L::load(fs + at);
    F raw = L::set1(0.0f), v;
    if (!FilterOn || (Zero && RawEverySample)) {
      const F waveA = table(0, at, f);
      const F waveB = sharedWaves ? waveA : table(1, at, f);
      raw = L::mul(L::add(L::mul(waveA, mixA), L::mul(waveB, mixB)), amGain);
    }
    if constexpr (FilterOn) {
      auto frames = [&](int lower) VELTRANE_GV_INLINE {
        const F t0 = table(lower, at, f);
        const F t1 = sharedFrames ? t0 : table(lower + 1, at, f);
        return L::add(L::mul(fr1, t0), L::mul(fr, t1));
      };
      const F a = frames(2);
      const F b = sharedWaves ? a : frames(4);
      v = L::mul(L::add(L::mul(a, mixA), L::mul(b, mixB)), amGain);
    } else {
      v = raw;
    }
    v = L::mul(v, level);
    if constexpr (Zero) {
      L::store(g.v0 + i, v);
      L::store(g.raw0 + i, raw);
    }
    if constexpr (Multi) {
      const F gu = L::mul(v, gain);
      const F pu = L::add(L::mul(panWidth, panOf), pan);
      accL = L::add(accL, L::mul(L::sub(one, pu), gu));
      accR = L::add(accR, L::mul(L::add(one, pu), gu));
    }
  };
  if constexpr (Multi) {
    const F side = L::set1(g.sideLevel);
    const std::ptrdiff_t stride = g.stride;
    std::ptrdiff_t at = (g.voices - 1) * stride;
    for (const float* panOf = g.panList + g.voices - 1; panOf != g.panList; --panOf, at -= stride)
      sums(std::false_type{}, at, side, L::set1(*panOf));
    sums(std::true_type{}, 0, L::set1(g.centreLevel), L::set1(g.panList[0]));
    L::store(g.sumL + i, accL);
    L::store(g.sumR + i, accR);
  } else {
    sums(std::true_type{}, 0, one, one);
  }
}
template <class L, bool Multi, bool FilterOn, bool RawEverySample, int Shared = 0, class Table>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table) {
  unisonSums<L, Multi, FilterOn, RawEverySample, Shared>(g, i, table, [](std::ptrdiff_t) {});
}

}  // namespace
