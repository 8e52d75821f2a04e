/*
 * Adds a phase-shifted copy of the input to the dry signal, so that moving notches appear in the
 * sum. update() turns the parameters into atomics, controlTick() combines them with the modulation
 * inputs, controlUpdate() advances the sweep and writes one allpass coefficient per channel into
 * the chain, and processRun() filters with it. The sweep phase, the stage states and the last
 * chain output persist between runs; resetState() clears them together.
 */
#include "effects/Phaser6_c.h"

#include <algorithm>
#include <cmath>

#include "voice/NoteLengthTable.h"

namespace {

constexpr float kInputShare = 0.05f;  // the chain and the dry path run at 1/20 of the input

// The triangle of an LFO phase 0..4: 0 at 0, 1 at 1, 0 at 2, -1 at 3.
inline double foldTriangle(double b) {
  // Expects b within 0..4, which controlUpdate() ensures by wrapping: 1.5 gives 0.5 and 3.5 gives
  // -0.5.
  if (b > 3.0) return b - 4.0;
  if (b > 1.0) return 2.0 - b;
  return b;
}

// Allpass coefficient of an LFO value: 10 octaves of break frequency around the centre.
inline float allpassCoefficient(double lfo, float depth, float centre, float rateFactor) {
  // p counts octaves from the middle of the scale and c approximates 2^(p/4), so its fourth power
  // is about 2^p: p = 1 gives c = 1.191 and then 2.01.
  const double p = std::clamp((depth * lfo + centre) * 10.0 - 5.0, -5.0, 5.0);
  const double c = 1.0 + p * (0.174502948013078 + p * (0.0157739370387826 + p * 0.00082312050791077));
  const double c2 = c * c;
  // The limits on w keep the coefficient between 0 and just below 1, where a stage is stable. With
  // centre 0.5 and no depth, p is 0, w is 0.03125 at a rateFactor of 1, and the coefficient is
  // 0.939.
  const double w = std::clamp(c2 * c2 * 0.03125 * static_cast<double>(rateFactor), 1e-7, 1.0);
  return static_cast<float>((1.0 - w) / (1.0 + w));
}

}  // namespace

// The entries follow one another without separators, padded to one width, so a dropped space would
// shift every later entry.
const char Phaser6_c::kSyncTexts[] =
    " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  "
    "1/4T 1/8* 1/8  1/8T";

Phaser6_c::Phaser6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
  linkParameters(0, kSpeed, kSync);
}

void Phaser6_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  p[kVersion].declareVersion();
  p[kMode].declareList(ParamType::OnOff, "Mode", "", "OffOn ", 3, 0, 1, 1);
  p[kUnusedWet].declareNumber(ParamType::Integer, "Unused Wet", "%", 0, 200, 25, 0);
  p[kSpeed].declareNumber(ParamType::Integer, "Phaser Speed", "Hz", 30, 10000, 400, 3, 4.0f);
  p[kCenter].declareNumber(ParamType::Integer, "Phaser Center", "Hz", 100, 8000, 1000, 0, 4.0f);
  p[kDepth].declareNumber(ParamType::Integer, "Phaser Depth", "%", 0, 100, 50, 2, 2.0f);
  p[kFeedback].declareNumber(ParamType::Integer, "Phaser Feedb", "%", 0, 99, 50, 2);
  p[kFeedbackInvert].declareList(ParamType::OnOff, "Phaser FBInv", "", "OffOn ", 3, 0, 1, 0);
  p[kStages].declareNumber(ParamType::Integer, "Phaser Stages", "", 1, kMaxStages, 5, 0);
  p[kStereo].declareNumber(ParamType::Integer, "Phaser Stereo", "%", 0, 100, 0, 2, 2.0f);
  p[kSync].declareList(ParamType::Enumeration, "Sync", "Notes", kSyncTexts, NoteLengthTable::kEntryWidth,
                       NoteLengthTable::kOff, 11, NoteLengthTable::kOff);
  p[kWet].declareNumber(ParamType::Integer, "Phaser Wet", "%", 0, 100, 25, 0);
  paraSet->initCopies();
}

// A new rate starts the sweep and the filters afresh: coefficients and states of the old
// rate mean other frequencies at the new one.
void Phaser6_c::setSampleRate(float rate) {
  // resetState() recomputes the phase step from inverseRate, so the base class has to take the new
  // rate first.
  VariatorInst_c::setSampleRate(rate);
  resetState();
}

double Phaser6_c::lfoRateHz() const {
  const Parameter_c* v = copyParams;
  if (v == nullptr) return 0.0;
  if (v[kSync].value <= NoteLengthTable::kOff) return v[kSpeed].scaled;
  return noteLengthRate(v[kSync].value);
}

// At 48000 Hz, 1 Hz gives 32 / 48000 = 1/1500 per step: 6000 steps of 8 samples, one second, make
// a cycle.
void Phaser6_c::updateRate() {
  // The phase moves once per 8 samples and one cycle spans 4.
  basePhaseInc = lfoRateHz() * static_cast<double>(inverseRate) * 32.0;
}

void Phaser6_c::update(int, int, int) {
  const Parameter_c* v = copyParams;
  if (!active.load() || v == nullptr) return;
  stages = std::clamp(v[kStages].value.load(), 1, kMaxStages);
  sign = (v[kFeedbackInvert].desc != nullptr && v[kFeedbackInvert].value != 0) ? -kFeedbackSign : kFeedbackSign;
  updateRate();
  wetTarget = v[kWet].scaled * 0.01f;
  // A 10-octave scale on which 1.0 is about 40943 Hz.
  centrePos = std::log(v[kCenter].scaled * 2.4424e-5f) * 0.14427f + 1.0f;
  feedbackParam = v[kFeedback].scaled;
  stereoParam = v[kStereo].scaled;
  depthParam = v[kDepth].scaled;
}

