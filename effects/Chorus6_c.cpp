#include "effects/Chorus6_c.h"

#include <algorithm>
#include <cmath>

#include "voice/LFOSimp_c.h"

namespace {

using P = ParamType;
constexpr EffectParamRow kRowsOneLine[Chorus6_c::kParamCount] = {
    {P::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr},
    {P::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, kEffectOffOn},
    {P::Integer, "Chorus Time", "ms", 1, 800, 200, 2, 4.0f, nullptr},
    {P::Integer, "Chorus TimeSpread", "%", 0, 100, 30, 2, 0.0f, nullptr},
    {P::Integer, "Chorus Speed", "Hz", 20, 4000, 500, 3, 4.0f, nullptr},
    {P::Integer, "Chorus SpeedSpread", "%", 0, 100, 30, 2, 0.0f, nullptr},
    {P::Integer, "Unused Wet", "%", 0, 200, 30, 0, 0.0f, nullptr},
    {P::Integer, "Unused Mode", "", 0, 1, 0, 0, 0.0f, nullptr},
    {P::OnOff, "Invert Signal", "", 0, 1, 0, 3, 0.0f, kEffectOffOn},
    {P::Integer, "Unused Dry", "%", 0, 100, 100, 2, 0.0f, nullptr},
    {P::Integer, "Chorus Stereo", "%", 0, 100, 100, 2, 0.0f, nullptr},
    {P::Pan, "Chorus Pan", "", -100, 100, 0, 2, 0.0f, nullptr},
    {P::Integer, "Chorus Wet", "%", 0, 100, 30, 0, 0.0f, nullptr},
};

constexpr EffectParamRow kRowsTwoLine[Chorus6_c::k2ParamCount] = {
    {P::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr},
    {P::Integer, "Chorus Time", "ms", 1, 555, 200, 2, 4.0f, nullptr},
    {P::Integer, "Chorus Speed", "Hz", 20, 8000, 500, 3, 4.0f, nullptr},
    {P::Integer, "Unused Dry", "%", 0, 100, 100, 2, 0.0f, nullptr},
    {P::Integer, "Unused Wet", "%", 0, 200, 30, 0, 0.0f, nullptr},
    {P::Integer, "Chorus Stereo", "%", 0, 100, 100, 2, 0.0f, nullptr},
    {P::Integer, "Chorus Wet", "%", 0, 100, 30, 0, 0.0f, nullptr},
};

// How far the longest tap reaches, in tap delays: one line (1 + 0.75) x the widest time
// spread (1 + 1.11); two lines (1 + 1) x (1 + 1).
constexpr double kReachOneLine = 1.75 * 2.11;
constexpr double kReachTwoLine = 4.0;
// A head trails its target by at most 8 samples at a tick, and reads one more for the
// interpolation; the rest is headroom.
constexpr double kReachMargin = 32.0;

}  // namespace

Chorus6_c::Chorus6_c(bool twoLine) {
  setModInputCount(kInputCount);
  resetModInputs();
  setTwoLine(twoLine);
}

Chorus6_c::~Chorus6_c() = default;

void Chorus6_c::setTwoLine(bool on) {
  twoLines = on;
  maxTime = on ? kMaxTimeTwoLine : kMaxTimeOneLine;
  updateIdText();
}

void Chorus6_c::declareParameters(ParaSet_c** slot, int copies) {
  const bool fresh = paraSet == nullptr || !paraSet->isInitialised();
  values = twoLines ? declareEffectRowsOnce(*this, slot, copies, kRowsTwoLine, k2ParamCount)
                    : declareEffectRowsOnce(*this, slot, copies, kRowsOneLine, kParamCount);
  if (values == nullptr) return;
  // The longest time follows from the variant's maximum chorus time.
  if (ParaDesc_c* d = values[timeIndex()].desc; fresh && d != nullptr) {
    d->max = static_cast<int32_t>(maxTime * 100.0f + 0.25f);
    d->defaultValue = std::min(d->max, 200);
  }
  activate(UpdateReset);
}

double Chorus6_c::longestTap() const {
  return (twoLines ? kReachTwoLine : kReachOneLine) * static_cast<double>(maxDelay) + kReachMargin;
}

