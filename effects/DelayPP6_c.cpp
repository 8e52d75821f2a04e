#include "effects/DelayPP6_c.h"

#include <algorithm>
#include <cmath>

namespace {

using P = ParamType;
// The pans start at their declared defaults (hard left, hard right): a fresh delay and one
// reset to defaults sound the same, and programs that stored these values keep them.
constexpr EffectParamRow kRows[DelayPP6_c::kParamCount] = {
    {P::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr},
    {P::Integer, "Time Center", "msec", 0, 1300, 125, 0, 4.0f, nullptr},
    {P::Enumeration, "Sync Center", "Notes", 3, 22, 13, 5, 0.0f, kDelaySyncTexts},
    {P::Integer, "Time Left", "msec", 1, 1300, 125, 0, 4.0f, nullptr},
    {P::Enumeration, "Sync Left", "Notes", 3, 22, 7, 5, 0.0f, kDelaySyncTexts},
    {P::Pan, "Pan Left", "", -100, 100, -100, 2, 0.0f, nullptr},
    {P::Integer, "Time Right", "msec", 1, 1300, 125, 0, 4.0f, nullptr},
    {P::Enumeration, "Sync Right", "Notes", 3, 22, 10, 5, 0.0f, kDelaySyncTexts},
    {P::Pan, "Pan Right", "", -100, 100, 100, 2, 0.0f, nullptr},
    {P::Integer, "Feedback L+R", "%", 0, 99, 40, 2, 0.0f, nullptr},
    {P::Integer, "Balance Pre/LR", "%", 0, 100, 50, 2, 0.0f, nullptr},
    {P::Integer, "Unused Wet", "%", 0, 200, 25, 0, 0.0f, nullptr},
    {P::OnOff, "Feedback Intermediate", "", 0, 1, 0, 3, 0.0f, kEffectOffOn},
    {P::Integer, "Wet", "%", 0, 100, 25, 0, 0.0f, nullptr},
};

}  // namespace

DelayPP6_c::DelayPP6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
  setHoldsLines(true);
  linkParametersInverted(0, kTimeCenter, kSyncCenter);
  linkParametersInverted(1, kTimeLeft, kSyncLeft);
  linkParametersInverted(2, kTimeRight, kSyncRight);
}

DelayPP6_c::~DelayPP6_c() = default;

void DelayPP6_c::declareParameters(ParaSet_c** slot, int copies) {
  values = declareEffectParameters(*this, slot, copies, kRows, kParamCount);
}

bool DelayPP6_c::allocateLineMemory(float rate) {
  // New lines mean a new start: nothing smoothed or filtered before carries over, and the
  // reset it asks for puts the heads where they belong instead of gliding from 0.
  resetState();
  const int32_t n = allocateRingsAtRate(
      rate, [](double r) { return static_cast<double>(static_cast<int64_t>(r * 1.3)); },
      {&inputL, &inputR, &left, &right});
  maxDelay = n > 0 ? static_cast<float>(n - 16) : 0.0f;
  if (n == 0) return false;
  write = n;
  posC = posL = posR = 0.0;
  speedC = speedL = speedR = 1.0;
  return true;
}

void DelayPP6_c::freeLineMemory() {
  releaseRings({&inputL, &inputR, &left, &right});
  maxDelay = 0.0f;
}

void DelayPP6_c::updateActive(int) {
  active = ringsValid({&inputL, &inputR, &left, &right}) && values != nullptr && sampleRate > 11000.0f;
}

void DelayPP6_c::clearBuffers() {
  clearRings({&inputL, &inputR, &left, &right});
}

void DelayPP6_c::resetState() {
  resetPending = true;
  modC = modL = modR = 1.0f;
  panL = SmoothedValue{};
  panR = SmoothedValue{};
  balance = SmoothedValue{};
  feedback = SmoothedValue{};
  dry = SmoothedValue{};
  wet = SmoothedValue{};
  wetBlock = wetTarget;
}

