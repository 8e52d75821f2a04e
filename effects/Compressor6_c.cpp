/*
 * Turns the parameters into one gain shared by both channels, working at three rates. update
 * stores cube-rooted knob values in atomics when a parameter changes, controlTick adds modulation
 * to them, and controlUpdate derives the gain law that processFrame applies to every sample.
 * controlUpdate reads what controlTick left behind, so the tick has to come first. update stores
 * nothing until updateActive has set the active flag.
 */
#include "effects/Compressor6_c.h"

#include <algorithm>
#include <cmath>

#include "effects/EffectParamRow.h"

namespace {

// Two labels of three characters each; the trailing blank pads "On" to the width given in the
// row's seventh field.
constexpr const char* kOffOn = "OffOn ";

constexpr EffectParamRow kRows[Compressor6_c::kParamCount] = {
    {ParamType::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr, 0},
    {ParamType::OnOff, "Unused", "", 0, 1, 1, 3, 0.0f, kOffOn, 0},
    {ParamType::Integer, "Ratio", ":1", 100, 4000, 100, 2, 4.0f, nullptr, 0},
    {ParamType::Integer, "Threshold", "dB", -360, 0, -150, 1, 0.0f, nullptr, 0},
    {ParamType::Integer, "Release", "s", 1, 4000, 500, 0, 4.0f, nullptr, 0},
    {ParamType::Integer, "Attack", "s", 0, 4000, 500, 1, 4.0f, nullptr, 0},
    {ParamType::Level, "Out Vol.", "dB", -90, 30, 0, 0, 0.0f, nullptr, 0},  // no "-oo" / "oo" ends
    {ParamType::Integer, "Unused Wet", "%", 0, 200, 100, 0, 0.0f, nullptr, 0},
    {ParamType::Integer, "Wet", "%", 0, 100, 100, 0, 0.0f, nullptr, 0},
};

constexpr double kLog2Of10 = 3.321928094887362;
// "Out Vol." at its ends: -18 and +6 dB in steps of 0.2 dB.
const float kLowestGain = std::pow(1.0233738f, -90.0f);
// The step is 2^(1/30), so the two ends come to 2^-3 = 0.125 and 2^1 = 2.
const float kHighestGain = std::pow(1.0233738f, 30.0f);

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

}  // namespace

Compressor6_c::Compressor6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
}

void Compressor6_c::declareParameters(ParaSet_c** slot, int copies) {
  declareEffectParameters(*this, slot, copies, kRows, kParamCount);
}

void Compressor6_c::updateActive(int) {
  active = paraSet != nullptr && paraSet->getCopy(0) != nullptr && sampleRate > 22000.0f;
}

// Wet and volume restart at 0, so the effect fades in from the dry signal; wetBlock jumps to its
// target and skips the block smoothing.
void Compressor6_c::resetState() {
  resetPending = true;
  env = 0.001f;
  releaseMod = attackMod = thresholdMod = ratioMod = 0.0f;
  volumeNow = 0.0f;
  dryGain = 0.0f;
  wet.value = 0.0f;
  wetBlock = wetTarget.load();
}

void Compressor6_c::update(int reason, int, int) {
  const Parameter_c* v = paraSet != nullptr ? paraSet->getCopy(0) : nullptr;
  if (reason == UpdateRefresh || !active.load() || v == nullptr) return;
  wetTarget = scaledInRange(v[kWet]) * 0.01f;
  // Inverse of 39 r^3 + 1 in controlUpdate: ratio 4 gives 3/39 = 0.077, stored as its cube root
  // 0.425. A ratio below 1 would make pow return NaN.
  ratioKnob = static_cast<float>(std::pow((scaledInRange(v[kRatio]) - 1.0) * 0.025641026, 0.33333));
  thresholdKnob = scaledInRange(v[kThreshold]) * -0.027777778f;
  outGain = std::clamp(v[kOutVol].gain.load(), kLowestGain, kHighestGain);
  attackKnob = static_cast<float>(std::pow(scaledInRange(v[kAttack]) * 0.0025, 0.33333));
  releaseKnob = static_cast<float>(std::pow(scaledInRange(v[kRelease]) * 0.00025, 0.33333));
}

