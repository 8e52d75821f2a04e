#pragma once
// The per-sample part of the cross-modulated render's raw lanes (CrossModRender.cpp):
// each raw lane's unfiltered sample from the sources of the sample before. Kept apart so that
// the filter kernels (FourOscillatorKernels.h) can run it in the same loop as a filter pass
// of the step before: the two are chains of their own, and side by side one fills the other's
// waits. The same operations in the same order wherever it is compiled.
#include <cmath>
#include <cstdint>

#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/FourOscillators.h"

namespace genveltrane {

// Target types as the generator numbers them.
constexpr int kRawTargetAM = 0, kRawTargetFM = 1, kRawTargetPM = 2;

struct RawLane {
  int k;
  alignas(16) double phase[(kQuadStep + 3) & ~3], unison[(kQuadStep + 3) & ~3], pmState[(kQuadStep + 3) & ~3];
  float amplitude[kQuadStep];
  double fmPhase, fmHighPass, step, detune;
  const float* t0;
  const float* t1;
  float mixA, mixB;
  Warp warp;
  struct Use {
    int type, source;
    float amount;
  } uses[kQuadSlots];
  int n;
  bool amOnly;
  float mix[kQuadStep];  // voice 0's table mix, for a lane that only AM moves
  float* amFactorOut;    // where a lane run ahead leaves its AM factors for its batched run
};

// limitSym(x, kSourceLimit) for an output that the next sample reads: within the limits (all
// but always) it is x itself, and the next sample need not wait for the test.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline float limitSource(float x) {
  if (std::fabs(x) <= kSourceLimit) [[likely]]  // (a NaN is not: it takes the limit)
    return x;
  return limitSym(x, kSourceLimit);
}

struct RawPass {
  RawLane* lane;
  int lanes;
  float (*sources)[8];
  const float* hpCoef;
  // One lane that only AM moves, through one use (a sound whose oscillator feeds back into its
  // own AM): its sample without the loops over lanes and uses, which cost it more than its
  // arithmetic inside a filter pass's loop. The same operations as the loops.
  bool oneAmUse = lanes == 1 && lane[0].amOnly && lane[0].n == 1;

  // Sample j of every raw lane: reads row j of the sources, writes the lanes' OSC outputs
  // into row j + 1.
#if defined(__GNUC__)
  __attribute__((always_inline))
#endif
  inline void sample(int j) const {
    const float* row = sources[j];
    if (oneAmUse) {
      const RawLane& l = lane[0];
      const float amFactor = amFactorOf(1.0f + l.uses[0].amount * (row[l.uses[0].source] - 1.0f));
      sources[j + 1][l.k] = limitSource(l.mix[j] * (amFactor * l.amplitude[j]));
      if (l.amFactorOut != nullptr) l.amFactorOut[j] = amFactor;
      return;
    }
    for (int i = 0; i < lanes; ++i) {
      RawLane& l = lane[i];
      if (l.amOnly) {
        // (The first factor times 1 is that factor to the bit: taken as it is, it spares the
        // chain from sample to sample a multiplication.)
        float am = 1.0f;
        for (int u = 0; u < l.n; ++u) {
          const float factor = 1.0f + l.uses[u].amount * (row[l.uses[u].source] - 1.0f);
          am = u == 0 ? factor : am * factor;
        }
        const float amFactor = amFactorOf(am);
        sources[j + 1][l.k] = limitSource(l.mix[j] * (amFactor * l.amplitude[j]));
        if (l.amFactorOut != nullptr) l.amFactorOut[j] = amFactor;  // the batched run's second part takes it
        continue;
      }
      float tg[3] = {1.0f, 0.0f, 0.0f};
      for (int u = 0; u < l.n; ++u) {
        const RawLane::Use& use = l.uses[u];
        if (use.type == kRawTargetAM)
          tg[0] = tg[0] * (1.0f + use.amount * (row[use.source] - 1.0f));
        else
          tg[use.type] = tg[use.type] + use.amount * row[use.source];
      }
      const float am = tg[kRawTargetAM];
      const float amFactor = amFactorOf(am);
      const double offset = (l.pmState[j] + 8.0 * static_cast<double>(tg[kRawTargetPM])) * 2048.0;
      const double p = l.unison[j] * l.detune + l.phase[j] + l.fmPhase + offset + kPhaseBias;
      int i0, i1;
      float f;
      lanePosition(p, l.warp, i0, i1, f);
      const float raw = (lerpRead(l.t0, i0, i1, f) * l.mixA + lerpRead(l.t1, i0, i1, f) * l.mixB) * (amFactor * l.amplitude[j]);
      sources[j + 1][l.k] = limitSource(raw);
      const double q = 12.0 * static_cast<double>(tg[kRawTargetFM]);
      l.fmPhase += (q - l.fmHighPass) * l.step;
      l.fmHighPass += static_cast<double>(hpCoef[j]) * (q - l.fmHighPass);
    }
  }
};

}  // namespace genveltrane
