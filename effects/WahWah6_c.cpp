/*
 * Lets the level of the input move a band-pass filter. update turns the parameters into atomics;
 * every run of up to 8 samples, controlTick combines them with the modulation inputs and the
 * envelopes into a coefficient, a damping and glide increments, which stay fixed for that run.
 * processRun then filters both channels and follows their peaks. The envelopes it leaves behind
 * steer the coefficient of the next tick, so the cutoff trails the signal by up to one run.
 */
#include "effects/WahWah6_c.h"

#include <algorithm>
#include <cmath>

WahWah6_c::WahWah6_c() {
  setModInputCount(kInputCount);
  // Only from here does isModInputAdditive resolve to this class and give kInVolume the
  // SharedOneBlock default; without this call an unconnected volume input would pull the level to
  // zero.
  resetModInputs();
}

void WahWah6_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  p[kVersion].declareVersion();
  p[kUnused].declareList(ParamType::OnOff, "Unused", "", "OffOn ", 3, 0, 1, 1);
  p[kUnusedWet].declareNumber(ParamType::Integer, "Wet", "%", 0, 200, 100, 0);
  p[kCutoff].declareNumber(ParamType::Integer, "Cutoff", "Hz", 20, 20480, 440, 0, 4.0f);
  p[kResonance].declareNumber(ParamType::Integer, "Resonance", "%", 0, 100, 0, 2);
  p[kLevel].declareNumber(ParamType::Level, "Level (D+W)", "dB", -60, 30, 0, 0);
  p[kSensitivity].declareNumber(ParamType::Integer, "Sensivety", "%", 1, 1000, 100, 3, 4.0f);
  p[kAttack].declareNumber(ParamType::Integer, "Attack", "s", 5, 8000, 200, 3, 4.0f);
  p[kRelease].declareNumber(ParamType::Integer, "Release", "s", 5, 8000, 2000, 3, 4.0f);
  p[kWet].declareNumber(ParamType::Integer, "Wet", "%", 0, 100, 100, 0);
  paraSet->initCopies();
}

void WahWah6_c::updateActive(int) { active = GloFil6_c::canRun(paraSet, sampleRate); }

// A new rate starts the follower and the filter afresh; the times are recomputed for it.
void WahWah6_c::setSampleRate(float rate) {
  VariatorInst_c::setSampleRate(rate);
  resetState();
}

void WahWah6_c::update(int reason, int, int) {
  const Parameter_c* v = copyParams;
  if (reason == UpdateRefresh || !active.load() || v == nullptr) return;
  // 440 Hz becomes about 0.446 on this scale, and a modulation of 0.1 then shifts the cutoff by
  // one octave.
  cutoffPos = static_cast<float>(octavePosition(v[kCutoff].scaled));
  resonanceParam = v[kResonance].scaled;
  levelGain = v[kLevel].gain;
  wetTarget = v[kWet].scaled * 0.01f;
  attackRate = 1.0f / (sampleRate * v[kAttack].scaled);
  releaseRate = 1.0f / (sampleRate * v[kRelease].scaled);
  sensitivity = v[kSensitivity].scaled;
}

void WahWah6_c::resetState() {
  resetPending = true;
  left = Svf{};
  right = Svf{};
  rawEnv[0] = rawEnv[1] = 0.0f;
  smoothedEnv[0] = smoothedEnv[1] = 0.0f;
  releaseFac = attackCoef = 0.0f;
  lvl = SmoothedValue{};
  damp = base = dryGain = 0.0f;
  wet = SmoothedValue{};
  // Starts at the target, so after a reset only the per-sample glide has to rise from zero.
  wetBlock = wetTarget.load();
}

// Once per block: a positive input shortens the time (32-fold at +1), a negative one
// lengthens it.
void WahWah6_c::updateEnvelopeRates() {
  // The cap of 0.1 keeps the attack from getting shorter than 10 samples, however far it is
  // modulated.
  const double x = std::min(pow32Approx(std::clamp(-static_cast<double>(nextModValue(kInAttack)), -2.0, 2.0)) *
                                attackRate.load(std::memory_order_relaxed),
                            0.1);
  // After the attack time 1% of the gap is left: 0.2 s at 48000 Hz gives x = 1/9600 and a
  // coefficient of about 0.00048.
  attackCoef = 1.0f - std::pow(0.01f, static_cast<float>(x));
  const double y = std::min(pow32Approx(std::clamp(-static_cast<double>(nextModValue(kInRelease)), -2.0, 2.0)) *
                                releaseRate.load(std::memory_order_relaxed),
                            0.1);
  // Multiplied in once per sample, this takes the peak down to a thousandth, or -60 dB, over the
  // release time.
  releaseFac = std::pow(0.001f, static_cast<float>(y));
}

void WahWah6_c::controlTick() {
  if (controlCounter() == 0) updateEnvelopeRates();
  wet.aim(std::clamp(nextModValue(kInWet) * 0.5f + wetBlock, 0.0f, 1.0f), kWetSlewLimit);
  const double p = std::clamp(static_cast<double>(cutoffPos.load(std::memory_order_relaxed) + nextModValue(kInCutoff)),
                              0.0, 1.0);
  // Without the rate factor, which the envelope's sum meets below.
  base = static_cast<float>(0.03 * pow32Approx(2.0 * p - 1.0));
  const float r =
      std::clamp(nextModValue(kInResonance) * 0.5f + resonanceParam.load(std::memory_order_relaxed), 0.0f, 1.0f);
  // Equals (1 - r) squared: 1 without resonance, 0.25 at r = 0.5 and 0 at full resonance.
  damp = 1.0f - (2.0f - r) * r;
  // One 32nd of the gap per sample closes a quarter of it in a run of 8.
  lvl.increment = (levelGain.load(std::memory_order_relaxed) * nextModValue(kInVolume) - lvl.value) * 0.03125f;
  const float c = std::clamp((smoothedEnv[0] + smoothedEnv[1]) * sensitivity.load(std::memory_order_relaxed) + base,
                             0.0f, 1.0f);
  // The curve (2 - c) * c stays within 0..1 and flattens towards the top: c = 0.5 gives 0.75.
  coefficient = static_cast<double>((2.0f - c) * c) * static_cast<double>(rateFactorPow);
}

float WahWah6_c::sampleTick() {
  wet.step();
  dryGain = 1.0f - wet.value;
  lvl.step();
  return dryGain;
}

void WahWah6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const double d = damp;
  const double k = coefficient;
  const float release = releaseFac;
  const float attack = attackCoef;
  for (int i = 0; i < count; ++i) {
    const float dry = sampleTick();
    const float l = *inL++;
    const float r = *inR++;
    const float x[2] = {l, r};
    Svf* f[2] = {&left, &right};
    for (int c = 0; c < 2; ++c) {
      const float a = std::fabs(x[c]);
      // The raw peak jumps up at once and decays by a factor. The smoothed one lags only while
      // rising and drops straight onto the raw value otherwise, so attack and release do not slow
      // each other.
      rawEnv[c] = a > rawEnv[c] ? a : rawEnv[c] * release;
      if (rawEnv[c] > smoothedEnv[c])
        smoothedEnv[c] += (rawEnv[c] - smoothedEnv[c]) * attack;
      else
        smoothedEnv[c] = rawEnv[c];
      GloFil6_c::svfStep(*f[c], x[c], d, k);
    }
    const float g = wet.value * lvl.value;
    addSample(outL, g * static_cast<float>(left.band) + l * dry);
    addSample(outR, g * static_cast<float>(right.band) + r * dry);
  }
}
