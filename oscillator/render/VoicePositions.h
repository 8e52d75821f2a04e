#pragma once
// The table positions of every unison voice of a run (positionsVoices), written once for any
// operation set: which form of the per-sample position each voice takes, and the bounds that
// let a voice leave out the per-lane range test. The SSE2 form (BlockRender.cpp, two lanes)
// and the AVX2 form (KernelsAvx2.cpp, four lanes) instantiate it with their own set, each in
// its own file and, for AVX2, under that file's target options.
//
// An operation set Ops has:
//   D, kLanes, set1, load, add, absd   doubles in a register and their operations
//   Bounds sums(D su, D sr)            the lanes of each summed, in the set's own order
//   orBits(a, b), signsOnly(bits)      the lanes' bits or'ed, and whether no lane has a bit
//                                      but its sign
//   W, W warp(const Warp&)             the warp in vectors (members slope1, slope2, top,
//                                      stepFactor as D)
//   run<WithUnison, Plain, Checked, Scaled, Read, Still, Positive>(unison, phase, fm, offset,
//                                                        detune, W, warp, n, i0, f)
//   kTruncates                         whether Positive spares the set work (without SSE4.1's
//                                      floor, truncation is the cheaper floor)
// The template arguments of run: Checked, whether a lane's whole cycles may lie beyond the
// int range. Scaled (with Plain): every lane's p is positive and p x step factor below 2^31,
// the step factor is 2^-m with 2048 x step factor = 2^k >= 1, and the mask below 2^k. Scaled
// with a warp: the step factor is 2^-m, the slopes are positive or zero, and the warp's slopes
// and top are multiplied by it. Read: the running states are read as wide as the set reads
// (once a read of them has waited for their stores), else as they were stored. Still: every FM
// phase and phase offset of the run is a zero, and their additions are left out: added to the
// sum before them they change at most the sign of a zero, which the bias added next takes away
// (p is the same to the bit). Positive (Scaled with a warp): every lane's p is positive too.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "oscillator/render/SampleFormulas.h"

