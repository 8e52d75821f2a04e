// The plain per-sample render of one oscillator: every unison voice, filter and bus write
// in the order of the sample formulas. The block render uses a batched form of it; tests
// render through this one to check that both agree.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

using namespace genveltrane;

// Renders count samples of one oscillator with its modulation targets held: the bus index starts
// at first, the index into the shared streams at j0. State is copied from o, advanced and written
// back, so a following call carries on where this one ended. The template flags must agree with o
// as runOscillatorRef works them out; LowPass in particular relies on its position test.
template <bool Multi, bool FilterOn, bool LowPass, bool Resonance>
void GenVeltrane_c::runOscillatorRefT(Osc& o, int first, int count, int j0, const StepShared& sh, const float* stageC) {
  // The state lives in locals for the run: the bus writes go through float pointers, which
  // would otherwise make the compiler reload every member after each of them.
  const int k = static_cast<int>(&o - osc_);
  WaveROMVeltrane_c* store = stores_[k];
  const float am = o.targets[TargetAM];
  const float amFactor = amFactorOf(am);
  const double pm8 = 8.0 * static_cast<double>(o.targets[TargetPM]);
  const float filterFm = o.targets[TargetFilterFM];
  const float filterRm = o.targets[TargetFilterRM];
  const double bandFm = 48.0 * static_cast<double>(filterFm);
  const double q = 12.0 * static_cast<double>(o.targets[TargetFM]);
  const float mixA = o.waveMix;
  const float mixB = 1.0f - o.waveMix;
  const double step = o.stepIncrement;
  const double unisonStep = o.detuneStep * step;
  const Warp warp{o.breakPoint, o.slope1, o.slope2, static_cast<double>(o.stepFactor), o.indexMask};
  // The cascade ends at stage 3 whatever its length: two stages run 2 and 3, and the states of 0
  // and 1 stay as they were. o.stages must lie in 0..4.
  const int firstStage = 4 - o.stages;
  float g = 0.0f;
  if constexpr (LowPass) {
    const float position = o.cutoff + 0.4f * filterFm + o.lpOffset;
    // Only the lower bound is needed here, as the caller drops LowPass from position 1 up. A
    // position of 0.5 reads point 1023, and one just below 1 reads 2047, the last.
    g = stageC[static_cast<int>(std::max(position, 0.0f) * 2047.45f)];
  }
  const double gd = g;
  const float resCut = o.cutoff + 0.4f * filterFm;
  const float damping = o.dampingBase + 0.5f * filterRm;
  const float resonance = o.resonance;
  const float paramLevel = o.paramLevel;
  const float sideLevel = o.sideLevel;
  const float centreLevel = 1.0f - 1.12766f * o.sideLevel;
  const float width = o.width;
  const int voices = Multi ? o.voices : 1;
  float detune[kMaxUnison], panList[kMaxUnison];
  for (int u = 0; u < kMaxUnison; ++u) {
    detune[u] = o.detune[u];
    panList[u] = o.panList[u];
  }
  const float ampStep = o.amplitudeStep, levelStep = o.levelStep, outAmpStep = o.outAmpStep, panStep = o.panStep;
  const float balanceRamp = o.routeBalanceRamp;
  const double pmRamp = o.pmRamp, bandRamp = o.bandRamp;
  const float filterVolume = o.filterVolume;

  double phase = o.phase, unisonPhase = o.unisonPhase, fmPhase = o.fmPhase, fmHighPass = o.fmHighPass;
  double bandState = o.bandState, pmState = o.pmState, lastBandPosition = o.lastBandPosition;
  int lastFrame = o.lastFrame;
  float frameFraction = o.frameFraction;
  float amplitude = o.amplitude, level = o.level, outAmp = o.outAmp, pan = o.pan, balance = o.routeBalance;
  const float* t[6] = {o.tables[0], o.tables[1], o.tables[2], o.tables[3], o.tables[4], o.tables[5]};
  float lp0[4], lp1[4];
  for (int st = 0; st < 4; ++st) {
    lp0[st] = o.lp[0][st];
    lp1[st] = o.lp[1][st];
  }
  float bandB0 = o.bandBand[0], bandL0 = o.bandLow[0], bandH0 = o.bandHigh[0];
  float bandB1 = o.bandBand[1], bandL1 = o.bandLow[1], bandH1 = o.bandHigh[1];
  float* const out1L = o.out1L;
  float* const out1R = o.out1R;
  float* const out2L = o.out2L;
  float* const out2R = o.out2R;
  float raw = 0.0f, fil = 0.0f;

  for (int i = 0; i < count; ++i) {
    const int c = first + i;
    // One subtraction is enough while a step is no longer than a cycle. lanePosition splits off
    // whole cycles anyway; this keeps the number small, and so precise, on long notes.
    if (phase > 2048.0) phase -= 2048.0;
    bandState += bandRamp;
    const double bandPosition = bandState - bandFm;
    if (bandPosition != lastBandPosition) {
      // The limit keeps the conversion to int defined, and a NaN becomes 0. A position of 5.25
      // gives frame 5 and fraction 0.25; moving on to 5.5 changes only the fraction and keeps the
      // table pointers.
      const double bp = limitD(bandPosition, -1.0e6, 1.0e6);
      const int n = static_cast<int>(bp);
      if (n != lastFrame) {
        store->getFramePointers(bp, t);
        lastFrame = n;
      }
      frameFraction = static_cast<float>(bp - n);
      lastBandPosition = bandPosition;
    }
    // The ramps advance before they are used, so the first sample already has one step and the
    // last has the full ramp.
    amplitude += ampStep;
    level += levelStep;
    outAmp += outAmpStep;
    pan += panStep;
    balance += balanceRamp;
    pmState += pmRamp;
    // Modulation counts in cycles, the phase in 2048ths of one: a PM target of 0.01 gives 0.08
    // cycles, or 163.84.
    const double phaseOffset = (pmState + pm8) * 2048.0;
    const float amGain = amFactor * amplitude;
    const float fr = frameFraction;

    float v = 0.0f, left = 0.0f, right = 0.0f;
    // The voices spread only over the room the pan leaves: at pan 0.4 and width 1, list values of
    // -1..1 give pu from -0.2 to 1, so neither 1 - pu nor 1 + pu turns negative.
    const float panAbs = 1.0f - std::fabs(pan);
    // Counting down makes voice 0 the last, so raw and v hold its sample after the loop, for the
    // resonance and the cross-modulation outputs. With the filter on, raw is therefore worked out
    // for voice 0 alone.
    for (int u = voices - 1; u >= 0; --u) {
      const double p = unisonPhase * static_cast<double>(detune[u]) + phase + fmPhase + phaseOffset + kPhaseBias;
      int i0, i1;
      float f;
      lanePosition(p, warp, i0, i1, f);
      if (!FilterOn || u == 0) raw = (lerpRead(t[0], i0, i1, f) * mixA + lerpRead(t[1], i0, i1, f) * mixB) * amGain;
      if constexpr (FilterOn) {
        const float a = (1.0f - fr) * lerpRead(t[2], i0, i1, f) + fr * lerpRead(t[3], i0, i1, f);
        const float b = (1.0f - fr) * lerpRead(t[4], i0, i1, f) + fr * lerpRead(t[5], i0, i1, f);
        v = (a * mixA + b * mixB) * amGain;
      } else {
        v = raw;
      }
      v = v * level;
      if constexpr (Multi) {
        const float gu = u > 0 ? v * sideLevel : v * centreLevel;
        const float pu = panAbs * width * panList[u] + pan;
        left += (1.0f - pu) * gu;
        right += (1.0f + pu) * gu;
      }
    }
    const float G = filterVolume * sh.globalAmp[j0 + i] * outAmp;
    float preL, preR;
    if constexpr (Multi) {
      if constexpr (LowPass) {
        for (int st = firstStage; st < 4; ++st) {
          // Each stage feeds its output to the next: with a coefficient of 0.25, zero states and
          // an input of 1, the first gives 0.25 and the second 0.0625. The sum is made in double
          // and rounded once on its way back to float; a batched form must round at the same place
          // to agree.
          lp0[st] = static_cast<float>(static_cast<double>(lp0[st]) + gd * (static_cast<double>(left) - lp0[st]));
          left = lp0[st];
          lp1[st] = static_cast<float>(static_cast<double>(lp1[st]) + gd * (static_cast<double>(right) - lp1[st]));
          right = lp1[st];
        }
      }
      preL = left;
      preR = right;
      left *= G;
      right *= G;
    } else {
      float m = v;
      if constexpr (LowPass) {
        for (int st = firstStage; st < 4; ++st) {
          lp0[st] = static_cast<float>(static_cast<double>(lp0[st]) + gd * (static_cast<double>(m) - lp0[st]));
          m = lp0[st];
        }
      }
      // The band filter gets the sample from before the low pass here, whereas the Multi branch
      // hands it the low-passed pair. Panning comes after the filter, so one channel of low-pass
      // state serves both sides.
      preL = preR = v;
      left = (1.0f - pan) * m * G;
      right = (1.0f + pan) * m * G;
    }
    float outL = left, outR = right;
    fil = v;
    if constexpr (Resonance) {
      // Voice 0's raw sample moves the band filter at every sample: with rr at 1 the cutoff
      // position drops by 0.0032 and the damping rises by 0.15.
      const float rr = raw * paramLevel;
      const float g1 = curves_->band[static_cast<int>(limit(resCut - 0.0032f * rr, 0.0f, 1.0f) * 2047.45f)];
      const float d = limitSym(damping + 0.15f * rr, kBandInputLimit);
      bandStep(preL, d, g1, bandH0, bandB0, bandL0);
      const float resL = resonance * bandB0;
      float resR;
      if constexpr (Multi) {
        bandStep(preR, d, g1, bandH1, bandB1, bandL1);
        resR = resonance * bandB1;
      } else {
        (void)preR;
        // Both sides share channel 0's filter, and channel 1's states stay untouched. fil below
        // then counts the same resonance twice.
        resR = resL;
      }
      fil = v + resL + resR;
      outL = left + (1.0f - pan) * G * resL;
      outR = right + (1.0f + pan) * G * resR;
    } else {
      (void)preL;
      (void)preR;
    }
    // The buses are summed into, so a NaN let through would swallow whatever else they hold;
    // limitSym turns it into 0.
    outL = limitSym(outL, kOutputLimit);
    outR = limitSym(outR, kOutputLimit);
    busShares(outL, outR, balance, out1L[c], out1R[c], out2L[c], out2R[c]);
    // Not wrapped like phase: it is multiplied by each voice's detune, so taking off 2048 would
    // shift every voice by 2048 times its detune and be heard as a jump.
    unisonPhase += unisonStep;
    // fmHighPass follows q, so a steady FM target fades out instead of detuning the note for good.
    // With a target of 0.5 q is 6: from zero the phase moves 6 extra steps, then with a
    // coefficient of 0.01 the next sample moves 5.94. The phase must advance before the follower
    // does.
    fmPhase += (q - fmHighPass) * step;
    fmHighPass += static_cast<double>(sh.hpCoef[j0 + i]) * (q - fmHighPass);
    phase += step;
  }

  o.phase = phase;
  o.unisonPhase = unisonPhase;
  o.fmPhase = fmPhase;
  o.fmHighPass = fmHighPass;
  o.bandState = bandState;
  o.pmState = pmState;
  o.lastBandPosition = lastBandPosition;
  o.lastFrame = lastFrame;
  o.frameFraction = frameFraction;
  o.amplitude = amplitude;
  o.level = level;
  o.outAmp = outAmp;
  o.pan = pan;
  o.routeBalance = balance;
  // The pointers belong with lastFrame: saving one without the other would make the next run skip
  // the fetch and read the wrong frame.
  for (int i = 0; i < 6; ++i) o.tables[i] = t[i];
  for (int st = 0; st < 4; ++st) {
    o.lp[0][st] = lp0[st];
    o.lp[1][st] = lp1[st];
  }
  o.bandBand[0] = bandB0;
  o.bandLow[0] = bandL0;
  o.bandHigh[0] = bandH0;
  o.bandBand[1] = bandB1;
  o.bandLow[1] = bandL1;
  o.bandHigh[1] = bandH1;
  // An empty run leaves the outputs of the run before in place, rather than the zeros raw and fil
  // start from. Slots 0 to 3 hold raw samples, 4 to 7 filtered ones.
  if (count > 0) {
    xmodOut_[k] = limitSym(raw, kSourceLimit);
    xmodOut_[4 + k] = limitSym(fil, kSourceLimit);
  }
}

