#pragma once
// The per-group arithmetic of the oscillator bank's table-read pass, written once for any
// lane width: the block render (BlockRender.cpp) instantiates it with four SSE2 lanes,
// KernelsAvx2.cpp with eight AVX2 lanes (compiled for that instruction set). It lives in an unnamed
// namespace so that each file keeps its own copy and neither can stand in for the other.
//
// L supplies the vector type F and set1, load, store, add, sub and mul.
#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/TableKernels.h"

#ifndef VELTRANE_GV_INLINE
#define VELTRANE_GV_INLINE
#endif

namespace {

// For the group of samples from i: v and raw of voice 0, and with unison the left and
// right sums over the voices (added from the last voice down to voice 0). table(m, u, f) is table m read for voice u and
// interpolated by f; voice(u) runs before voice u's reads. Inlined always: the reads'
// captures then stay in registers.
template <class L, bool Multi, bool FilterOn, bool RawEverySample, class Table, class Voice>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table, Voice&& voice) {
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
  const int voices = Multi ? g.voices : 1;
  for (int u = voices - 1; u >= 0; --u) {
    voice(u);
    const F f = L::load(g.f + u * g.stride + i);
    F raw = L::set1(0.0f), v;
    if (!FilterOn || (u == 0 && RawEverySample))
      raw = L::mul(L::add(L::mul(table(0, u, f), mixA), L::mul(table(1, u, f), mixB)), amGain);
    if constexpr (FilterOn) {
      const F a = L::add(L::mul(fr1, table(2, u, f)), L::mul(fr, table(3, u, f)));
      const F b = L::add(L::mul(fr1, table(4, u, f)), L::mul(fr, table(5, u, f)));
      v = L::mul(L::add(L::mul(a, mixA), L::mul(b, mixB)), amGain);
    } else {
      v = raw;
    }
    v = L::mul(v, level);
    if (u == 0) {
      L::store(g.v0 + i, v);
      L::store(g.raw0 + i, raw);
    }
    if constexpr (Multi) {
      const F gu = L::mul(v, L::set1(u > 0 ? g.sideLevel : g.centreLevel));
      const F pu = L::add(L::mul(panWidth, L::set1(g.panList[u])), pan);
      accL = L::add(accL, L::mul(L::sub(one, pu), gu));
      accR = L::add(accR, L::mul(L::add(one, pu), gu));
    }
  }
  if constexpr (Multi) {
    L::store(g.sumL + i, accL);
    L::store(g.sumR + i, accR);
  }
}
template <class L, bool Multi, bool FilterOn, bool RawEverySample, class Table>
VELTRANE_GV_INLINE inline void unisonSums(const genveltrane::LaneGroup& g, int i, Table&& table) {
  unisonSums<L, Multi, FilterOn, RawEverySample>(g, i, table, [](int) {});
}

}  // namespace
