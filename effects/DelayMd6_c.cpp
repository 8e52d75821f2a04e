/*
 * Delays each channel in its own ring and sweeps the two read heads with one triangle oscillator.
 * Parameter changes are turned into plain targets by update, controlTick adds the modulation
 * inputs and derives filter and feedback values, controlUpdate moves the oscillator and steers the
 * heads, and processRun does the audio. The filters sit on the way into the rings, so even the
 * first repeat has passed them once, and later repeats pass them again.
 */
#include "effects/DelayMd6_c.h"

#include <algorithm>
#include <cmath>

namespace {

using P = ParamType;
constexpr EffectParamRow kRows[DelayMd6_c::kParamCount] = {
    {P::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr},
    {P::Integer, "Time", "msec", 2, 13000, 1250, 1, 4.0f, nullptr},
    {P::Integer, "Feed", "%", 0, 99, 0, 2, 0.0f, nullptr},
    {P::Integer, "Unused Wet", "%", 0, 200, 25, 0, 0.0f, nullptr},
    {P::Integer, "ModRate", "Hz", 1, 1000, 50, 2, 4.0f, nullptr},
    {P::Integer, "ModDept", "", 0, 999, 0, 3, 4.0f, nullptr},
    {P::Enumeration, "Delay Sync", "Notes", 3, 20, 13, 5, 0.0f, kDelaySyncTexts},
    {P::Integer, "Fil ", "", -101, 100, -101, 2, 0.0f, nullptr},
    {P::Enumeration, "Mod Speed Sync", "Notes", -13, 26, -13, 5, 0.0f, kLfoSyncTexts},
    {P::Integer, "Stereo", "%", -100, 100, 0, 0, 0.0f, nullptr},
    {P::Integer, "CutLo", "Hz", 20, 20480, 20480, 0, 2.0f, nullptr},
    {P::Integer, "CutHi", "Hz", 10, 2750, 10, 0, 2.0f, nullptr},
    {P::Integer, "Wet", "%", 0, 100, 25, 0, 0.0f, nullptr},
};

// The LFO's triangle over a phase of 0..4: 0 at 0, +1 at 1, -1 at 3.
inline float lfoTriangle(float p) { return p > 3.0f ? p - 4.0f : (p > 1.0f ? 2.0f - p : p); }

// The ring is doubled because full modulation depth can double the distance. At 44100 Hz, 114660
// frames round up to 131072, the maximum delay is 65520, and a swing to 131040 still fits.
constexpr DelayLayout kLayout = {
    kRows, DelayMd6_c::kParamCount,
    [](double r) { return static_cast<double>(static_cast<int64_t>(r * 1.3000000617466867 * 2.0)); }, true, true};

enum Side : int { kLeft = 0, kRight };

}  // namespace

DelayMd6_c::DelayMd6_c() : DelayEffect_c(kLayout) {
  setModInputCount(kInputCount);
  resetModInputs();
  setHoldsLines(true);
  linkParametersInverted(0, kTime, kDelaySync);
  linkParameters(1, kModRate, kModSpeedSync);
}

DelayMd6_c::~DelayMd6_c() = default;

void DelayMd6_c::resetState() {
  resetSmoothing();
  stereo = 0.0f;
  highL = highR = lowL = lowR = 0.0f;
  lfoPhase = 0.0f;
  depth = 0.0f;
  lfoIncrement = 0.0f;
  // A lowCoef of 0 lets nothing into the lines; the next controlTick computes the real
  // coefficients.
  lowCoef = highCoef = 0.0f;
  feedback = SmoothedValue{};
}

void DelayMd6_c::update(int reason, int, int) {
  const Parameter_c* v = values;
  if (!active.load() || v == nullptr) return;
  length = static_cast<float>(delaySamples(v, kTime, kDelaySync, static_cast<int32_t>(maxDelay)));
  // A refresh recalculates the delay length and leaves the other values as they were.
  if (reason == UpdateRefresh) return;
  wetTarget = v[kWet].scaled * 0.01f;
  feedbackValue = v[kFeed].scaled;
  lowPosition = static_cast<float>(octavePosition(v[kCutLo].scaled));
  highPosition = static_cast<float>(octavePosition(v[kCutHi].scaled));
  const Parameter_c& sync = v[kModSpeedSync];
  // The lowest sync value is the "Off" entry, which selects the free rate in Hz.
  const double hz = sync.value > (sync.desc ? sync.desc->min : 0) ? noteRateAtTempo(synth, sync.value)
                                                                   : static_cast<double>(v[kModRate].scaled);
  // One triangle cycle spans a phase of 4, hence the factor: 1 Hz at 44100 Hz advances the phase
  // by about 0.00009 per sample.
  lfoBase = static_cast<float>(hz * 4.0 / static_cast<double>(sampleRate));
  depthValue = v[kModDepth].scaled;
  stereoValue = v[kStereo].scaled * 0.01f;
}

