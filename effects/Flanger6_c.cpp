/*
 * Delays the two channels through a line each, sweeps the delay with a triangle LFO and feeds part
 * of the output back. update turns the parameters into base values, controlTick adds the
 * modulation inputs to them, and controlUpdate moves the LFO and steers the read heads from the
 * results. processRun then reads, mixes and writes the lines, calling sampleTick first for each
 * sample because the mix uses the gains it steps.
 */
#include "effects/Flanger6_c.h"

#include <algorithm>
#include <cmath>

#include "voice/LFOSimp_c.h"

namespace {

using P = ParamType;
constexpr EffectParamRow kRows[Flanger6_c::kParamCount] = {
    {P::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr},
    {P::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, kEffectOffOn},
    {P::Integer, "Unused Wet", "%", 0, 200, 25, 0, 0.0f, nullptr},
    {P::OnOff, "Invert Wet Unused", "", 0, 1, 0, 3, 0.0f, kEffectOffOn},
    {P::Integer, "Time", "msec", 1, 8500, 200, 2, 4.0f, nullptr},
    {P::Integer, "Feed", "%", 0, 999, 100, 3, 0.0f, nullptr},
    {P::OnOff, "Invert Feed+Wet", "", 0, 1, 0, 3, 0.0f, kEffectOffOn},
    {P::Integer, "Stereo", "%", 0, 100, 5, 0, 2.0f, nullptr},
    {P::Integer, "ModRate", "Hz", 1, 5000, 400, 3, 4.0f, nullptr},
    {P::Enumeration, "Frequency", "Notes", -13, 26, 7, 5, 0.0f, kLfoSyncTexts},
    {P::Integer, "Time Depth", "", 0, 999, 250, 3, 3.0f, nullptr},
    {P::Integer, "Pan Depth", "", 0, 999, 0, 3, 4.0f, nullptr},
    {P::Integer, "Wet", "%", 0, 100, 25, 0, 0.0f, nullptr},
};

constexpr DelayLayout kLayout = {
    kRows, Flanger6_c::kParamCount,
    [](double r) { return 2.0 + 2.0 * static_cast<double>(static_cast<int64_t>(r * 0.085)); }, true, true};

enum Side : int { kLeft = 0, kRight };

}  // namespace

Flanger6_c::Flanger6_c() : DelayEffect_c(kLayout) {
  setModInputCount(kInputCount);
  resetModInputs();
  setHoldsLines(true);
  linkParameters(0, kModRate, kFrequency);
}

Flanger6_c::~Flanger6_c() = default;

void Flanger6_c::resetState() {
  resetSmoothing();
  // The LFO starts where a new instance's does, so a reloaded sound plays as it did first.
  phase = kStartPhase;
  lfoLeft = 0.0f;
  modDelay = 1.0f;
  modPanDepth = modDepth = 0.0f;
  lfoIncrement = 0.0f;
  modStereo = 0.0f;
  feedback = SmoothedValue{};
  dryGain = 0.0f;
}

void Flanger6_c::update(int reason, int, int) {
  const Parameter_c* v = values;
  if (!active.load() || v == nullptr) return;
  const Parameter_c& sync = v[kFrequency];
  // The list's lowest value leaves the rate to ModRate; a value above it takes a note rate
  // instead.
  const double hz = sync.value > (sync.desc ? sync.desc->min : 0) ? noteRateAtTempo(synth, sync.value)
                                                                   : static_cast<double>(v[kModRate].scaled);
  lfoBase = static_cast<float>(hz / static_cast<double>(sampleRate));
  if (reason == UpdateRefresh) return;
  wetTarget = v[kWet].scaled * 0.01f;
  // Milliseconds become samples: the default 2.00 at 44100 Hz gives 88.2.
  delayBase = v[kTime].scaled * 0.001f * sampleRate;
  feedbackValue = v[kFeed].scaled;
  stereoValue = v[kStereo].scaled * 0.01f;
  depthValue = v[kTimeDepth].scaled;
  panDepthValue = v[kPanDepth].scaled;
  // The factor is applied to feedback and wet signal alike, so without inversion both are also
  // lowered by 2.5 %.
  sign = v[kInvert].value != 0 ? -1.0f : 0.975f;
}

