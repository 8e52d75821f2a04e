/*
 * Runs a stereo delay with its own time for each side, one feedback amount and a high-pass and
 * low-pass on the echoes. update() turns the parameters into atomics; controlTick() adds the
 * modulation and sets lengths, filter coefficients and smoother goals; controlUpdate() steers the
 * read heads towards those lengths; processRun() does the work per sample. Both sides share one
 * write position but keep separate lines and filter states. After resetState() the coefficients
 * are zero, so echoes stay silent until a controlTick() has run.
 */
#include "effects/DelaySt6_c.h"

#include <algorithm>
#include <cmath>

namespace {

using P = ParamType;
// Rows stand in Param order, because update() picks its values by that index.
constexpr EffectParamRow kRows[DelaySt6_c::kParamCount] = {
    {P::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr},
    {P::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, kEffectOffOn},
    {P::Integer, "TimeL", "msec", 1, 1300, 125, 0, 4.0f, nullptr},
    {P::Enumeration, "SyncL", "Notes", 3, 22, 13, 5, 0.0f, kDelaySyncTexts},
    {P::Integer, "TimeR", "msec", 1, 1300, 250, 0, 4.0f, nullptr},
    {P::Enumeration, "SyncR", "Notes", 3, 22, 10, 5, 0.0f, kDelaySyncTexts},
    {P::Integer, "Feedback", "%", 0, 99, 40, 2, 0.0f, nullptr},
    {P::Integer, "CutLo", "Hz", 20, 20480, 20480, 0, 4.0f, nullptr},
    {P::Integer, "CutHi", "Hz", 8, 11000, 8, 0, 4.0f, nullptr},
    {P::Integer, "Wet", "%", 0, 200, 25, 0, 0.0f, nullptr},
    {P::Integer, "Stereo", "%", -100, 100, 100, 2, 0.0f, nullptr},
    {P::OnOff, "Feedback Link", "", 0, 1, 1, 3, 0.0f, kEffectOffOn},
    {P::OnOff, "Crossdelay", "", 0, 1, 0, 3, 0.0f, kEffectOffOn},
    {P::OnOff, "Filters in Feedback", "", 0, 1, 0, 3, 0.0f, kEffectOffOn},
    {P::Integer, "Wet", "%", 0, 100, 25, 0, 0.0f, nullptr},
};

// The longest time is 1300 ms, hence the factor: a rate of 48000 gives 62400 samples.
constexpr DelayLayout kLayout = {
    kRows, DelaySt6_c::kParamCount, [](double r) { return static_cast<double>(static_cast<int64_t>(r * 1.3)); },
    false, false};

enum Side : int { kLeft = 0, kRight };

}  // namespace

DelaySt6_c::DelaySt6_c() : DelayEffect_c(kLayout) {
  setModInputCount(kInputCount);
  resetModInputs();
  linkParametersInverted(0, kTimeL, kSyncL);
  linkParametersInverted(1, kTimeR, kSyncR);
}

DelaySt6_c::~DelaySt6_c() = default;

void DelaySt6_c::setSampleRate(float rate) {
  // This delay keeps its lines whether a slot selects it or not: every rate gets new ones.
  allocateLines(rate);
  // Named explicitly, so a setSampleRate() in a class between Part_c and this one does not run.
  Part_c::setSampleRate(rate);
}

void DelaySt6_c::enable() {
  VariatorInst_c::enable();
  resetPending = true;
}

void DelaySt6_c::disable() {
  // Taken before the base call, which may change the answer; a second disable in a row then clears
  // nothing.
  const bool wasEnabled = isEnabled();
  VariatorInst_c::disable();
  // The lines stay; their echoes do not come back when the slot selects this delay again.
  if (wasEnabled && active.load()) clearBuffers();
}

void DelaySt6_c::resetState() {
  resetSmoothing();
  highL = highR = lowL = lowR = 0.0f;
  stereo = SmoothedValue{};
  lowCoef = highCoef = 0.0f;
  feedbackL = SmoothedValue{};
  feedbackR = SmoothedValue{};
}

void DelaySt6_c::update(int reason, int, int) {
  const Parameter_c* v = values;
  if (!active.load() || v == nullptr) return;
  lengthL = static_cast<float>(delaySamples(v, kTimeL, kSyncL, static_cast<int32_t>(maxDelay)));
  lengthR = static_cast<float>(delaySamples(v, kTimeR, kSyncR, static_cast<int32_t>(maxDelay)));
  // A refresh recalculates the two lengths and leaves the other settings as they were.
  if (reason == UpdateRefresh) return;
  wetTarget = v[kWet].scaled * 0.01f;
  feedbackValue = v[kFeedback].scaled;
  feedbackLink = v[kFeedbackLink].value != 0;
  // Kept as a position, not in Hz, so that controlTick() can add modulation and clamp the sum to
  // 0..1.
  lowPosition = static_cast<float>(octavePosition(v[kCutLo].scaled));
  highPosition = static_cast<float>(octavePosition(v[kCutHi].scaled));
  stereoValue = v[kStereo].scaled;
  filtersInFeedback = v[kFiltersInFeedback].value != 0;
}