void DelayPP6_c::update(int reason, int, int) {
  const Parameter_c* v = values;
  if (!active.load() || v == nullptr) return;
  const int32_t m = static_cast<int32_t>(maxDelay);
  lengthC = static_cast<float>(std::max(delaySamples(v, kTimeCenter, kSyncCenter, m), 8));
  lengthL = static_cast<float>(delaySamples(v, kTimeLeft, kSyncLeft, m));
  lengthR = static_cast<float>(delaySamples(v, kTimeRight, kSyncRight, m));
  if (reason == UpdateRefresh) return;
  panLeftValue = v[kPanLeft].scaled;
  panRightValue = v[kPanRight].scaled;
  wetTarget = v[kWet].scaled * 0.01f;
  feedbackValue = v[kFeedback].scaled;
  balanceValue = v[kBalance].scaled;
  intermediate = v[kFeedbackIntermediate].value != 0;
}

void DelayPP6_c::controlTick() {
  float in[kInputCount];
  for (int i = 0; i < kInputCount; ++i) in[i] = nextModValue(i);
  float wetGoal = 0.0f, dryGoal = 1.0f;
  delayWetDryGoals(wetBlock, in[kInWet], wetGoal, dryGoal);
  wet.aim(wetGoal, kWetSlewLimit);
  dry.aim(dryGoal, kWetSlewLimit);
  modC = std::min(modFactor(in[kInTimeCenter]) * lengthC, maxDelay);
  modL = std::max(std::min(modFactor(in[kInTimeLeft]) * lengthL, maxDelay), 1.0f);
  modR = std::max(std::min(modFactor(in[kInTimeRight]) * lengthR, maxDelay), 1.0f);
  feedback.aim(clampSafe(in[kInFeedback] * 0.5f + feedbackValue, 0.0f, 0.99f), kWetSlewLimit);
  balance.aim(clampSafe(in[kInBalance] * 0.5f + balanceValue, 0.0f, 1.0f), kWetSlewLimit);
  panL.aim(clampSafe((panLeftValue + 1.0f + in[kInPanLeft]) * 0.5f, 0.0f, 1.0f), kPanSlewLimit);
  panR.aim(clampSafe((panRightValue + 1.0f + in[kInPanRight]) * 0.5f, 0.0f, 1.0f), kPanSlewLimit);
}

void DelayPP6_c::controlUpdate(int) {
  const double base = static_cast<double>(write + 8);
  const double targetC = base - modC, targetL = base - modL, targetR = base - modR;
  if (resetPending) {
    resetPending = false;
    posC = targetC - 8.0;
    posL = targetL - 8.0;
    posR = targetR - 8.0;
    wet.value = 0.0f;
  }
  speedC = glideSpeed(targetC, posC, speedC);
  speedL = glideSpeed(targetL, posL, speedL);
  speedR = glideSpeed(targetR, posR, speedR);
}

float DelayPP6_c::sampleTick() {
  wet.step();
  feedback.step();
  balance.step();
  panL.step();
  panR.step();
  return dry.step();
}

void DelayPP6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const bool inter = intermediate;
  for (int k = 0; k < count; ++k) {
    const float d = DelayPP6_c::sampleTick();
    const float g = wet.value, fb = feedback.value, bal = balance.value, pL = panL.value, pR = panR.value;
    const float xL = *inL++, xR = *inR++;
    inputL.write(write, xL);
    inputR.write(write, xR);
    const float cL = inputL.read(posC), cR = inputR.read(posC);
    const float tL = left.read(posL), tR = right.read(posR);
    left.write(write, (cL + cR) * 0.5f + tR * fb);
    right.write(write, tL * (inter ? fb : 1.0f));
    const float wetL = (((1.0f - pR) * tR + (1.0f - pL) * tL) * bal + (1.0f - bal) * cL) * g;
    const float wetR = ((pR * tR + pL * tL) * bal + (1.0f - bal) * cR) * g;
    mixInto(outL, xL * d + wetL);
    mixInto(outR, xR * d + wetR);
    ++write;
    posC += speedC;
    posL += speedL;
    posR += speedR;
  }
}

void DelayPP6_c::advanceSilent(int n) { advanceSkeleton(n); }

void DelayPP6_c::advanceRun(int count) {
  for (int k = 0; k < count; ++k) {
    DelayPP6_c::sampleTick();
    ++write;
    posC += speedC;
    posL += speedL;
    posR += speedR;
  }
}

void DelayPP6_c::afterBlock() { rebaseThreeReadPositions(left.length(), write, posC, posL, posR); }
