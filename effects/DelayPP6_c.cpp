/*
 * Delays the stereo input in two lines read by one centre head, then bounces the mono sum of that
 * between a left and a right line. The right line is fed from the left one and returns to it
 * through the feedback, which makes the repeats alternate. update stores parameter values,
 * controlTick adds modulation and aims the smoothed gains, controlUpdate steers the three heads,
 * and processRun mixes the panned repeats with the pre-delayed signal.
 */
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

// No oscillator swings these heads, so the whole ring less 16 is usable: at 44100 Hz, 57330 frames
// round up to 65536, allowing 65520.
constexpr DelayLayout kLayout = {
    kRows, DelayPP6_c::kParamCount, [](double r) { return static_cast<double>(static_cast<int64_t>(r * 1.3)); },
    false, false};

// The pre-delay lines, then the ping-pong pair; the heads: centre, left, right.
enum Line : int { kInputL = 0, kInputR, kLeftLine, kRightLine };
// Head and line numbers differ: head kLeft is 1 but reads line kLeftLine, which is 2. Indexing one
// array with the other's enum would compile and read the wrong data.
enum Head : int { kCentre = 0, kLeft, kRight };

}  // namespace

DelayPP6_c::DelayPP6_c() : DelayEffect_c(kLayout) {
  setModInputCount(kInputCount);
  resetModInputs();
  setHoldsLines(true);
  linkParametersInverted(0, kTimeCenter, kSyncCenter);
  linkParametersInverted(1, kTimeLeft, kSyncLeft);
  linkParametersInverted(2, kTimeRight, kSyncRight);
}

DelayPP6_c::~DelayPP6_c() = default;

void DelayPP6_c::resetState() {
  resetSmoothing();
  modC = modL = modR = 1.0f;
  panL = SmoothedValue{};
  panR = SmoothedValue{};
  balance = SmoothedValue{};
  feedback = SmoothedValue{};
}

void DelayPP6_c::update(int reason, int, int) {
  const Parameter_c* v = values;
  if (!active.load() || v == nullptr) return;
  const int32_t m = static_cast<int32_t>(maxDelay);
  // The centre time may be set to 0, so its unmodulated length is held to at least 8 samples.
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
  aimWetAndDry(in[kInWet]);
  modC = std::min(modFactor(in[kInTimeCenter]) * lengthC, maxDelay);
  // processRun reads the left and right lines before writing them. At distance 0 a head would meet
  // a slot that still holds a sample from a whole ring ago, hence the minimum of 1.
  modL = std::max(std::min(modFactor(in[kInTimeLeft]) * lengthL, maxDelay), 1.0f);
  modR = std::max(std::min(modFactor(in[kInTimeRight]) * lengthR, maxDelay), 1.0f);
  feedback.aim(clampSafe(in[kInFeedback] * 0.5f + feedbackValue, 0.0f, 0.99f), kWetSlewLimit);
  balance.aim(clampSafe(in[kInBalance] * 0.5f + balanceValue, 0.0f, 1.0f), kWetSlewLimit);
  // Maps a pan of -1..1 to 0..1, the share sent to the right output: -1 gives 0, centre gives 0.5.
  // A modulation input of 1 therefore moves it by half the range.
  panL.aim(clampSafe((panLeftValue + 1.0f + in[kInPanLeft]) * 0.5f, 0.0f, 1.0f), kPanSlewLimit);
  panR.aim(clampSafe((panRightValue + 1.0f + in[kInPanRight]) * 0.5f, 0.0f, 1.0f), kPanSlewLimit);
}

void DelayPP6_c::controlUpdate(int) {
  const double base = static_cast<double>(write + 8);
  const double targets[3] = {base - modC, base - modL, base - modR};
  steerHeads(targets, Follow::Glide);
}

float DelayPP6_c::sampleTick() {
  // Steps the smoothed gains once per sample; advanceRun also calls this during silence, so they
  // keep moving towards their goals.
  wet.step();
  feedback.step();
  balance.step();
  panL.step();
  panR.step();
  return dry.step();
}

void DelayPP6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const bool inter = intermediate;
  DelayLine_c &inputL = lines[kInputL], &inputR = lines[kInputR], &left = lines[kLeftLine], &right = lines[kRightLine];
  for (int k = 0; k < count; ++k) {
    const float d = DelayPP6_c::sampleTick();
    const float g = wet.value, fb = feedback.value, bal = balance.value, pL = panL.value, pR = panR.value;
    const float xL = *inL++, xR = *inR++;
    inputL.write(write, xL);
    inputR.write(write, xR);
    const float cL = inputL.read(pos[kCentre]), cR = inputR.read(pos[kCentre]);
    const float tL = left.read(pos[kLeft]), tR = right.read(pos[kRight]);
    // A round trip through both lines is scaled by fb once, or twice when intermediate feedback is
    // on: at 0.4 the left repeats fall to 0.4 or to 0.16 per trip. Both taps were read above, so
    // neither line sees the other's new sample early.
    left.write(write, (cL + cR) * 0.5f + tR * fb);
    right.write(write, tL * (inter ? fb : 1.0f));
    // With pL = 0, pR = 1 and bal = 0.5, the left output gets half of tL plus half of cL, times g,
    // and tR goes entirely to the right.
    const float wetL = (((1.0f - pR) * tR + (1.0f - pL) * tL) * bal + (1.0f - bal) * cL) * g;
    const float wetR = ((pR * tR + pL * tL) * bal + (1.0f - bal) * cR) * g;
    mixInto(outL, xL * d + wetL);
    mixInto(outR, xR * d + wetR);
    advanceHeads();
  }
}
