/*
 * Plays a modulation wave as a chain of straight ramps. A wave is a table of points, each holding
 * the level its ramp ends on and its share of the cycle. noteOn loads the parameters through
 * update and then passes from delay to attack to the running state; nextSegment steps to the
 * following point, and goToPoint turns that point into an increment and a whole number of samples.
 * The results go out through the bound outValue, outIncrement and outCount. Two members keep the
 * period true in spite of whole-sample segments: remainder holds fractions of a sample, carry
 * holds time borrowed for minimum ramp lengths.
 */
#include "voice/LFO5_c.h"

#include <algorithm>
#include <cmath>

#include "platform/os/Random.h"
#include "voice/EnvLFOA_c.h"
#include "voice/NoteLengthTable.h"

namespace {
// The choice texts are fixed-width entries without separators, and the width is passed in
// declareParameters. Entries must stay padded: with width 11, wave 7 is read from character 77.
const char kWaveTexts[] =
    "Sine       Triangle   Sawtooth   Pulse      Impuls     Peak       Noise      Sample&HoldRandomPulse";
const char kPolarTexts[] = "NORMALUNI + UNI - CUT + CUT - ";
const char kFreeRunTexts[] = "PhaseFree Pha/M";
const char kOffOn[] = "OffOn ";
constexpr double kNoRate = 999999999.9;   // stands in for rate / f when f is 0
constexpr double kStep24 = 0.041666666;   // 1/24 of a cycle
constexpr double kMinPhaseRate = 1378.0;  // delay and attack need at least this modulator rate

float clampUnit(float x) {
  if (std::isnan(x)) return 0.0f;
  return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

// NaN becomes 0 because every ramp starts from the current value, so one bad increment would spoil
// all the following segments.
float clampIncrement(float x, float limit) {
  if (std::isnan(x)) return 0.0f;
  return x < -limit ? -limit : (x > limit ? limit : x);
}
}  // namespace

LFO5_c::LFO5_c() { buildWaveTables(); }

int32_t LFO5_c::getId() const { return partId("ML05"); }

// Rules for a table: the durations before index half add up to about 0.5, and so do those from
// half on, since pointWidth stretches the two groups against each other. A level is where the ramp
// ends, so the sine begins with 0.26 and not 0. A duration of 0 makes a jump.
void LFO5_c::buildWaveTables() {
  auto set = [this](int w, int count, int half, const float* levels, const double* durations) {
    Wave& wave = waves[w];
    wave.count = count;
    wave.half = half;
    for (int i = 0; i < kMaxPoints; ++i) {
      wave.level[i] = i < count ? levels[i] : 0.0f;
      wave.duration[i] = i < count ? durations[i] : 0.0;
    }
  };
  {
    static const float q[12] = {0.26f, 0.502f, 0.71f, 0.8695f, 0.9707f, 1.0f, 0.9707f, 0.8695f, 0.71f, 0.502f, 0.26f, 0.0f};
    float l[24];
    double d[24];
    for (int i = 0; i < 12; ++i) {
      l[i] = q[i];
      l[i + 12] = -q[i];
    }
    for (double& x : d) x = kStep24;
    set(kSine, 24, 12, l, d);
  }
  {
    static const float l[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    static const double d[4] = {0.25, 0.25, 0.25, 0.25};
    set(kTriangle, 4, 2, l, d);
  }
  {
    static const float l[3] = {1.0f, 0.0f, -1.0f};
    static const double d[3] = {0.0, 0.5, 0.5};
    set(kSawtooth, 3, 2, l, d);
  }
  {
    static const float l[5] = {1.0f, 1.0f, 0.0f, -1.0f, -1.0f};
    static const double d[5] = {0.0, 0.5, 0.0, 0.0, 0.5};
    set(kPulse, 5, 3, l, d);
  }
  {
    static const float l[14] = {1.0f, 0.4706f, 0.0f, -0.2146f, -0.4316f, -0.5928f, -0.7124f,
                                -0.8012f, -0.8672f, -0.9164f, -0.9534f, -0.9812f, -1.0f, -1.0f};
    // The first 13 durations again make half a cycle: 1/24 + 0.051666666 + 0.031666666 + 9/24 is
    // about 0.5.
    double d[14] = {0.0, kStep24, 0.051666666, 0.031666666};
    for (int i = 4; i < 13; ++i) d[i] = kStep24;
    d[13] = 0.5;
    set(kImpuls, 14, 13, l, d);
  }
  {
    static const float l[4] = {1.0f, 0.0f, -1.0f, -1.0f};
    static const double d[4] = {0.0, 0.25, 0.25, 0.5};
    set(kPeak, 4, 3, l, d);
  }
  {
    static const float l[2] = {0.0f, 0.0f};
    static const double d[2] = {0.5, 0.5};
    set(kNoise, 2, 1, l, d);
  }
  {
    // Points work in pairs: one of no length jumps to the level, the next holds it for half a
    // cycle. The zeros are replaced by setRandomLevels.
    static const float l[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const double d[4] = {0.0, 0.5, 0.0, 0.5};
    set(kSampleHold, 4, 2, l, d);
    set(kRandomPulse, 4, 2, l, d);
  }
}

// A set that is already initialised is left alone, so a second call does not reset its values.
// Copy 0 must be filled before initCopies runs.
void LFO5_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  declareVersion(p[kVersion]);
  declareChoice(p[kWaveform], ParamType::Enumeration, "Waveform", "", 0, 8, 1, 11, kWaveTexts);
  declareNumber(p[kFrequency], "Frequency", "Hz", 1, 32000, 100, 2, 7.0f);
  declareChoice(p[kFrequencySync], ParamType::Enumeration, "Frequency", "Notes", NoteLengthTable::kOff,
                NoteLengthTable::kLast, NoteLengthTable::kOff, NoteLengthTable::kEntryWidth, NoteLengthTable::kEnumTexts);
  declareNumber(p[kDelay], "Delay", "sec", 0, 8000, 0, 3, 4.0f);
  declareNumber(p[kAttack], "Attack", "sec", 0, 8000, 0, 3, 4.0f);
  declareNumber(p[kSymmetry], "Symmetry", "%", 1, 99, 50, 2, 0.0f);
  declareNumber(p[kPhase], "Phase", "%", 0, 999, 0, 1, 0.0f);
  declareChoice(p[kPolar], ParamType::Enumeration, "Polar", "", 0, 4, 0, 6, kPolarTexts);
  declareChoice(p[kFormerFreeRun], ParamType::OnOff, "Former Free Run", "", 0, 1, 0, 3, kOffOn);
  declareNumber(p[kSmooth], "Smooth", "%", 1, 50, 1, 0, 0.0f);
  declareChoice(p[kFreeRun], ParamType::Enumeration, "FreeRun", "", 0, 2, 0, 5, kFreeRunTexts);
  paraSet->initCopies();
}

// Reads copy 0, not the current copy. A note length other than off overrides the Hz value. A rate
// that is zero, negative or not finite comes back as 0, which the callers turn into kNoRate
// instead of dividing by it.
double LFO5_c::frequency() const {
  if (paraSet == nullptr) return 0.0;
  const Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return 0.0;
  double f = p[kFrequencySync].value > NoteLengthTable::kOff ? noteLengthRate(p[kFrequencySync].value)
                                                              : static_cast<double>(p[kFrequency].scaled);
  return (f > 0.0 && std::isfinite(f)) ? f : 0.0;
}

int32_t LFO5_c::freeRunMode() const {
  const Parameter_c* p = params();
  return p != nullptr ? p[kFreeRun].value : kRunPhase;
}

// Symmetry shifts time between the halves and keeps the sum at 1. With symmetry 0.25 the
// sawtooth's two ramps take 0.5 * 0.5 = 0.25 and 0.5 * 1.5 = 0.75 of the cycle.
double LFO5_c::pointWidth(int32_t k) const {
  const Wave& w = waves[waveform];
  if (k < 0 || k >= w.count) return 0.0;
  return w.duration[k] * (k < w.half ? 2.0 * symmetry : 2.0 * (1.0 - symmetry));
}

double LFO5_c::pointSamples(int32_t k) const {
  const double f = frequency();
  const double rate = modulatorRate() > 0.0 ? modulatorRate() : 0.0;
  return pointWidth(k) * (f > 0.0 ? rate / f : kNoRate);
}

// Applies polarity to the table level. For -0.5, kUniPlus gives 0.25, kUniMinus -0.75, kCutPlus 0
// and kCutMinus leaves -0.5.
float LFO5_c::pointLevel(int32_t k) const {
  const Wave& w = waves[waveform];
  if (k < 0 || k >= w.count || phaseState == kStateDelay) return 0.0f;
  float x = w.level[k];
  if (waveform == kRandomPulse) x = x > 0.0f ? 1.0f : -1.0f;
  switch (polarity) {
    case kUniPlus: x = (x + 1.0f) * 0.5f; break;
    case kUniMinus: x = x * 0.5f - 0.5f; break;
    case kCutPlus: if (x < 0.0f) x = 0.0f; break;
    case kCutMinus: if (x > 0.0f) x = 0.0f; break;
    default: break;
  }
  // The fade comes after the polarity so that it starts from 0 in every mode; faded first,
  // kUniPlus would start at 0.5. elapsed still stands at the start of the segment here, so the
  // factor is the one reached there.
  if (phaseState == kStateAttack && instanceIndex < 6 && attackLength > 0) {
    float a = static_cast<float>(elapsed) * attackReciprocal;
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    x *= a;
  }
  return x;
}

// Starts the ramp towards point p from the current output value. Past the last point it wraps to
// 0, or with oneShot holds its level without end.
void LFO5_c::goToPoint(int32_t p) {
  const Wave& w = waves[waveform];
  if (w.count <= 0) {
    writeSegment(0.0f, kEndlessCount);
    return;
  }
  if (p >= w.count) {
    if (oneShot) {  // hold the last level
      stage = w.count - 1;
      writeSegment(0.0f, kEndlessCount);
      return;
    }
    // New random levels must be in the table before pointLevel reads the first point of the new
    // cycle.
    refreshRandomPair(false);
    p = 0;
  }
  if (p < 0) p = 0;
  stage = p;
  const float target = pointLevel(p);
  stageTarget = target;
  double length = pointSamples(p) * lengthFactor + carry;
  carry = 0.0;
  const double f = frequency();
  const double rate = modulatorRate() > 0.0 ? modulatorRate() : 0.0;
  const double divisor = f * static_cast<double>(w.count);
  const double quotient = divisor > 0.0 ? rate * lengthFactor / divisor : kNoRate;
  // The shortest ramp is smooth samples, but stays one below the average point length so that
  // lengthened points still fit in the cycle. With 3 points in 12 samples the cap is 3, and 3 * 3
  // is less than 12.
  double limit = quotient - 1.0;
  if (static_cast<double>(smooth) < limit) limit = smooth;
  if (length < limit) {
    // The lengthening is taken off the next point. With a limit of 10, a jump of length 0 takes 10
    // samples and leaves -10, so a following point of 500 takes 490.
    carry = length - limit;
    length = limit;
  }
  // Adds the fraction left by the last segment: a length of 10.6 is written as 10 samples and
  // leaves 0.6 for the next.
  length += remainder;
  int32_t n;
  if (!(length < static_cast<double>(kEndlessCount))) {
    n = kEndlessCount;
    remainder = 0.0;
  } else {
    n = length >= 1.0 ? static_cast<int32_t>(length) : 1;
    // Points shorter than a sample still take one; the time owed for that is paid back later,
    // but at most one cycle of one-sample points, or the LFO would race for seconds after a
    // stretch above the rate it can show.
    remainder = std::max(length - n, -static_cast<double>(w.count));
  }
  // The ramp starts from the real output, not from the last target, so it has no step at its
  // start. The limit leaves room for a full swing from -1 to 1 in one sample.
  const float inc = clampIncrement((target - value()) / static_cast<float>(n), 2.01f);
  writeSegment(inc, n);
  lastTarget = target;
}

// Gives -1 when the modulator rate is too low. Both callers then treat the delay or attack as
// absent.
int32_t LFO5_c::phaseLength(int index) const {
  const Parameter_c* p = params();
  const double rate = modulatorRate();
  if (p == nullptr || !(rate > kMinPhaseRate)) return -1;
  return samplesToCount(std::trunc(timeSamples(p[index], rate)));
}

void LFO5_c::setRandomLevels(float r0, float r1) {
  waves[kNoise].level[0] = r0;
  waves[kNoise].level[1] = r1;
  for (int w : {kSampleHold, kRandomPulse}) {
    waves[w].level[0] = r0;
    waves[w].level[1] = r0;
    waves[w].level[2] = r1;
    waves[w].level[3] = r1;
  }
}

// Without a source the old levels stay. noteOn passes reuse as true, a wrap in goToPoint passes
// false.
void LFO5_c::refreshRandomPair(bool reuse) {
  if (startSource == nullptr) return;
  float r0 = 0.0f;
  float r1 = 0.0f;
  startSource->getLfoStartValues(sharedIndex, reuse, r0, r1);
  setRandomLevels(clampUnit(r0), clampUnit(r1));
}

// Ends the delay and starts the wave, at a start phase if one is set. An attack length of 0 or -1
// goes straight to the running state.
void LFO5_c::startAfterDelay() {
  if (fadeIn != nullptr) fadeIn->startAttack();
  phaseState = kStateAttack;
  attackLength = phaseLength(kAttack);
  attackReciprocal = attackLength > 0 ? 1.0f / static_cast<float>(attackLength) : 1.0f;
  // Above index 5 the attack counts as already over, matching pointLevel, which fades only below
  // 6.
  elapsed = instanceIndex > 5 ? attackLength : 0;
  if (elapsed >= attackLength) {
    phaseState = kStateRunning;
    attackLength = kEndlessCount;
  }
  *outValue = 0.0f;
  // The output and both levels get the same value, so with normal polarity the first cycle begins
  // level instead of ramping up from 0.
  if (waveform >= kNoise && instanceIndex >= 6) {
    const float r = static_cast<float>(plat::rand15()) / 32767.0f * 2.0f - 1.0f;
    *outValue = r;
    setRandomLevels(r, r);
  }
  *outCount = 0;
  goToPoint(0);
  const double phase = freeRunMode() == kRunFree ? static_cast<double>(plat::rand15()) / 32767.0 * 0.999 : startPhase;
  if (phase > 0.0) {
    if (waveform <= kPeak) {
      // jumpToPhase sets the running state, so the attack has to be remembered here and restored
      // afterwards.
      const bool wasAttack = phaseState == kStateAttack;
      jumpToPhase(phase);
      if (wasAttack) {
        // The held segment ends at 0 too: the jump set the full, unfaded level as its target,
        // and the next point would start from there (or a rate change would ramp towards it).
        phaseState = kStateAttack;
        *outValue = 0.0f;
        *outIncrement = 0.0f;
        lastTarget = 0.0f;
        stageTarget = 0.0f;
      }
    } else if (instanceIndex >= 6) {
      jumpToPhase(phase * 0.5);
    }
  }
  // From here on elapsed is the time at the end of the segment just written, the form nextSegment
  // expects.
  elapsed = *outCount;
}

// Needs parameters and bound outputs. update runs first because the delay, the levels and the
// start phase below depend on the values it caches.
void LFO5_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  Part_c::noteOn(copy, n, retrigger, legato);
  if (params() == nullptr || !bound) return;
  update(UpdateNoteStart, currentCopy, -1);
  // The wave runs on through the note only if all three conditions hold; otherwise output,
  // remainder, carry and state restart. The zeros are written first, since startAfterDelay may put
  // a random value in their place.
  if (!(legatoKeep && retrigger && freeRunMode() != kRunPhase)) {
    writeAll(0.0f, 0.0f, 0);
    remainder = 0.0;
    lastTarget = 0.0f;
    carry = 0.0;
    refreshRandomPair(true);
    phaseState = kStateDelay;
    elapsed = 0;
    attackReciprocal = 0.0f;
    const int32_t delay = phaseLength(kDelay);
    if (delay > 0) *outCount = delay;
    else startAfterDelay();
  }
  if ((instanceIndex < 5 || fadeInReset) && fadeIn != nullptr) fadeIn->jumpToEnd();
}

// Moves to the next segment once the current one is used up. The output is first set exactly on
// the old target, which removes rounding error gathered along the ramp.
void LFO5_c::nextSegment() {
  if (!bound) return;
  if (phaseState == kStateDelay) {
    startAfterDelay();
    return;
  }
  if (phaseState == kStateAttack && elapsed >= attackLength) {
    phaseState = kStateRunning;
    attackLength = kEndlessCount;
  }
  *outValue = lastTarget;
  goToPoint(stage + 1);
  // Advanced only after goToPoint, which needs the old time for its fade. The 64-bit sum keeps an
  // endless count from overflowing.
  if (phaseState == kStateAttack) {
    const int64_t e = static_cast<int64_t>(elapsed) + *outCount;
    elapsed = e > kEndlessCount ? kEndlessCount : static_cast<int32_t>(e);
  }
}

// Puts the wave at position x of its cycle, 0 to 1, and interpolates inside the point found. For a
// triangle at symmetry 0.5, x = 0.375 lies halfway through point 1, which falls from 1 to 0, so
// the value is 0.5.
void LFO5_c::jumpToPhase(double x) {
  if (std::isnan(x)) x = 0.0;
  x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
  phaseState = kStateRunning;
  carry = 0.0;
  const Wave& w = waves[waveform];
  if (w.count <= 0 || !bound) return;
  double start = 0.0;
  int32_t chosen = -1;
  double width = 0.0;
  for (int32_t k = 0; k < w.count; ++k) {
    const double wk = pointWidth(k);
    // The last point is taken to end at exactly 1, as rounded durations may add up to slightly
    // less and x = 1 would then find no point.
    const double end = k == w.count - 1 ? 1.0 : start + wk;
    if (end > start && end >= x) {
      chosen = k;
      width = wk;
      break;
    }
    start = end;
  }
  if (chosen < 0) return;
  double fraction = width > 0.0 ? (x - start) / width : 1.0;
  // At the end of a point the jump goes to the start of the next one that has a length. For a
  // pulse at x = 0.5, point 1 is used up and points 2 and 3 have no duration, so it lands on point
  // 4 at -1.
  if (width == 0.0 || fraction > 0.9999) {
    int32_t k = chosen;
    for (int i = 0; i < w.count; ++i) {
      k = (k + 1) % w.count;
      if (w.duration[k] > 0.0001) break;
    }
    chosen = k;
    fraction = 0.0;
  } else {
    fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
  }
  stage = chosen;
  const double samples = pointSamples(chosen) * lengthFactor * (1.0 - fraction);
  int32_t n;
  if (!(samples < static_cast<double>(kEndlessCount))) {
    n = kEndlessCount;
    remainder = 0.0;
  } else {
    n = samples >= 1.0 ? static_cast<int32_t>(samples) : 1;
    remainder = samples - n > 0.0 ? samples - n : 0.0;
  }
  const float level = pointLevel(chosen);
  const float previous = pointLevel((chosen + w.count - 1) % w.count);
  const float v = previous + (level - previous) * static_cast<float>(fraction);
  writeAll(v, clampIncrement((level - v) / static_cast<float>(n), 2.0f), n);
  lastTarget = level;
  stageTarget = level;
}

// Takes over the running ramp with its target and timing, so the output continues from the same
// value. Delay and attack progress stay this object's own.
void LFO5_c::copyStateFrom(const LFO5_c& other) {
  stage = other.stage;
  if (bound && other.bound) writeAll(*other.outValue, *other.outIncrement, *other.outCount);
  remainder = other.remainder;
  lastTarget = other.lastTarget;
  rateExponent = other.rateExponent;
  lengthFactor = other.lengthFactor;
}

// x is an exponent for segment length: 1 doubles it and halves the speed, -1 does the reverse.
void LFO5_c::setRateModulation(float x) {
  if (std::isnan(x)) x = 0.0f;
  // Beyond 2^30 a segment is longer than any count anyway.
  x = x < -30.0f ? -30.0f : (x > 30.0f ? 30.0f : x);
  if (x == rateExponent) return;
  const double factor = std::exp2(static_cast<double>(x));
  // Rescales the rest of the current ramp by new over old factor: 100 samples left become 200 when
  // the factor goes from 1 to 2, with the increment recomputed to meet the same target. With fewer
  // than 4 samples left the change waits for the next segment.
  if (bound && *outCount >= 4) {
    const double scaled = std::trunc(factor / lengthFactor * static_cast<double>(*outCount) + 0.5);
    int32_t n = scaled >= static_cast<double>(kEndlessCount) ? kEndlessCount : static_cast<int32_t>(scaled);
    if (n < 1) n = 1;
    *outCount = n;
    *outIncrement = (lastTarget - *outValue) / static_cast<float>(n);
  }
  lengthFactor = factor;
  rateExponent = x;
}

// The offset is in samples and lengthens the next segment, or shortens it if negative, when
// goToPoint adds remainder.
double LFO5_c::addPhaseOffset(double x) {
  if (std::isfinite(x)) remainder += x;
  return remainder;
}

// Reads copy 0. The rate is cycles per modulator sample times 0.125, and stays 0 without a usable
// modulator rate.
void LFO5_c::syncInfo(LfoSyncInfo& out) const {
  out = LfoSyncInfo{};
  if (paraSet == nullptr) return;
  const Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  out.songPosition = p[kFreeRun].value == kRunSongPosition ? 1 : 0;
  out.startPhase = p[kFreeRun].value == kRunFree ? 0.0 : static_cast<double>(p[kPhase].scaled) * 0.01;
  const double rate = modulatorRate();
  out.rate = rate > 0.0 ? frequency() / rate * 0.125 : 0.0;
}

// Caches the parameters within the ranges the wave code relies on: waveform indexes the table, and
// symmetry within 0.01 to 0.99 keeps both halves longer than 0. An invalid copy falls back to the
// current one, or to 0.
void LFO5_c::update(int reason, int copy, int index) {
  if (reason == UpdateRefresh || paraSet == nullptr) return;
  int c = copy;
  if (!paraSet->isValidCopy(c)) c = currentCopy >= 0 ? currentCopy : 0;
  const Parameter_c* p = paraSet->getCopy(c);
  if (p == nullptr) return;
  const int32_t w = p[kWaveform].value;
  waveform = w < 0 ? 0 : (w >= kWaveCount ? kWaveCount - 1 : w);
  const double s = p[kSymmetry].scaled;
  symmetry = s < 0.01 ? 0.01 : (s > 0.99 ? 0.99 : s);
  const double ph = static_cast<double>(p[kPhase].scaled) * 0.01;
  startPhase = ph < 0.0 ? 0.0 : (ph > 0.999 ? 0.999 : ph);
  const int32_t pol = p[kPolar].value;
  polarity = pol < 0 ? 0 : (pol > kCutMinus ? kCutMinus : pol);
  const float sm = p[kSmooth].scaled;
  smooth = sm < 1.0f ? 1.0f : (sm > 50.0f ? 50.0f : sm);
  if ((index == -1 || index == kAttack) && fadeIn != nullptr && fadeIn->getParaSet() != nullptr)
    fadeIn->getParaSet()->setValue(c, EnvLFOA_c::kAttack, p[kAttack].value);
}

// Converts the former on/off switch to the free-run mode, on a change of that switch or of the
// whole set (-1).
void LFO5_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (!isActive() || paraSet == nullptr || (index != -1 && index != kFormerFreeRun)) return;
  if (paraSet->getValue(copy, kFormerFreeRun) != 0) {
    // Clearing the switch makes the conversion happen once; left on, it would override a later
    // choice of mode at the next full change.
    paraSet->setValue(copy, kFormerFreeRun, 0);
    paraSet->setValue(copy, kFreeRun, kRunFree);
  }
}
