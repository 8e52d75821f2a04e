/*
 * Multiplies each channel by a gain that follows a 16-step pattern in time with the tempo. update
 * reduces the patterns to bit masks and works out the step length, the smoothing slope and the
 * look-ahead. For a block, processBlock first answers a pending lock request, controlUpdate finds
 * the step from pos and sets the gain slopes, processFrame applies them, and afterBlock moves pos
 * on. pos therefore stands still while the block is processed, and the control counter supplies
 * the offset.
 */
#include "effects/Gator6_c.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "effects/EffectParamRow.h"
#include "voice/Instrument_c.h"
#include "voice/NoteLengthTable.h"

namespace {

constexpr const char* kNoteTexts = " 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64";

constexpr EffectParamRow kRows[Gator6_c::kParamCount] = {
    {ParamType::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr, 0},
    {ParamType::Text, "Step On/Off", "", 0, 0, 0, 0, 0.0f, Gator6_c::kDefaultPattern, 0},
    {ParamType::Text, "Step On/Off", "", 0, 0, 0, 0, 0.0f, Gator6_c::kDefaultPattern, 0},
    {ParamType::Enumeration, "Frequency", "Notes", 4, 18, 13, 5, 0.0f, kNoteTexts, 0},
    {ParamType::Integer, "Smooth", "", 0, 100, 5, 2, 0.0f, nullptr, 0},
    {ParamType::Enumeration, "Link", "Mode", 0, 2, 0, 5, 0.0f, "OFF  LINK XLINK", 0},
    {ParamType::Integer, "Unused Wet", "%", 0, 200, 100, 0, 0.0f, nullptr, 0},
    {ParamType::Integer, "Wet", "%", 0, 100, 100, 0, 0.0f, nullptr, 0},
};

void setDefaultPatterns(Parameter_c* p) {
  p[Gator6_c::kLeftPattern].setText(Gator6_c::kDefaultPattern);
  p[Gator6_c::kRightPattern].setText(Gator6_c::kDefaultPattern);
}

// Remainder with the sign of k, a negative one taken as 0; for any double.
int32_t stepOf(double k) {
  if (!std::isfinite(k)) return 0;
  const double m = std::fmod(std::trunc(k), 16.0);
  return m < 0.0 ? 0 : static_cast<int32_t>(m);
}

}  // namespace

Gator6_c::Gator6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
}

// Character i sets bit i, so the first step is the lowest bit: the default pattern gives 0x5555.
uint32_t Gator6_c::bitsOfPattern(const char* text) {
  // Only the first 16 characters count; a shorter text leaves its missing steps off.
  uint32_t bits = 0;
  for (int i = 0; text != nullptr && i < kSteps && text[i] != '\0'; ++i)
    if (text[i] == '1') bits |= 1u << i;
  return bits;
}

void Gator6_c::invertPattern(char* text) {
  if (text == nullptr) return;
  for (char* c = text; *c != '\0'; ++c) *c = *c == '1' ? '0' : '1';
}

void Gator6_c::declareParameters(ParaSet_c** slot, int copies) {
  declareEffectParameters(*this, slot, copies, kRows, kParamCount, setDefaultPatterns);
}

void Gator6_c::reset() {
  PartGroup_c::reset();
  // The gate fades in from silence.
  step = 0;
  gainL = gainR = 0.0f;
  incL = incR = 0.0f;
  pos = 0.0;
}

// Clears the slopes but leaves pos, step and the gains as they are; reset is what sets those.
void Gator6_c::resetState() {
  resetPending = true;
  incL = incR = targetIncL = targetIncR = 0.0f;
  depth = 0.0f;
  slope = slopeBaseValue.load();
}

void Gator6_c::update(int reason, int, int) {
  const Parameter_c* v = paraSet != nullptr ? paraSet->getCopy(0) : nullptr;
  if (v == nullptr) return;
  const double rate = sampleRate > 0.0f ? static_cast<double>(sampleRate) : 0.0;
  // A refresh recomputes only the step length, which depends on the tempo.
  if (reason != UpdateRefresh) {
    wetParameter = scaledInRange(v[kWet]) * 0.01f;
    maskL = v[kLeftPattern].type() == ParamType::Text ? bitsOfPattern(v[kLeftPattern].textBuffer()) : 0u;
    maskR = v[kRightPattern].type() == ParamType::Text ? bitsOfPattern(v[kRightPattern].textBuffer()) : 0u;
    // Smooth 0 gives c = 1, the default 0.05 gives about 0.885 and full smoothing gives 0.008.
    const double c0 = 1.0 - 0.8 * static_cast<double>(scaledInRange(v[kSmooth]));
    const double c = c0 * c0 * c0;
    // The look-ahead is a quarter of the slope's reciprocal, so a slower gate starts earlier: at
    // 44100 Hz it is about 11 samples at Smooth 0 and 1378 at full.
    ahead = static_cast<float>(0.001 / c * rate * 0.25);
    slopeBaseValue = static_cast<float>(c * static_cast<double>(inverseRate) * 1000.0);
  }
  const double quarters = NoteLengthTable::quarters(valueInRange(v[kFrequency]));
  noteQuarters = quarters;
  // A 1/16 step at 120 quarters a minute and 44100 Hz lasts 5512.5 samples. A rate of 0 gives
  // length 0, on which controlUpdate keeps the current step.
  length = quarters * 60.0 * CurrentTempo::reciprocal() * rate;
}