void Compressor6_c::controlTick() {
  const float i0 = nextModValue(kInWet);
  const float i1 = nextModValue(kInRatio);
  const float i2 = nextModValue(kInThreshold);
  const float i3 = nextModValue(kInAttack);
  const float i4 = nextModValue(kInRelease);
  const float i5 = nextModValue(kInVolume);
  wet.aim(clamp01(i0 * 0.5f + wetBlock), kWetSlewLimit);
  ratioMod = clamp01(i1 * 0.5f + ratioKnob.load(std::memory_order_relaxed));
  // Positive modulation raises the threshold.
  thresholdMod = clamp01(thresholdKnob.load(std::memory_order_relaxed) - i2 * 0.5f);
  attackMod = clamp01(i3 * 0.5f + attackKnob.load(std::memory_order_relaxed));
  releaseMod = clamp01(i4 * 0.5f + releaseKnob.load(std::memory_order_relaxed));
  // Volume modulation multiplies, so an input of 0 silences the wet part. A 32nd of the gap per
  // sample closes a quarter of it in a tick of 8 samples.
  volumeStep = (outGain.load(std::memory_order_relaxed) * i5 - volumeNow) * 0.03125f;
}

void Compressor6_c::controlUpdate(int) {
  const double r = ratioMod, t = thresholdMod, a = attackMod, l = releaseMod;
  const double ratioValue = 39.0 * r * r * r + 1.0;
  inverseRatio = ratioValue == 0.0 ? 1e9 : 1.0 / ratioValue;
  const double thresholdDbValue = -36.0 * t;
  thresholdDecibels = static_cast<float>(thresholdDbValue);
  // Brings a full-scale peak back to 0 dB: threshold -15 dB at ratio 4 gives 15 x 0.75 = 11.25 dB.
  makeUp = -thresholdDbValue * (1.0 - inverseRatio);
  thresholdLevel = std::pow(10.0, thresholdDbValue * 0.05);
  belowGain = static_cast<float>(std::pow(10.0, makeUp * 0.05) * volumeNow);
  // The envelope falls by 100 dB in 4 l^3 seconds.
  const double fall = l * l * l * static_cast<double>(sampleRate) * 4.0;
  // Release 0.5 s has l^3 = 0.125, so at 48 kHz the fall takes 24000 samples. With l = 0 the huge
  // exponent gives factor 0 and the envelope drops at once.
  releaseFactor = static_cast<float>(std::pow(0.00001, fall > 0.0 ? 1.0 / fall : 1e30));
  const double attackSeconds = 0.4 * a * a * a;
  attackCoef = attackSeconds == 0.0 ? 1.0f
                                    : static_cast<float>(std::min(static_cast<double>(inverseRate) / attackSeconds, 1.0));
  // 10^(((20 log10 e - T) / ratio + T + M) / 20) / e = 2^(log2 e x (1/ratio - 1) + (T (1 - 1/ratio) + M) / 20 x log2 10)
  aboveSlope = inverseRatio - 1.0;
  // This make-up cancels the threshold term, leaving the slope: at ratio 4 an envelope of 0.5 gets
  // 2^0.75 = 1.68.
  aboveOffset = (thresholdDbValue * (1.0 - inverseRatio) + makeUp) * 0.05 * kLog2Of10;
}

float Compressor6_c::sampleTick() {
  dryGain = 1.0f - wet.step();
  volumeNow += volumeStep;
  return dryGain;
}

void Compressor6_c::processFrame(float inL, float inR, float dry, float*& outL, float*& outR) {
  // Release comes first, so a peak below the decayed envelope leaves it falling and only a higher
  // one starts the attack.
  env *= releaseFactor;
  if (env < kEnvelopeFloor) env = kEnvelopeFloor;
  float p = std::max(std::fabs(inL), std::fabs(inR));
  // An infinite peak would hold the envelope there and the gain at 0 for ever; NaN is no peak.
  if (!(p <= kMaxPeak)) p = p > kMaxPeak ? kMaxPeak : 0.0f;
  if (p > env) env += (p - env) * attackCoef;
  float g;
  // Both branches give the make-up gain at the threshold itself, so crossing it causes no jump in
  // the law.
  if (static_cast<double>(env) >= thresholdLevel)
    g = static_cast<float>(std::exp2(std::log2(static_cast<double>(env)) * aboveSlope + aboveOffset)) * volumeNow;
  else
    g = belowGain;
  const float h = g * wet.value + dry;
  addSample(outL, h * inL);
  addSample(outR, h * inR);
}