void Phaser6_c::resetState() {
  resetPending = true;
  phase = 0.0;
  if (copyParams != nullptr) updateRate();
  // This zeroes the coefficients too; until controlUpdate() writes new ones, each stage is a plain
  // one-sample delay.
  for (auto& channel : chain)
    for (Stage& s : channel) s = Stage{};
  feedbackValue[0] = feedbackValue[1] = 0.0f;
  depth = stereo = centre = 0.0f;
  feedback = SmoothedValue{};
  dry = SmoothedValue{};
  wet = SmoothedValue{};
  wetBlock = wetTarget.load();
  phaseInc = 0.0;
}

void Phaser6_c::controlTick() {
  // x runs over the crossfade: 0.5 gives dry 1 and wet 0.5, 1 gives both in full, 1.5 gives dry
  // 0.5 and wet 1.
  const float x = std::clamp(2.0f * wetBlock + nextModValue(kInWet), 0.0f, 2.0f);
  dry.aim(x <= 1.0f ? 1.0f : 2.0f - x, kWetSlewLimit);
  wet.aim(std::min(x, 1.0f), kWetSlewLimit);
  centre = std::clamp(nextModValue(kInCenter) * 0.5f + centrePos.load(std::memory_order_relaxed), 0.0f, 1.0f);
  const float f =
      std::clamp(nextModValue(kInFeedback) * 0.5f + feedbackParam.load(std::memory_order_relaxed), 0.0f, 0.99f);
  // The curve spreads out the strong settings: 0.5 becomes 0.75 and 0.99 becomes 0.9999. The
  // factor 0.998 in sign then holds the loop gain below 1.
  feedback.aim((2.0f - f) * f, kWetSlewLimit);
  stereo = std::clamp(nextModValue(kInStereo) * 0.5f + stereoParam.load(std::memory_order_relaxed), 0.0f, 1.0f);
  // The rate input reaches only -1..1: up to 32 times slower or faster.
  phaseInc = pow32Approx(std::clamp(static_cast<double>(nextModValue(kInRate)), -1.0, 1.0)) *
             basePhaseInc.load(std::memory_order_relaxed);
  // Full depth is 0.4 of the ten-octave scale, a swing of four octaves to either side of the
  // centre.
  depth = std::clamp(nextModValue(kInDepth) * 0.5f + depthParam.load(std::memory_order_relaxed), 0.0f, 1.0f) * 0.4f;
}

void Phaser6_c::controlUpdate(int) {
  phase += phaseInc;
  if (phase >= 4.0) phase = std::fmod(phase, 4.0);
  // A phase that is not a number would stop the sweep for good.
  if (!(phase >= 0.0)) phase = 0.0;
  const double left = foldTriangle(phase);
  // Full stereo adds 2, half a cycle. The sum stays below 6, so one subtraction wraps it: 3.5 + 2
  // becomes 1.5.
  double d = 2.0 * stereo + phase;
  if (d > 4.0) d -= 4.0;
  const double right = foldTriangle(d);
  const float aL = allpassCoefficient(left, depth, centre, rateFactor);
  const float aR = allpassCoefficient(right, depth, centre, rateFactor);
  // Stages beyond the current count get the coefficient as well, so a raised count finds them
  // ready.
  for (int i = 0; i < kMaxStages; ++i) {
    chain[0][i].a = aL;
    chain[1][i].a = aR;
  }
}

float Phaser6_c::sampleTick() {
  wet.step();
  feedback.step();
  return dry.step();
}

void Phaser6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const int n = std::clamp(stages.load(std::memory_order_relaxed), 1, kMaxStages);
  const float sg = sign.load(std::memory_order_relaxed);
  Stage* chainL = chain[0];
  Stage* chainR = chain[1];
  for (int k = 0; k < count; ++k) {
    sampleTick();
    const float wl = wet.value;
    const float dl = dry.value;
    const float fl = feedback.value;
    // Undoes kInputShare: with wet at 0 the factor is 20 and dry passes at unity; with wet at 1 it
    // is 10, so dry and wet each count half.
    const float g = (2.0f - wl) * 10.0f;
    const float l = *inL++;
    const float r = *inR++;
    // The feedback is the chain output of the previous sample, which spares the loop from having
    // to solve for its own output.
    float xl = fl * feedbackValue[0] + kInputShare * l;
    float xr = fl * feedbackValue[1] + kInputShare * r;
    for (int i = 0; i < n; ++i) {
      Stage& sl = chainL[i];
      // First-order allpass with one state: the gain is 1 at every frequency and only the phase
      // turns. The state update needs the stage's input, so xl may take the output only
      // afterwards.
      const float yl = sl.s - sl.a * xl;
      sl.s = sl.a * yl + xl;
      xl = yl;
      Stage& sr = chainR[i];
      const float yr = sr.s - sr.a * xr;
      sr.s = sr.a * yr + xr;
      xr = yr;
    }
    // The sign is applied before the value is both stored and mixed, so inverting the feedback
    // also inverts the wet signal.
    feedbackValue[0] = sg * xl;
    feedbackValue[1] = sg * xr;
    addSample(outL, (feedbackValue[0] * wl + kInputShare * l * dl) * g);
    addSample(outR, (kInputShare * r * dl + wl * feedbackValue[1]) * g);
  }
}
