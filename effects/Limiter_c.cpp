#include "effects/Limiter_c.h"

#include <algorithm>
#include <cmath>

#include "voice/InBuffer2_c.h"

void Limiter_c::setSampleRate(float rate) {
  Part_c::setSampleRate(rate);
  // The envelope falls by 60 dB in 0.1 s.
  const double exponent = sampleRate > 0.0f ? 1.0 / (0.1 * static_cast<double>(sampleRate)) : 999999999.9;
  release = std::pow(0.001, exponent);
}

void Limiter_c::declareParameters(ParaSet_c** slot, int copies) { declareVersionOnly(slot, copies); }

void Limiter_c::clearBuffers() { env = 0.1; }

void Limiter_c::restart() {
  VariatorInst_c::restart();
  g = -1.0f;
  silence = 0.0f;
}

void Limiter_c::startNote(int, Note_c, bool) {
  g = -1.0f;
  env = 0.1;
}

void Limiter_c::processMaster(int n, float gain) {
  beginBlock();
  float* inL = nullptr;
  float* inR = nullptr;
  float* outL = nullptr;
  float* outR = nullptr;
  if (inputA == nullptr || outputA == nullptr || !inputA->stereoReadPointers(&inL, &inR) ||
      !outputA->stereoWritePointers(&outL, &outR)) {
    endBlock();
    return;
  }
  n = boundedCount(n, inputA, outputA);
  // A gain that is not a finite non-negative number would stay in g for ever.
  if (!(gain >= 0.0f && gain <= kMaxGain)) gain = gain > kMaxGain ? kMaxGain : 0.0f;
  if (g < 0.0f) g = gain;
  const double t = threshold;
  for (int i = 0; i < n; ++i) {
    const float l = inL[i];
    const float r = inR[i];
    float p = std::max(std::fabs(l), std::fabs(r)) * g;
    // An infinite peak would hold the envelope at infinity and the output at 0 for ever.
    if (!(p <= kMaxPeak)) p = kMaxPeak;
    // A peak equal to the envelope holds it: decaying on every other frame of a steady level
    // would modulate the gain at half the rate.
    if (p >= env)
      env = p;
    else
      env *= release;
    if (env > t) {
      const double k = t / env;
      const float frameGain = static_cast<float>(k * (2.0 - k) * static_cast<double>(g));
      outL[i] = frameGain * l;
      outR[i] = frameGain * r;
    } else {
      outL[i] = g * l;
      outR[i] = g * r;
    }
    g += (gain - g) * kGainFollow;
  }
  outputA->commitStereo();
  endBlock();
  if (env < kSilenceLevel)
    silence += static_cast<float>(n) * inverseRate;
  else
    silence = 0.0f;
}