void Chorus6_c::setSampleRate(float rate) {
  const float r = std::max(rate, 11025.0f);
  // This chorus keeps its lines whether a slot selects it or not: every rate gets new ones.
  allocateLines(r);
  Part_c::setSampleRate(r);
}

bool Chorus6_c::allocateLineMemory(float rate) {
  // New lines mean a new start: nothing smoothed or filtered before carries over, and the
  // reset it asks for puts the heads where they belong instead of gliding from 0.
  resetState();
  maxDelay = maxTime * 0.001f * rate * (twoLines ? 0.5f : 1.0f);
  // Sized for the farthest tap, so that no masked read wraps round to recent samples.
  const int32_t n = ringSizeFor(longestTap());
  return twoLines ? allocateRings(n, {&left, &right}) : allocateRings(n, {&left});
}

void Chorus6_c::freeLineMemory() {
  releaseRings({&left, &right});
}

void Chorus6_c::updateActive(int) {
  active = left.valid() && (!twoLines || right.valid()) && sampleRate > 22000.0f;
}

void Chorus6_c::clearBuffers() {
  if (linesMayHoldSound()) clearRings({&left, &right});
  linesNowClear();
  counter = left.length();
  for (double& p : pos) p = 0.0;
  // Taps at 0 would glide from there through stale samples: the next tick puts them in place.
  resetPending = true;
}

void Chorus6_c::resetState() {
  resetPending = true;
  // The LFOs start where a new instance's do, so a reloaded sound plays as it did first.
  for (double& p : phase) p = kStartPhase;
  same = cross = 0.5f;
  pan = SmoothedValue{};
  modStereo = 0.0f;
  delay = 0.0f;
  dryGain = 0.0f;
  wet = SmoothedValue{};
  rateMul = 1.0;
  wetBlock = wetTarget;
  panBlock = panValue;
}

void Chorus6_c::update(int reason, int, int index) {
  const Parameter_c* v = values;
  if (reason == UpdateRefresh || v == nullptr || !active.load()) return;
  const double inc = static_cast<double>(v[speedIndex()].scaled) / static_cast<double>(sampleRate);
  if (!twoLines) {
    if (index == -1 || index == kSpeed || index == kSpeedSpread) {
      const double s = static_cast<double>(v[kSpeedSpread].scaled) * 0.9;
      increment[0] = std::max(inc, 0.0);
      increment[1] = std::max((1.0 - s) * inc, 0.0);
      increment[2] = std::max((1.0 + s) * inc, 0.0);
    }
    timeBase = sampleRate * 0.001f * v[kTime].scaled;
    spreadUp = 1.0f + 1.11f * v[kTimeSpread].scaled;
    spreadDown = 1.0f - 0.91f * v[kTimeSpread].scaled;
    invert = v[kInvert].value != 0 ? -1.0f : 1.0f;
    panValue = v[kPan].scaled;
  } else {
    if (index == -1 || index == k2Speed) {
      increment[0] = std::max(inc, 0.0);
      increment[1] = std::max(1.39 * inc, 0.0);
      increment[2] = std::max(1.31 * inc, 0.0);
    }
    timeBase = sampleRate * 0.001f * 0.5f * v[k2Time].scaled;
  }
  wetTarget = v[wetIndex()].scaled * 0.01f;
  stereoValue = v[stereoIndex()].scaled;
}

void Chorus6_c::smoothBlock() {
  smoothPerBlock(wetBlock, wetTarget);
  if (!twoLines) smoothPerBlock(panBlock, panValue);
}

void Chorus6_c::controlTick() {
  const float w = nextModValue(kInWet), t = nextModValue(kInTime), r = nextModValue(kInRate);
  const float st = nextModValue(kInStereo);
  wet.aim(clampSafe(w * 0.5f + wetBlock, 0.0f, 1.0f), kWetSlewLimit);
  delay = std::min(modFactor(t) * timeBase, maxDelay);
  rateMul = modFactor(r);
  modStereo = clampSafe(st * 0.5f + stereoValue, 0.0f, 1.0f);
  same = (modStereo + 1.0f) * 0.5f * 0.25f + same * 0.75f;
  cross = 1.0f - same;
  if (!twoLines) {
    const float p = nextModValue(kInPan);
    pan.aim(clampSafe((panBlock + 1.0f + p) * 0.5f, 0.0f, 1.0f), kPanSlewLimit);
  }
}

