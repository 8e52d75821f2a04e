// The cross-modulated render of the oscillator bank. Every oscillator takes its targets
// from the outputs of the sample before, so the four run one sample at a time, turn about.
// Each oscillator's state sits in a compact record for the control step; a sample does only
// what the targets change, and the bus writes wait for the end of the step. Every value is
// computed with the same operations in the same order as the plain per-sample path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "oscillator/GenVeltraneKernel.h"
#include "oscillator/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

using namespace genveltrane;

// One oscillator's working values for one control step.
struct GenVeltrane_c::Lean {
  // The chains the targets do not touch, sample by sample through the step.
  alignas(16) double phase[kControlStep];
  alignas(16) double unison[kControlStep];
  alignas(16) double pmState[kControlStep];
  alignas(16) double bandState[kControlStep];
  alignas(16) float amplitude[kControlStep];
  alignas(16) float level[kControlStep];
  alignas(16) float gain[kControlStep];  // filter volume x global amplitude x output amplitude
  alignas(16) float pan[kControlStep];
  alignas(16) float panWidth[kControlStep];
  alignas(16) float balance[kControlStep];
  // Running states the targets move.
  double fmPhase, fmHighPass, lastBandPosition;
  int lastFrame;
  float frameFraction;
  float lp0[4], lp1[4];
  // Band filter states, left and right in lanes 0 and 1.
  alignas(16) float bandH[4], bandB[4], bandL[4];
  const float* tables[6];
  // Constant through the step.
  double step;
  Warp warp;
  float mixA, mixB, cutoff, lpOffset, dampingBase, resonance, paramLevel, sideLevel, centreLevel;
  float lastAm, amFactor;
  bool lowPassOn;
  int firstStage, voices;
  double detune[kMaxUnison];
  float panList[kMaxUnison];
  WaveROMVeltrane_c* store;
  const float* stageCurve;
  const float* bandCurve;
  const float* targets;
  // What the step leaves: the cross-modulation outputs at once, the buses at its end.
  float* oscOut;
  float* filOut;
  alignas(16) float outL[kControlStep];
  alignas(16) float outR[kControlStep];
};

namespace {

// (1 - f) T[i0] + f T[i1], each point one untorn load.
#ifdef VELTRANE_GV_SSE2
VELTRANE_GV_INLINE inline float lerpFrame(const float* t, int i0, int i1, float f) {
  return (1.0f - f) * _mm_cvtss_f32(frameLoad(t + i0)) + f * _mm_cvtss_f32(frameLoad(t + i1));
}
#else
inline float lerpFrame(const float* t, int i0, int i1, float f) { return lerpRead(t, i0, i1, f); }
#endif

}  // namespace