void DelaySt6_c::controlTick() {
  float in[kInputCount];
  for (int i = 0; i < kInputCount; ++i) in[i] = nextModValue(i);
  aimWetAndDry(in[kInWet]);
  // The floor of one sample also keeps the divisions in the linked feedback below away from zero.
  modL = std::max(std::min(modFactor(in[kInTimeL]) * lengthL, maxDelay), 1.0f);
  modR = std::max(std::min(modFactor(in[kInTimeR]) * lengthR, maxDelay), 1.0f);
  float fL = clampSafe(in[kInFeedback] * 0.5f + feedbackValue, 0.0f, 0.99f);
  float fR = fL;
  // Linked: the shorter side loses per repeat what the longer loses per its repeat, so both
  // fall by the same amount per second.
  if (feedbackLink) {
    // With feedback 0.64, modL 2000 and modR 1000, fR becomes 0.64^0.5 = 0.8. Two right repeats
    // take 2000 samples and leave 0.8 * 0.8 = 0.64, the same as one left repeat. Equal lengths
    // give the exponent 1 and change nothing.
    if (modL > modR)
      fR = std::pow(fR, modR / modL);
    else
      fL = std::pow(fL, modL / modR);
  }
  // The goals are kept unsmoothed for feedbackGoal(); the audio uses the smoothed values aimed at
  // them.
  goalL = fL;
  goalR = fR;
  feedbackL.aim(fL, kWetSlewLimit);
  feedbackR.aim(fR, kWetSlewLimit);
  lowCoef = static_cast<float>(onePoleCoefficient(clampSafe(lowPosition + in[kInLowPass], 0.0f, 1.0f)));
  highCoef = static_cast<float>(onePoleCoefficient(clampSafe(highPosition + in[kInHighPass], 0.0f, 1.0f)));
  // Maps -1..1 to 0..1 for the output mix: -1 gives 0 (channels swapped), 0 gives 0.5 (mono), 1
  // gives 1 (normal stereo).
  stereo.aim(clampSafe((stereoValue + 1.0f + in[kInStereo]) * 0.5f, 0.0f, 1.0f), kPanSlewLimit);
}

void DelaySt6_c::controlUpdate(int) {
  const double targets[2] = {static_cast<double>(write + 8) - modL, static_cast<double>(write + 8) - modR};
  steerHeads(targets, Follow::Glide);
}

float DelaySt6_c::sampleTick() {
  wet.step();
  feedbackL.step();
  feedbackR.step();
  stereo.step();
  return dry.step();
}

void DelaySt6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const float hc = highCoef, lc = lowCoef;
  // Read once per run: a change between the two tests in the loop could otherwise write a sample
  // twice or not at all.
  const bool inLoop = filtersInFeedback;
  DelayLine_c &left = lines[kLeft], &right = lines[kRight];
  for (int k = 0; k < count; ++k) {
    const float d = DelaySt6_c::sampleTick();
    const float g = wet.value, s = stereo.value, fL = feedbackL.value, fR = feedbackR.value;
    const float xL = *inL++, xR = *inR++;
    const float yL = left.read(pos[kLeft]), yR = right.read(pos[kRight]);
    if (!inLoop) {
      left.write(write, yL * fL + xL);
      right.write(write, yR * fR + xR);
    }
    // highL follows the slow part of yL, so yL - highL is the high-passed signal, which lowL then
    // smooths. From zero states with yL = 1, hc = 0.25 and lc = 0.5, highL becomes 0.25 and lowL
    // 0.75 * 0.5 = 0.375.
    highL += (yL - highL) * hc;
    lowL += (yL - highL - lowL) * lc;
    highR += (yR - highR) * hc;
    lowR += (yR - highR - lowR) * lc;
    // This write has to wait until the filters have run, so that the loop gets this sample's
    // filtered echo.
    if (inLoop) {
      left.write(write, loopLimited(lowL * fL + xL));
      right.write(write, loopLimited(lowR * fR + xR));
    }
    mixInto(outL, xL * d + ((1.0f - s) * lowR + s * lowL) * g);
    mixInto(outR, xR * d + ((1.0f - s) * lowL + s * lowR) * g);
    advanceHeads();
  }
}