void Gator6_c::copyPartner(int copy, int from, int to, bool invert) {
  Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr || p[from].type() != ParamType::Text || p[to].type() != ParamType::Text) return;
  std::string text = p[from].textBuffer() != nullptr ? p[from].textBuffer() : "";
  if (invert) invertPattern(text.data());
  // Straight into the partner: the host and the editor are not told.
  p[to].setText(text.c_str());
}

void Gator6_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (paraSet == nullptr || paraSet->getCopy(copy) == nullptr) return;
  const int32_t mode = paraSet->getCopy(copy)[kLink].value;
  if (mode != kLinked && mode != kCrossLinked) return;
  const bool invert = mode == kCrossLinked;
  // Only an edit of one pattern carries over to the other. A whole copy changed at once (a
  // program load, a paste) brings both patterns as they were saved and heard: linking them again
  // turned a cross-linked right pattern into the inverse of what was stored.
  if (index == kLeftPattern) copyPartner(copy, kLeftPattern, kRightPattern, invert);
  if (index == kRightPattern) copyPartner(copy, kRightPattern, kLeftPattern, invert);
}

bool Gator6_c::syncToHost() {
  const double l = length.load(std::memory_order_relaxed);
  if (!(l > 0.0) || instrument == nullptr) return false;
  // Every field starts set: a host without tempo leaves some of them untouched.
  int32_t barLength = 0, offset = 0, numerator = 4, denominator = 4, bar = 0;
  instrument->transportPosition(barLength, offset, numerator, denominator, bar);
  if (barLength <= 0) return false;
  const double b = barLength;
  double s = static_cast<double>(offset) + static_cast<double>(bar) * b;
  const double divisor = static_cast<double>(denominator) * noteQuarters.load(std::memory_order_relaxed);
  // Steps per bar: 4/4 with 1/16 steps gives 4 * 4 / (4 * 0.25) = 16, and 3/4 gives 12.
  const double perBar = divisor == 0.0 ? 1e9 : static_cast<double>(numerator) * 4.0 / divisor;
  if (s < 0.0) s += std::trunc(b * kSteps / perBar + 0.1);
  // The lock first moves pos by whole steps, then by the remainder within a step. With l = 1000,
  // pos = 5300, a bar of 16000 holding 16 steps and the host at 18200, m is 5 and t is 2, so pos
  // becomes 2300; the remainders 300 and 200 then take it to 2200.
  const double m = std::trunc(pos / l);
  const double r0 = std::trunc(std::fmod(pos, l));
  const double t = stepOf(s / b * perBar);
  const double r1 = std::trunc(std::fmod(s, l));
  if (std::isfinite(m) && m != t) {
    pos += (t - m) * l;
    // Whole patterns are added, so a negative position is raised without changing its place in the
    // pattern.
    if (pos < 0.0) pos += std::ceil(-pos / (kSteps * l)) * kSteps * l;
  }
  if (std::isfinite(r1) && std::isfinite(r0) && r0 != r1) pos += r1 - r0;
  if (!std::isfinite(pos)) pos = 0.0;
  resync.store(false, std::memory_order_relaxed);
  return true;
}

void Gator6_c::processBlock(int n) {
  if (active.load() && resync.load(std::memory_order_relaxed)) syncToHost();
  // Cleared first, so that afterBlock adds nothing if controlUpdate has not run.
  blockFrames = 0;
  VariatorInst_c::processBlock(n);
}

void Gator6_c::controlTick() {
  const float w = nextModValue(kInWet);
  const float s = nextModValue(kInSmooth);
  depth = std::clamp(w * 0.5f + wetParameter.load(std::memory_order_relaxed), 0.0f, 1.0f);
  // A positive "Smooth" input makes the gate smoother.
  const double k = pow32Approx(std::clamp(-static_cast<double>(s), -2.0, 2.0));
  // The cap limits the target slope to an eighth of the remaining distance per sample.
  slope = static_cast<float>(std::min(k * slopeBaseValue.load(std::memory_order_relaxed), 0.125));
}

void Gator6_c::controlUpdate(int remaining) {
  if (controlCounter() == 0) blockFrames = std::min(remaining, kMaxBlock);
  const int32_t counter = controlCounter() + 1;
  const double l = length.load(std::memory_order_relaxed);
  if (l > 0.0) {
    const double lead = std::trunc(static_cast<double>(ahead.load(std::memory_order_relaxed)));
    // The lead turns the step over early, so the smoothed gain is already moving when the step
    // begins.
    step = stepOf((lead + counter + pos + 0.1) / l);
  }
  // The depth acts squared: 0 leaves off steps at full level, 0.5 lowers them to 0.25 and 1 mutes
  // them.
  const float off = (1.0f - depth) * (1.0f - depth);
  const float targetL = (maskL.load(std::memory_order_relaxed) >> step) & 1u ? 1.0f : off;
  const float targetR = (maskR.load(std::memory_order_relaxed) >> step) & 1u ? 1.0f : off;
  targetIncL = (targetL - gainL) * slope;
  targetIncR = (targetR - gainR) * slope;
}

void Gator6_c::processFrame(float inL, float inR, float, float*& outL, float*& outR) {
  addSample(outL, inL * gainL);
  addSample(outR, inR * gainR);
  gainL += incL;
  gainR += incR;
  // The slopes are themselves smoothed, which rounds the corner at a step change; 8 samples cover
  // about 83 % of the way to a new slope.
  incL = incL * 0.8f + targetIncL * 0.2f;
  incR = incR * 0.8f + targetIncR * 0.2f;
}

void Gator6_c::afterBlock() { pos += blockFrames; }