template <bool Multi, bool FilterOn, bool Resonance>
void GenVeltrane_c::crossModSample(Lean& l, int j, const StepShared& sh) {
  const float* tg = l.targets;
  const float am = tg[TargetAM];
  if (am != l.lastAm) {  // unmodulated it stays 1 for the whole step
    l.lastAm = am;
    l.amFactor = am * (0.1f + 1.0f / (1.11111111111f + 0.042213778f * am * am));
  }
  const float amFactor = l.amFactor;
  const double pm8 = 8.0 * static_cast<double>(tg[TargetPM]);
  const float filterFm = tg[TargetFilterFM];
  const float filterRm = tg[TargetFilterRM];
  const double bandFm = 48.0 * static_cast<double>(filterFm);
  const double q = 12.0 * static_cast<double>(tg[TargetFM]);
  const float position = l.cutoff + 0.4f * filterFm + l.lpOffset;
  const bool lowPass = FilterOn && l.lowPassOn && position < 1.0f;

  const double bandPosition = l.bandState[j] - bandFm;
  if (bandPosition != l.lastBandPosition) {
    const double bp = limitD(bandPosition, -1.0e6, 1.0e6);
    const int n = static_cast<int>(bp);
    if (n != l.lastFrame) {
      l.store->getFramePointers(bp, l.tables);
      l.lastFrame = n;
    }
    l.frameFraction = static_cast<float>(bp - n);
    l.lastBandPosition = bandPosition;
  }
  const float level = l.level[j];
  const float pan = l.pan[j];
  const double phaseOffset = (l.pmState[j] + pm8) * 2048.0;
  const float amGain = amFactor * l.amplitude[j];
  const float fr = l.frameFraction;
  const float mixA = l.mixA, mixB = l.mixB;
  const float* const* t = l.tables;

  // Table positions of every unison voice: p as the plain path sums it (unison x detune +
  // phase + FM phase + offset + bias), two voices at a time where there are pairs.
  const int voices = Multi ? l.voices : 1;
  alignas(16) int pi0[kMaxUnison], pi1[kMaxUnison];
  alignas(16) float pf[kMaxUnison];
  const double phase = l.phase[j], unison = l.unison[j], fmPhase = l.fmPhase;
#ifdef VELTRANE_GV_SSE2
  if constexpr (Multi) {
    const WarpSse warpSse(l.warp);
    const __m128d un = _mm_set1_pd(unison), ph = _mm_set1_pd(phase), fm = _mm_set1_pd(fmPhase);
    const __m128d off = _mm_set1_pd(phaseOffset), bias = _mm_set1_pd(kPhaseBias);
    for (int u = 0; u < voices; u += 2) {
      __m128d p = _mm_add_pd(_mm_mul_pd(un, _mm_loadu_pd(l.detune + u)), ph);
      p = _mm_add_pd(_mm_add_pd(_mm_add_pd(p, fm), off), bias);
      int i0[4], i1[4];
      float f[4];
      pairPosition(p, warpSse, l.warp, i0, i1, f);
      pi0[u] = i0[0], pi1[u] = i1[0], pf[u] = f[0];
      if (u + 1 < kMaxUnison) pi0[u + 1] = i0[1], pi1[u + 1] = i1[1], pf[u + 1] = f[1];
    }
  } else
#endif
  {
    for (int u = 0; u < voices; ++u)
      lanePosition(unison * l.detune[u] + phase + fmPhase + phaseOffset + kPhaseBias, l.warp, pi0[u], pi1[u], pf[u]);
  }

  // The voices' samples, from the last down to voice 0.
  float v = 0.0f, raw = 0.0f, left = 0.0f, right = 0.0f;
  const float panWidth = l.panWidth[j];
  for (int u = voices - 1; u >= 0; --u) {
    const int i0 = pi0[u], i1 = pi1[u];
    const float f = pf[u];
    if (!FilterOn || u == 0) raw = (lerpFrame(t[0], i0, i1, f) * mixA + lerpFrame(t[1], i0, i1, f) * mixB) * amGain;
    if constexpr (FilterOn) {
      const float a = (1.0f - fr) * lerpFrame(t[2], i0, i1, f) + fr * lerpFrame(t[3], i0, i1, f);
      const float b = (1.0f - fr) * lerpFrame(t[4], i0, i1, f) + fr * lerpFrame(t[5], i0, i1, f);
      v = (a * mixA + b * mixB) * amGain;
    } else {
      v = raw;
    }
    v = v * level;
    if constexpr (Multi) {
      const float gu = u > 0 ? v * l.sideLevel : v * l.centreLevel;
      const float pu = panWidth * l.panList[u] + pan;
      left += (1.0f - pu) * gu;
      right += (1.0f + pu) * gu;
    }
  }
  const float G = l.gain[j];
  float preL, preR;
  if (lowPass) {
    const double gd = l.stageCurve[static_cast<int>(std::max(position, 0.0f) * 2047.45f)];
    if constexpr (Multi) {
      for (int st = l.firstStage; st < 4; ++st) {
        l.lp0[st] = static_cast<float>(static_cast<double>(l.lp0[st]) + gd * (static_cast<double>(left) - l.lp0[st]));
        left = l.lp0[st];
        l.lp1[st] = static_cast<float>(static_cast<double>(l.lp1[st]) + gd * (static_cast<double>(right) - l.lp1[st]));
        right = l.lp1[st];
      }
    } else {
      float m = v;
      for (int st = l.firstStage; st < 4; ++st) {
        l.lp0[st] = static_cast<float>(static_cast<double>(l.lp0[st]) + gd * (static_cast<double>(m) - l.lp0[st]));
        m = l.lp0[st];
      }
      left = m;
    }
  } else if constexpr (!Multi) {
    left = v;
  }
  if constexpr (Multi) {
    preL = left;
    preR = right;
    left *= G;
    right *= G;
  } else {
    const float m = left;
    preL = preR = v;
    left = (1.0f - pan) * m * G;
    right = (1.0f + pan) * m * G;
  }
  float outL = left, outR = right;
  float fil = v;
  if constexpr (Resonance) {
    const float rr = raw * l.paramLevel;
    const float resCut = l.cutoff + 0.4f * filterFm;
    const float g1 = l.bandCurve[static_cast<int>(limit(resCut - 0.0032f * rr, 0.0f, 1.0f) * 2047.45f)];
    const float d = limitSym(l.dampingBase + 0.5f * filterRm + 0.15f * rr, kBandInputLimit);
    float resL, resR;
#ifdef VELTRANE_GV_SSE2
    if constexpr (Multi) {
      __m128 high = _mm_load_ps(l.bandH), band = _mm_load_ps(l.bandB), low = _mm_load_ps(l.bandL);
      bandStep2(_mm_unpacklo_ps(_mm_set_ss(preL), _mm_set_ss(preR)), d, g1, high, band, low);
      _mm_store_ps(l.bandH, high);
      _mm_store_ps(l.bandB, band);
      _mm_store_ps(l.bandL, low);
      const __m128 res = _mm_mul_ps(_mm_set1_ps(l.resonance), band);
      resL = _mm_cvtss_f32(res);
      resR = _mm_cvtss_f32(_mm_shuffle_ps(res, res, _MM_SHUFFLE(1, 1, 1, 1)));
    } else
#endif
    {
      bandStep(preL, d, g1, l.bandH[0], l.bandB[0], l.bandL[0]);
      resL = l.resonance * l.bandB[0];
    }
    if constexpr (Multi) {
#ifndef VELTRANE_GV_SSE2
      bandStep(preR, d, g1, l.bandH[1], l.bandB[1], l.bandL[1]);
      resR = l.resonance * l.bandB[1];
#endif
    } else {
      (void)preR;
      resR = resL;
    }
    fil = v + resL + resR;
    outL = left + (1.0f - pan) * G * resL;
    outR = right + (1.0f + pan) * G * resR;
  } else {
    (void)preL;
    (void)preR;
  }
  l.outL[j] = limitSym(outL, kOutputLimit);
  l.outR[j] = limitSym(outR, kOutputLimit);
  l.fmPhase += (q - l.fmHighPass) * l.step;
  l.fmHighPass += static_cast<double>(sh.hpCoef[j]) * (q - l.fmHighPass);
  *l.oscOut = limitSym(raw, kSourceLimit);
  *l.filOut = limitSym(fil, kSourceLimit);
}