void DelayMd6_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if ((index != -1 && index != kFil) || paraSet == nullptr) return;
  const Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr || p[kFil].value == kFilOff) return;
  const double x = p[kFil].scaled;
  // Negative x closes the low-pass and leaves the high-pass at 10; otherwise the high-pass rises
  // and the low-pass is clamped to its maximum. For example, x = -0.5 gives lo = 11011, and x =
  // 0.5 gives hi = 696.
  int32_t lo = 22000, hi = 10;
  if (x < 0.0)
    lo = static_cast<int32_t>(((1.0 + x) * 0.999 + 0.001) * 22000.0 + 0.5);
  else
    hi = static_cast<int32_t>((x * x * 0.996 + 0.004) * 2750.0 + 0.5);
  setValue(copy, kCutLo, std::clamp(lo, kRows[kCutLo].min, kRows[kCutLo].max));
  setValue(copy, kCutHi, std::clamp(hi, kRows[kCutHi].min, kRows[kCutHi].max));
  // The knob is a one-shot: it always reads "off" again afterwards.
  setValue(copy, kFil, kFilOff);
  update(UpdateParameterChanged, copy, -1);
}

void DelayMd6_c::controlTick() {
  float in[kInputCount];
  for (int i = 0; i < kInputCount; ++i) in[i] = nextModValue(i);
  aimWetAndDry(in[kInWet]);
  // An input of 0 leaves the length as it is, and 0.2 roughly doubles it, since 32^0.2 = 2.
  modLength = std::min(modFactor(in[kInTime]) * length, maxDelay);
  lowCoef = static_cast<float>(onePoleCoefficient(clampSafe(lowPosition + in[kInLowPass], 0.0f, 1.0f)));
  highCoef = static_cast<float>(onePoleCoefficient(clampSafe(highPosition + in[kInHighPass], 0.0f, 1.0f)));
  // The high-pass in the loop lifts the top of the band by up to 2 / (2 - its coefficient)
  // (the low-pass never lifts): above about 1 kHz a feedback of 0.99 would let the repeats
  // grow without end. The loop gain stays below 0.999.
  const float stable = 0.999f * (1.0f - 0.5f * highCoef);
  // With highCoef at 0.5 the ceiling is 0.749, so a requested 0.99 is aimed at 0.749.
  feedback.aim(std::min(clampSafe(in[kInFeedback] * 0.5f + feedbackValue, 0.0f, 0.99f), stable), kWetSlewLimit);
  lfoIncrement = modFactor(in[kInModRate]) * lfoBase;
  depth = clampSafe(in[kInModDepth] * 0.5f + depthValue, 0.0f, 1.0f);
  // Moves 1% of the way to the new value per tick, so the right head's phase does not jump.
  stereo = clampSafe((stereoValue + in[kInStereo]) * 0.01f + stereo * 0.99f, -1.0f, 1.0f);
}

void DelayMd6_c::controlUpdate(int remaining) {
  const int b = std::min(remaining, kControlPeriod);
  // A stereo value of 1 shifts the right head by 2, half a cycle, so the heads swing in
  // opposition. The sum stays within -2..6, which is why a single wrap is enough.
  float q = lfoPhase + 2.0f * stereo;
  if (q >= 4.0f)
    q -= 4.0f;
  else if (q < 0.0f)
    q += 4.0f;
  const double distL = std::max((depth * lfoTriangle(lfoPhase) + 1.0f) * modLength, 1.0f);
  const double distR = std::max((depth * lfoTriangle(q) + 1.0f) * modLength, 1.0f);
  // Targets are set for 8 samples ahead, the time over which the heads close their distance.
  const double targets[2] = {static_cast<double>(write + 8) - distL, static_cast<double>(write + 8) - distR};
  steerHeads(targets, Follow::Glide);
  lfoPhase += static_cast<float>(b) * lfoIncrement;
  // The negated test also catches NaN. A phase of 9.5 becomes 1.5; whatever is still out of range
  // after this restarts at 0.
  if (!(lfoPhase < 4.0f)) lfoPhase -= 4.0f * std::floor(lfoPhase * 0.25f);
  if (!(lfoPhase >= 0.0f && lfoPhase < 4.0f)) lfoPhase = 0.0f;
}

float DelayMd6_c::sampleTick() {
  wet.step();
  feedback.step();
  return dry.step();
}

void DelayMd6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const float hc = highCoef, lc = lowCoef;
  DelayLine_c &left = lines[kLeft], &right = lines[kRight];
  for (int k = 0; k < count; ++k) {
    const float d = DelayMd6_c::sampleTick();
    const float g = wet.value, f = feedback.value;
    const float xL = *inL++, xR = *inR++;
    const float yL = left.read(pos[kLeft]), yR = right.read(pos[kRight]);
    mixInto(outL, xL * d + yL * g);
    mixInto(outR, xR * d + yR * g);
    // The high-pass output is the loop signal minus its slow average highL; lowL then smooths that
    // result before it is stored.
    const float hL = f * yL + xL - highL;
    highL += hc * hL;
    lowL += (hL - lowL) * lc;
    left.write(write, loopLimited(lowL));
    const float hR = f * yR + xR - highR;
    highR += hc * hR;
    lowR += (hR - lowR) * lc;
    right.write(write, loopLimited(lowR));
    advanceHeads();
  }
}