void Chorus6_c::controlUpdate(int remaining) {
  const double b = static_cast<double>(std::min(remaining, kControlPeriod));
  for (int k = 0; k < 3; ++k) {
    phase[k] += b * rateMul * increment[k];
    if (!(phase[k] < 1.0)) phase[k] -= std::floor(phase[k]);
    if (!(phase[k] >= 0.0 && phase[k] < 1.0)) phase[k] = 0.0;
  }
  const double w = static_cast<double>(counter), T = delay;
  const double t1 = triangleOfPhase(&phase[0], 0.0), t2 = triangleOfPhase(&phase[1], 0.0);
  const double t3 = triangleOfPhase(&phase[2], 0.0);
  double target[4];
  if (!twoLines) {
    target[0] = w - (1.0 + 0.66666 * t1) * T;
    target[1] = w - (1.0 - 0.66666 * t1) * T;
    target[2] = w - (1.0 - 0.75 * t2) * T * spreadUp;
    target[3] = w - (1.0 + 0.75 * t3) * T * spreadDown;
  } else {
    target[0] = w - (1.0 + t1) * T;
    target[1] = w - (1.0 - t1) * T;
    target[2] = w - (1.0 + t2) * (1.0 + t1) * T;
    target[3] = w - (1.0 + t3) * (1.0 - t1) * T;
  }
  if (resetPending) {
    dryGain = 0.0f;
    wet.value = 0.0f;
    resetPending = false;
    for (int k = 0; k < 4; ++k) pos[k] = target[k] - 8.0;
  }
  // A read speed of 1 holds the delay; the limits bound the pitch swing of a time change.
  for (int k = 0; k < 4; ++k) speed[k] = clampSafe((target[k] - pos[k]) * 0.125, 0.7937, 1.26);
}

float Chorus6_c::sampleTick() {
  wet.step();
  dryGain = 1.0f - wet.value;
  pan.step();
  return dryGain;
}

void Chorus6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const float sm = same, cr = cross, inv = invert;
  if (!twoLines) {
    for (int k = 0; k < count; ++k) {
      const float d = Chorus6_c::sampleTick();
      const float g = wet.value;
      const float xL = *inL++, xR = *inR++;
      left.write(counter, (xL + xR) * 0.5f);
      ++counter;
      const float l = left.read(pos[2]) + left.read(pos[0]);
      const float r = left.read(pos[3]) + left.read(pos[1]);
      const float v = (1.0f - 0.45f * g) * g * 2.0f * inv;
      const float p = pan.value;
      mixInto(outL, (l * sm + r * cr) * (1.0f - p) * v + xL * d);
      mixInto(outR, (r * sm + l * cr) * p * v + xR * d);
      for (int t = 0; t < 4; ++t) pos[t] += speed[t];
    }
    return;
  }
  for (int k = 0; k < count; ++k) {
    const float d = Chorus6_c::sampleTick();
    const float g = wet.value;
    const float xL = *inL++, xR = *inR++;
    left.write(counter, xL);
    right.write(counter, xR);
    ++counter;
    const float l = left.read(pos[2]) + left.read(pos[0]);
    const float r = right.read(pos[3]) + right.read(pos[1]);
    mixInto(outL, (l * sm + r * cr) * 0.6f * g + xL * d);
    mixInto(outR, (r * sm + l * cr) * 0.6f * g + xR * d);
    for (int t = 0; t < 4; ++t) pos[t] += speed[t];
  }
}

double Chorus6_c::tapDistance(int tap) const {
  return (tap >= 0 && tap < 4) ? static_cast<double>(counter) - pos[tap] : 0.0;
}

void Chorus6_c::afterBlock() {
  const int64_t n = left.length();
  if (n <= 0 || (counter & (int64_t{1} << 22)) == 0) return;
  // Move the counter back near the start; the taps keep their distances.
  const int64_t moved = counter % n + 2 * n;
  for (double& p : pos) {
    p = static_cast<double>(moved) - (static_cast<double>(counter) - p);
    if (p < 0.0) p += static_cast<double>(n) * std::ceil(-p / static_cast<double>(n));
  }
  counter = moved;
}