void GenVeltrane_c::runOscillatorRef(int k, int first, int count, int j0, const StepShared& shared) {
  Osc& o = osc_[k];
  const bool multi = o.voices > 1;
  const float position = o.cutoff + 0.4f * o.targets[TargetFilterFM] + o.lpOffset;
  // The same position as in runOscillatorRefT, and the two must stay alike: below 1 the curve
  // index stays within the table. A NaN fails the test and so also goes without the low pass.
  const bool lowPass = o.filterOn && o.lowPassActive && position < 1.0f;
  const bool res = o.resonance > 0.01f;
  const float* sc = curves_->stage;
  // One bit for each template flag: several voices, filter and resonance without low pass give 8 +
  // 4 + 1 = 13, the instance <true, true, false, true>. As the low pass needs the filter, 2, 3, 10
  // and 11 do not occur.
  const int variant = (multi ? 8 : 0) | (o.filterOn ? 4 : 0) | (lowPass ? 2 : 0) | (res ? 1 : 0);
  switch (variant) {
#define VELTRANE_REF_CASE(v)                                                                          \
  case v:                                                                                            \
    runOscillatorRefT<((v)&8) != 0, ((v)&4) != 0, ((v)&2) != 0, ((v)&1) != 0>(o, first, count, j0, shared, sc); \
    break;
    VELTRANE_REF_CASE(0)
    VELTRANE_REF_CASE(1)
    VELTRANE_REF_CASE(2)
    VELTRANE_REF_CASE(3)
    VELTRANE_REF_CASE(4)
    VELTRANE_REF_CASE(5)
    VELTRANE_REF_CASE(6)
    VELTRANE_REF_CASE(7)
    VELTRANE_REF_CASE(8)
    VELTRANE_REF_CASE(9)
    VELTRANE_REF_CASE(10)
    VELTRANE_REF_CASE(11)
    VELTRANE_REF_CASE(12)
    VELTRANE_REF_CASE(13)
    VELTRANE_REF_CASE(14)
    VELTRANE_REF_CASE(15)
#undef VELTRANE_REF_CASE
    default:
      break;
  }
}