namespace genveltrane {
namespace {

// Sums of the magnitudes of a run's unison phases and of its other three inputs. A voice's
// summed phases lie within su x |detune| + sr + bias (with the roundings, within a part in
// 10^14 of it): below 2^40 (a NaN or an infinity fails), no lane's whole cycles (|p| / 2048)
// can reach 2^31 - 1, and the per-lane test is left out. (For one voice the sums cost about
// what they save.)
struct Bounds {
  double su, sr;
};
constexpr double kBoundLimit = 1099511627776.0;  // 2^40

// A whole control step's samples (GenVeltrane_c::kRunPad): the usual n, for which the loops
// over a run's samples are compiled with their length known.
constexpr int kWholeRun = 16;

// The bounds and, in the same pass over the inputs, whether every FM phase and phase offset of
// the run is a zero (see Still; on the bits: a zero of either sign has none but the sign bit).
template <class Ops>
VELTRANE_GV_INLINE inline bool boundsAndStillN(const double* unison, const double* phase, const double* fm,
                                               const double* offset, int n, Bounds& b) {
  typename Ops::D su = Ops::set1(0.0), sr = Ops::set1(0.0), bits = Ops::set1(0.0);
  for (int i = 0; i < n; i += Ops::kLanes) {
    const typename Ops::D m = Ops::load(fm + i), o = Ops::load(offset + i);
    bits = Ops::orBits(bits, Ops::orBits(m, o));
    su = Ops::add(su, Ops::absd(Ops::load(unison + i)));
    const typename Ops::D r = Ops::add(Ops::absd(Ops::load(phase + i)), Ops::absd(m));
    sr = Ops::add(sr, Ops::add(r, Ops::absd(o)));
  }
  b = Ops::sums(su, sr);
  return Ops::signsOnly(bits);
}
template <class Ops>
VELTRANE_GV_INLINE inline bool boundsAndStill(const double* unison, const double* phase, const double* fm,
                                              const double* offset, int n, Bounds& b) {
  return n == kWholeRun ? boundsAndStillN<Ops>(unison, phase, fm, offset, kWholeRun, b)
                        : boundsAndStillN<Ops>(unison, phase, fm, offset, n, b);
}

template <class Ops, bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Read, bool Still = false,
          bool Positive = false>
VELTRANE_GV_INLINE inline void voiceRun(const double* unison, const double* phase, const double* fm,
                                        const double* offset, double detune, const typename Ops::W& v,
                                        const Warp& warp, int n, int* i0, float* f) {
  Ops::template run<WithUnison, Plain, Checked, Scaled, Read, Still, Positive>(unison, phase, fm, offset, detune, v,
                                                                               warp, n, i0, f);
}

// One voice with or without its unison term.
template <class Ops, bool Plain, bool Checked, bool Scaled, bool Read, bool Still = false, bool Positive = false>
VELTRANE_GV_INLINE inline void voiceRun(bool withUnison, const double* unison, const double* phase, const double* fm,
                                        const double* offset, double detune, const typename Ops::W& v,
                                        const Warp& warp, int n, int* i0, float* f) {
  if (withUnison)
    voiceRun<Ops, true, Plain, Checked, Scaled, Read, Still, Positive>(unison, phase, fm, offset, detune, v, warp, n,
                                                                       i0, f);
  else
    voiceRun<Ops, false, Plain, Checked, Scaled, Read, Still, Positive>(unison, phase, fm, offset, detune, v, warp, n,
                                                                        i0, f);
}

// Every voice of a run by one form (the arguments of Ops::run), each with or without its
// unison term.
template <class Ops, bool Plain, bool Checked, bool Scaled, bool Read, bool Still, bool Positive = false>
VELTRANE_GV_INLINE inline void sameFormVoices(const double* unison, const double* phase, const double* fm,
                                              const double* offset, const double* detune, const bool* withUnison,
                                              int voices, int stride, const typename Ops::W& v, const Warp& warp,
                                              int n, int* i0, float* f) {
  for (int u = 0; u < voices; ++u)
    voiceRun<Ops, Plain, Checked, Scaled, Read, Still, Positive>(withUnison[u], unison, phase, fm, offset, detune[u],
                                                                 v, warp, n, i0 + u * stride, f + u * stride);
}

// With more than one voice the bounds (b, else {0, kBoundLimit}) have read every running state
// (and waited for its store): the voices read them as wide as the set reads.
template <class Ops, bool Plain, bool Still>
VELTRANE_GV_INLINE inline void voicesRun(const double* unison, const double* phase, const double* fm,
                                         const double* offset, const double* detune, const bool* withUnison,
                                         int voices, int stride, const typename Ops::W& v, const Warp& warp, int n,
                                         int* i0, float* f, bool powerOfTwo, const Bounds& b) {
  // With a warp: the slopes and top times the step factor.
  typename Ops::W scaled = v;
  if (!Plain && powerOfTwo) {
    scaled.slope1 = Ops::set1(warp.slope1 * warp.stepFactor);
    scaled.slope2 = Ops::set1(warp.slope2 * warp.stepFactor);
    scaled.top = Ops::set1(1024.0 * warp.stepFactor);
  }
  // The scaled forms for every voice at once, as the usual run has them: each test below grows
  // with rest (every rounding is monotonic, the factors positive), and a voice's rest with its
  // |detune|, so the largest |detune| tests for all (a voice without the unison term has the
  // least rest, b.sr). A detune that is no finite number (the sum of them tells) leaves it to
  // each voice. As in the plain scaled form, p is positive where rest stays below the bias.
  if (voices > 1 && powerOfTwo) {
    double top = 0.0, all = 0.0;
    for (int u = 0; u < voices; ++u) {
      const double d = std::fabs(detune[u]);
      top = d > top ? d : top;
      all += d;
    }
    const bool finite = all <= 0x1.fffffffffffffp1023;
    const double rest = b.su * top + b.sr;
    const double bound = rest + kPhaseBias;
    if (finite && (Plain ? rest * (1.0 + 1e-9) < kPhaseBias && bound * (1.0 + 1e-9) * warp.stepFactor < 2147483647.0
                         : bound < kBoundLimit)) {
      const typename Ops::W& w = Plain ? v : scaled;
      if (!Plain && Ops::kTruncates && rest * (1.0 + 1e-9) < kPhaseBias) {
        if (n == kWholeRun)
          sameFormVoices<Ops, Plain, false, true, true, Still, true>(unison, phase, fm, offset, detune, withUnison,
                                                                     voices, stride, w, warp, kWholeRun, i0, f);
        else
          sameFormVoices<Ops, Plain, false, true, true, Still, true>(unison, phase, fm, offset, detune, withUnison,
                                                                     voices, stride, w, warp, n, i0, f);
      } else if (n == kWholeRun)
        sameFormVoices<Ops, Plain, false, true, true, Still>(unison, phase, fm, offset, detune, withUnison, voices,
                                                             stride, w, warp, kWholeRun, i0, f);
      else
        sameFormVoices<Ops, Plain, false, true, true, Still>(unison, phase, fm, offset, detune, withUnison, voices,
                                                             stride, w, warp, n, i0, f);
      return;
    }
  }
  for (int u = 0; u < voices; ++u) {
    const int L = u * stride;
    const bool wu = withUnison[u];
    const double rest = (wu ? b.su * std::fabs(detune[u]) : 0.0) + b.sr;
    const double bound = rest + kPhaseBias;
    const bool inRange = bound < kBoundLimit;
    // The scaled form: p lies within the bias of rest (up to a few roundings, parts in 10^16
    // of it; the margins take a part in 10^9), so it is positive where rest stays below the
    // bias, and p x step factor below 2^31 where bound x step factor does.
    if (Plain && powerOfTwo && voices > 1 && rest * (1.0 + 1e-9) < kPhaseBias &&
        bound * (1.0 + 1e-9) * warp.stepFactor < 2147483647.0) {
      voiceRun<Ops, true, false, true, true, Still>(wu, unison, phase, fm, offset, detune[u], v, warp, n, i0 + L,
                                             f + L);
    } else if (!Plain && powerOfTwo && inRange) {
      voiceRun<Ops, false, false, true, true, Still>(wu, unison, phase, fm, offset, detune[u], scaled, warp, n, i0 + L,
                                              f + L);
    } else if (voices > 1) {
      if (inRange)
        voiceRun<Ops, Plain, false, false, true, Still>(wu, unison, phase, fm, offset, detune[u], v, warp, n, i0 + L,
                                                 f + L);
      else
        voiceRun<Ops, Plain, true, false, true, Still>(wu, unison, phase, fm, offset, detune[u], v, warp, n, i0 + L,
                                                f + L);
    } else if (inRange) {
      voiceRun<Ops, Plain, false, false, false, Still>(wu, unison, phase, fm, offset, detune[u], v, warp, n, i0 + L,
                                                f + L);
    } else {
      voiceRun<Ops, Plain, true, false, false, Still>(wu, unison, phase, fm, offset, detune[u], v, warp, n, i0 + L,
                                               f + L);
    }
  }
}

// Whether every FM phase and phase offset of the run is a zero (see Still): a sound without FM
// and phase modulation (on the bits, as in boundsAndStill).
VELTRANE_GV_INLINE inline bool still(const double* fm, const double* offset, int n) {
  uint64_t bits = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t a, b;
    std::memcpy(&a, fm + i, sizeof a);
    std::memcpy(&b, offset + i, sizeof b);
    bits |= a | b;
  }
  return (bits << 1) == 0;
}

// Whether x is a positive normal power of two, on its bits: what frexp's fraction of 0.5 tells
// for every x the callers let through (1 and up, 2^-20 and up), without a library call at
// every run.
VELTRANE_GV_INLINE inline bool normalPowerOfTwo(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const uint64_t exponent = bits >> 52;  // with the sign bit: a negative x lies above 2046
  return exponent >= 1 && exponent <= 2046 && (bits & ((uint64_t{1} << 52) - 1)) == 0;
}

// positionsVoices of either form: the plain form without a warp, the scaled forms where the
// step factor allows them.
template <class Ops>
VELTRANE_GV_INLINE inline void positionsVoicesT(const double* unison, const double* phase, const double* fm,
                                                const double* offset, const double* detune, const bool* withUnison,
                                                int voices, int stride, const Warp& warp, int n, int* i0, float* f) {
  // (The warp in vectors is made in each branch, which then makes only what it uses.)
  // Without a warp (and with a positive step factor), with or without unison: the plain form.
  if (warp.slope1 == 1.0 && warp.slope2 == 1.0 && warp.breakPoint == 1024.0 && warp.stepFactor > 0.0) {
    typename Ops::W v = Ops::warp(warp);
    v.stepFactor = Ops::set1(2048.0 * warp.stepFactor);
    // The usual case on its own: one voice without unison.
    if (voices == 1 && !withUnison[0]) {
      voiceRun<Ops, false, true, true, false, false>(unison, phase, fm, offset, detune[0], v, warp, n, i0, f);
    } else {
      // The step factors of the wave tables' levels: 2048 x step factor a power of two, the
      // table length, and the mask below it.
      const double length = 2048.0 * warp.stepFactor;
      const bool powerOfTwo = normalPowerOfTwo(length) && length >= 1.0 && warp.mask >= 0 &&
                              static_cast<double>(warp.mask) < length;
      Bounds b{0.0, kBoundLimit};
      if (voices > 1 ? boundsAndStill<Ops>(unison, phase, fm, offset, n, b) : still(fm, offset, n))
        voicesRun<Ops, true, true>(unison, phase, fm, offset, detune, withUnison, voices, stride, v, warp, n, i0,
                                   f, powerOfTwo, b);
      else
        voicesRun<Ops, true, false>(unison, phase, fm, offset, detune, withUnison, voices, stride, v, warp, n, i0,
                                    f, powerOfTwo, b);
    }
  } else {
    // The scaled form: a step factor of 2^-m (the wave tables' levels: 2^-5 and up), and
    // slopes of zero or well inside the range, not negative.
    const typename Ops::W v = Ops::warp(warp);
    auto moderate = [](double s) { return s == 0.0 || (s >= 0x1p-900 && s <= 0x1p900); };
    const bool scaled = normalPowerOfTwo(warp.stepFactor) && warp.stepFactor >= 0x1p-20 &&
                        warp.stepFactor <= 1.0 && moderate(warp.slope1) && moderate(warp.slope2);
    Bounds b{0.0, kBoundLimit};
    if (voices > 1 && boundsAndStill<Ops>(unison, phase, fm, offset, n, b))
      voicesRun<Ops, false, true>(unison, phase, fm, offset, detune, withUnison, voices, stride, v, warp, n, i0, f,
                                  scaled, b);
    else
      voicesRun<Ops, false, false>(unison, phase, fm, offset, detune, withUnison, voices, stride, v, warp, n, i0,
                                   f, scaled, b);
  }
}

}  // namespace
}  // namespace genveltrane