void GenVeltrane_c::renderCrossModulated(int first, int count, const StepShared& sh) {
  // The routes that move anything in this step: an amount of 0 adds nothing and multiplies
  // by 1 (sources are finite), so leaving it out changes no target.
  struct Active {
    const float* source;
    float* target;
    float amount;
    bool multiplicative;
  };
  Active active[kMaxRoutes];
  int actives = 0;
  // Oscillators whose phase or frames follow a target (FM, PM, filter FM), and the outputs
  // that some route reads.
  bool steered[kOscillators] = {}, oscRead[kOscillators] = {}, filRead[kOscillators] = {};
  for (int i = 0; i < routeCount_; ++i) {
    const Route& r = routes_[i];
    if (*r.amount == 0.0f) continue;
    active[actives++] = Active{r.source, r.target, *r.amount, r.multiplicative};
    const int source = static_cast<int>(r.source - xmodOut_);
    if (source >= 0 && source < kOscillators) oscRead[source] = true;
    else if (source >= kOscillators && source < kSources) filRead[source - kOscillators] = true;
    for (int k = 0; k < kOscillators; ++k) {
      const float* t = osc_[k].targets;
      if (r.target == t + TargetFM || r.target == t + TargetPM || r.target == t + TargetFilterFM) steered[k] = true;
    }
  }

  // An oscillator that is not steered and whose filter output no route reads takes only AM
  // and filter RM: everything before its table reads runs now, whole-step and wide, the
  // table reads, filters and bus writes after the step's samples. Per sample it gives only
  // its AM factor, filter RM and, when a route reads it, its unfiltered sample (voice 0's
  // table mix read now, times the AM gain).
  struct Ahead {
    Run run;
    alignas(16) float mix[kRunPad];  // voice 0's table mix, for the unfiltered sample
    alignas(16) float amFactor[kControlStep];
    alignas(16) float damping[kRunPad];
    const float* targets;
    float lastAm, factor;
    bool read;
    int k;
  };
  Ahead ahead[kOscillators];
  int aheads = 0;
  using Kernel = void (*)(Lean&, int, const StepShared&);
  Lean lean[kOscillators];
  Kernel kernel[kOscillators];
  int on[kOscillators];
  int ons = 0;
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    if (!o.on) continue;
    o.targets[TargetAM] = 1.0f;
    o.targets[TargetFM] = o.targets[TargetPM] = o.targets[TargetFilterFM] = o.targets[TargetFilterRM] = 0.0f;
    if (!steered[k] && !filRead[k]) {
      Ahead& a = ahead[aheads++];
      a.k = k;
      a.targets = o.targets;
      a.read = oscRead[k];
      a.lastAm = std::numeric_limits<float>::quiet_NaN();  // equal to no target: the first sample computes
      a.factor = 0.0f;
      runOscillator(k, first, count, 0, sh, &a.run, kRunFirst);
      if (a.read) {
        const float mixA = o.waveMix, mixB = 1.0f - o.waveMix;
        for (int j = 0; j < count; ++j) {
          const float* const* t = a.run.tableSets[a.run.sTables[j]];
          const int i0 = a.run.li0[j], i1 = a.run.li1[j];
          const float f = a.run.lf[j];
          a.mix[j] = lerpFrame(t[0], i0, i1, f) * mixA + lerpFrame(t[1], i0, i1, f) * mixB;
        }
      }
      continue;
    }
    Lean& l = lean[ons];
    on[ons++] = k;
    {
      // The untouched chains for the whole step, as the per-sample formulas step them.
      double phase = o.phase, unison = o.unisonPhase, pm = o.pmState, band = o.bandState;
      float amplitude = o.amplitude, level = o.level, outAmp = o.outAmp, pan = o.pan, balance = o.routeBalance;
      const double step = o.stepIncrement, unisonStep = o.detuneStep * o.stepIncrement;
      for (int j = 0; j < count; ++j) {
        if (phase > 2048.0) phase -= 2048.0;
        l.phase[j] = phase;
        phase += step;
        l.unison[j] = unison;
        unison += unisonStep;
        l.pmState[j] = pm += o.pmRamp;
        l.bandState[j] = band += o.bandRamp;
        l.amplitude[j] = amplitude += o.amplitudeStep;
        l.level[j] = level += o.levelStep;
        outAmp += o.outAmpStep;
        l.gain[j] = o.filterVolume * sh.globalAmp[j] * outAmp;
        l.pan[j] = pan += o.panStep;
        l.panWidth[j] = (1.0f - std::fabs(pan)) * o.width;
        l.balance[j] = balance += o.routeBalanceRamp;
      }
      o.phase = phase;
      o.unisonPhase = unison;
      o.pmState = pm;
      o.bandState = band;
      o.amplitude = amplitude;
      o.level = level;
      o.outAmp = outAmp;
      o.pan = pan;
      o.routeBalance = balance;
    }
    l.fmPhase = o.fmPhase;
    l.fmHighPass = o.fmHighPass;
    l.lastBandPosition = o.lastBandPosition;
    l.lastFrame = o.lastFrame;
    l.frameFraction = o.frameFraction;
    for (int st = 0; st < 4; ++st) {
      l.lp0[st] = o.lp[0][st];
      l.lp1[st] = o.lp[1][st];
    }
    for (int c = 0; c < 4; ++c) {
      l.bandH[c] = c < 2 ? o.bandHigh[c] : 0.0f;
      l.bandB[c] = c < 2 ? o.bandBand[c] : 0.0f;
      l.bandL[c] = c < 2 ? o.bandLow[c] : 0.0f;
    }
    for (int i = 0; i < 6; ++i) l.tables[i] = o.tables[i];
    l.step = o.stepIncrement;
    l.warp = Warp{o.breakPoint, o.slope1, o.slope2, static_cast<double>(o.stepFactor), o.indexMask};
    l.mixA = o.waveMix;
    l.mixB = 1.0f - o.waveMix;
    l.cutoff = o.cutoff;
    l.lpOffset = o.lpOffset;
    l.dampingBase = o.dampingBase;
    l.resonance = o.resonance;
    l.paramLevel = o.paramLevel;
    l.sideLevel = o.sideLevel;
    l.centreLevel = 1.0f - 1.12766f * o.sideLevel;
    l.lastAm = std::numeric_limits<float>::quiet_NaN();  // equal to no target: the first sample computes
    l.amFactor = 0.0f;
    l.lowPassOn = o.filterOn && o.lowPassActive;
    l.firstStage = 4 - o.stages;
    l.voices = o.voices;
    for (int u = 0; u < kMaxUnison; ++u) {
      l.detune[u] = static_cast<double>(o.detune[u]);
      l.panList[u] = o.panList[u];
    }
    l.store = stores_[k];
    l.stageCurve = stageCurve_;
    l.bandCurve = bandCurve_;
    l.targets = o.targets;
    l.oscOut = &xmodOut_[k];
    l.filOut = &xmodOut_[4 + k];
    const int variant = (o.voices > 1 ? 4 : 0) | (o.filterOn ? 2 : 0) | (o.resonance > 0.01f ? 1 : 0);
    static constexpr Kernel kKernels[8] = {
        &crossModSample<false, false, false>, &crossModSample<false, false, true>,
        &crossModSample<false, true, false>,  &crossModSample<false, true, true>,
        &crossModSample<true, false, false>,  &crossModSample<true, false, true>,
        &crossModSample<true, true, false>,   &crossModSample<true, true, true>,
    };
    kernel[ons - 1] = kKernels[variant];
  }

  for (int j = 0; j < count; ++j) {
    for (int i = 0; i < ons; ++i) {
      float* t = osc_[on[i]].targets;
      t[0] = 1.0f;
      t[1] = t[2] = t[3] = t[4] = 0.0f;
    }
    for (int i = 0; i < aheads; ++i) {
      float* t = osc_[ahead[i].k].targets;
      t[TargetAM] = 1.0f;
      t[TargetFilterRM] = 0.0f;  // (the others no active route touches)
    }
    for (int i = 0; i < actives; ++i) {
      const Active& r = active[i];
      if (r.multiplicative)
        *r.target = *r.target * (1.0f + r.amount * (*r.source - 1.0f));
      else
        *r.target = *r.target + r.amount * *r.source;
    }
    for (int i = 0; i < aheads; ++i) {
      Ahead& a = ahead[i];
      const float am = a.targets[TargetAM];
      if (am != a.lastAm) {  // unmodulated it stays 1 for the whole step
        a.lastAm = am;
        a.factor = am * (0.1f + 1.0f / (1.11111111111f + 0.042213778f * am * am));
      }
      a.amFactor[j] = a.factor;
      a.damping[j] = a.targets[TargetFilterRM];
      if (a.read) xmodOut_[a.k] = limitSym(a.mix[j] * (a.factor * a.run.sAmGain[j]), kSourceLimit);
    }
    for (int i = 0; i < ons; ++i) kernel[i](lean[i], j, sh);
  }

  // Bus writes in oscillator order, as the samples add them.
  int nextLean = 0, nextAhead = 0;
  for (int k = 0; k < kOscillators; ++k) {
    if (nextAhead < aheads && ahead[nextAhead].k == k) {
      Ahead& a = ahead[nextAhead++];
      Run& run = a.run;
      const float dampingBase = osc_[k].dampingBase;
      for (int j = 0; j < count; ++j) {
        run.sAmGain[j] = a.amFactor[j] * run.sAmGain[j];
        a.damping[j] = dampingBase + 0.5f * a.damping[j];
      }
      for (int j = count; j < kRunPad; ++j) {
        run.sAmGain[j] = run.sAmGain[count - 1];
        a.damping[j] = a.damping[count - 1];
      }
      run.dampings = a.damping;
      runOscillator(k, first, count, 0, sh, &run, kRunSecond);
      continue;
    }
    if (nextLean >= ons || on[nextLean] != k) continue;
    const int i = nextLean++;
    Osc& o = osc_[k];
    const Lean& l = lean[i];
    float* const out1L = o.out1L + first;
    float* const out1R = o.out1R + first;
    float* const out2L = o.out2L + first;
    float* const out2R = o.out2R + first;
    for (int j = 0; j < count; ++j) {
      const float w1 = 2.0f - l.balance[j];
      out1L[j] += w1 * l.outL[j];
      out1R[j] += w1 * l.outR[j];
      out2L[j] += l.balance[j] * l.outL[j];
      out2R[j] += l.balance[j] * l.outR[j];
    }
    o.fmPhase = l.fmPhase;
    o.fmHighPass = l.fmHighPass;
    o.lastBandPosition = l.lastBandPosition;
    o.lastFrame = l.lastFrame;
    o.frameFraction = l.frameFraction;
    for (int st = 0; st < 4; ++st) {
      o.lp[0][st] = l.lp0[st];
      o.lp[1][st] = l.lp1[st];
    }
    for (int c = 0; c < 2; ++c) {
      o.bandHigh[c] = l.bandH[c];
      o.bandBand[c] = l.bandB[c];
      o.bandLow[c] = l.bandL[c];
    }
    for (int m = 0; m < 6; ++m) o.tables[m] = l.tables[m];
  }
}