void Flanger6_c::controlTick() {
  float in[kInputCount];
  for (int i = 0; i < kInputCount; ++i) in[i] = nextModValue(i);
  wet.aim(clampSafe(in[kInWet] * 0.5f + wetBlock, 0.0f, 1.0f), kWetSlewLimit);
  // The lower bound is applied last, so the delay is at least one sample whatever maxDelay is.
  modDelay = std::max(std::min(modFactor(in[kInTime]) * delayBase, maxDelay), 1.0f);
  // The bound of 0.99, with a sign factor of at most 1 in size, aims the loop gain below 1.
  feedback.aim(clampSafe(in[kInFeedback] * 0.5f + feedbackValue, 0.0f, 0.99f), kWetSlewLimit);
  modStereo = clampSafe(in[kInStereo] * 0.5f + stereoValue, 0.0f, 1.0f);
  lfoIncrement = std::max(modFactor(in[kInModRate]) * lfoBase, 0.0f);
  modDepth = clampSafe(in[kInModDepth] * 0.5f + depthValue, 0.0f, 1.0f);
  modPanDepth = clampSafe(in[kInPanDepth] * 0.5f + panDepthValue, 0.0f, 1.0f);
}

void Flanger6_c::controlUpdate(int remaining) {
  const int b = std::min(remaining, kControlPeriod);
  phase += static_cast<double>(b) * static_cast<double>(lfoIncrement);
  // A NaN phase also enters here, stays NaN and is set to 0 by the next line.
  if (!(phase < 1.0)) phase -= std::floor(phase);
  if (!(phase >= 0.0 && phase < 1.0)) phase = 0.0;
  const double l = triangleOfPhase(&phase, 0.0);
  const double r = triangleOfPhase(&phase, static_cast<double>(modStereo) * 0.5);
  lfoLeft = static_cast<float>(l);
  const double w = static_cast<double>(write);
  // With a delay of 88.2 and a depth of 0.25, an LFO value of 1 puts the target 110.25 samples
  // behind the write position, and -1 puts it 66.15 behind.
  const double targets[2] = {w - (l * modDepth + 1.0) * modDelay, w - (r * modDepth + 1.0) * modDelay};
  // No limit: the heads reach the tick's targets in 8 samples, so the heard delay is the
  // modulated distance plus 8 samples.
  steerHeads(targets, Follow::Reach);
}

float Flanger6_c::sampleTick() {
  wet.step();
  dryGain = 1.0f - wet.value;
  feedback.step();
  return dryGain;
}

void Flanger6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const float s = sign, v = lfoLeft * modPanDepth;
  DelayLine_c &left = lines[kLeft], &right = lines[kRight];
  for (int k = 0; k < count; ++k) {
    const float d = Flanger6_c::sampleTick();
    const float g = wet.value, f = feedback.value;
    const float eL = *inL++ * 0.1f, eR = *inR++ * 0.1f;
    const float tL = left.read(pos[kLeft]), tR = right.read(pos[kRight]);
    // The pan shifts wet level between the sides: v = 0.5 gives factors of 1.5 left and 0.5 right.
    // The 10 undoes the 0.1 on the input.
    mixInto(outL, ((v + 1.0f) * (s * g * tL) + eL * d) * 10.0f);
    mixInto(outR, ((1.0f - v) * (s * g * tR) + eR * d) * 10.0f);
    // The feedback does not depend on the wet gain, so the lines keep filling at a wet of 0.
    left.write(write, clampSafe(s * f * tL + eL, -kLineLimit, kLineLimit));
    right.write(write, clampSafe(s * f * tR + eR, -kLineLimit, kLineLimit));
    advanceHeads();
  }
}
