/*
 * Turns a waveform into a chain of straight segments, each a value, an increment and a sample
 * count. A note start or phase jump sets up a segment; nextSegment then takes the running value
 * back from the bound outputs, chooses the next table point or random byte and writes the new
 * segment out. The stage index carries the position between calls. Outputs must be bound before
 * noteOn or nextSegment can start a segment.
 */
#include "voice/LFOSimp_c.h"

#include <cmath>

#include "platform/os/Random.h"
#include "voice/NoteLengthTable.h"

namespace {
const char kOffOn[] = "OffOn ";
const char kWaveTexts[] = "Sine  TriangSawtooSquareNoise Sam&Ho";
constexpr double kNoPeriod = 1e9;  // stands in for 1 / f when f is 0

float clampTo(float x, float limit) {
  if (std::isnan(x)) return 0.0f;
  return x < -limit ? -limit : (x > limit ? limit : x);
}

int32_t countOf(double samples) {
  if (!(samples >= 1.0)) return 1;
  if (samples >= static_cast<double>(kEndlessCount)) return kEndlessCount;
  return static_cast<int32_t>(samples);
}
}  // namespace

double triangleOfPhase(const double* phase, double x) {
  const double p = phase != nullptr ? *phase : 0.0;
  double a = (x > 0.0 ? x : 0.0) + p;
  a -= std::floor(a);
  if (!(a >= 0.0 && a < 1.0)) a = 0.0;
  return (a >= 0.5 ? 1.0 - a : a) * 4.0 - 1.0;
}

LFOSimp_c::LFOSimp_c() {
  // The durations of each table add up to 100, and level 50 means 1.0. A point names the level
  // reached at its end, so duration 0 is a jump: the square goes to 1 at once, holds it for half
  // the cycle, then jumps to -1.
  static const Point sine[14] = {{10, 30, 0}, {8, 45, 0}, {6, 50, 0}, {2, 50, 0}, {6, 45, 0}, {8, 30, 0}, {10, 0, 0},
                                 {10, -30, 1}, {8, -45, 1}, {6, -50, 1}, {2, -50, 1}, {6, -45, 1}, {8, -30, 1}, {10, 0, 1}};
  static const Point triangle[4] = {{25, 50, 0}, {25, 0, 0}, {25, -50, 1}, {25, 0, 1}};
  static const Point saw[3] = {{0, 50, 0}, {50, 0, 0}, {50, -50, 1}};
  static const Point square[4] = {{0, 50, 0}, {50, 50, 0}, {0, -50, 1}, {50, -50, 1}};
  const Point* tables[kTableWaves] = {sine, triangle, saw, square};
  const int32_t n[kTableWaves] = {14, 4, 3, 4};
  for (int w = 0; w < kTableWaves; ++w) {
    counts[w] = n[w];
    for (int i = 0; i < n[w]; ++i) points[w][i] = tables[w][i];
  }
  for (uint8_t& b : randomTable) b = static_cast<uint8_t>(plat::rand15() % 256);
}

int32_t LFOSimp_c::getId() const { return partId("ML02"); }

void LFOSimp_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  declareVersion(p[kVersion]);
  declareChoice(p[kOnOff], ParamType::OnOff, "S0 On/Off", "", 0, 1, 1, 3, kOffOn);
  declareChoice(p[kWaveform], ParamType::Enumeration, "Waveform", "", 0, 5, 1, 6, kWaveTexts);
  declareNumber(p[kFrequency], "Frequency", "Hz", 1, 3200, 100, 2, 4.0f);
  declareChoice(p[kSync], ParamType::OnOff, "Sync", "", 0, 1, 1, 3, kOffOn);
  declareChoice(p[kFrequencySync], ParamType::Enumeration, "Frequency", "Notes", NoteLengthTable::kOff,
                NoteLengthTable::kLast, NoteLengthTable::kOff, NoteLengthTable::kEntryWidth, NoteLengthTable::kEnumTexts);
  declareNumber(p[kUnused6], "Unused", "", 0, 96, 0, 0, 0.0f);
  declareNumber(p[kReserve7], "Reserve", "", 0, 1, 0, 0, 0.0f);
  declareNumber(p[kReserve8], "Reserve", "", 0, 1, 0, 0, 0.0f);
  declareNumber(p[kUnused9], "Unused", "", 0, 1, 0, 0, 0.0f);
  declareNumber(p[kSymmetry], "Symmetry", "%", 4, 96, 50, 2, 0.0f);
  paraSet->initCopies();
}

int32_t LFOSimp_c::waveformOf() const {
  const Parameter_c* p = params();
  if (p == nullptr) return kTriangle;
  const int32_t w = p[kWaveform].value;
  return w < 0 ? 0 : (w >= kWaveCount ? kWaveCount - 1 : w);
}

double LFOSimp_c::currentFrequency() const {
  const Parameter_c* p = params();
  if (p == nullptr) return 0.0;
  const double tempo = CurrentTempo::bpm();
  double f;
  // Tempo 120 with a length of one quarter gives 120 / 60 = 2 Hz. Below 6 bpm the free frequency
  // is used even when a note length is set.
  if (p[kFrequencySync].value > NoteLengthTable::kOff && tempo >= 6.0)
    f = tempo / (NoteLengthTable::quarters(p[kFrequencySync].value) * 60.0);
  else
    f = p[kFrequency].scaled;
  return (f > 0.0 && std::isfinite(f)) ? f : 0.0;
}

double LFOSimp_c::frequency(int copy) {
  const double rate = modulatorRate();
  if (paraSet == nullptr || !(rate > 0.0)) return 0.0;
  const Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr) return 0.0;
  double f = p[kFrequencySync].value > NoteLengthTable::kOff ? noteLengthRate(p[kFrequencySync].value)
                                                              : static_cast<double>(p[kFrequency].scaled);
  f /= rate;
  // randomCount plays eight bytes per cycle and the table holds 256, so one pass takes 32 cycles,
  // or 8 seconds at 4 Hz. This matches jumpRandom, where phase 0 to 1 spans the whole table.
  if (p[kWaveform].value == kNoise || p[kWaveform].value == kSampleHold) f *= 8.0 / 256.0;
  return (f > 0.0 && std::isfinite(f)) ? f : 0.0;
}

double LFOSimp_c::rateScale() const {
  double s = static_cast<double>(rateScaleA) * rateScaleB;
  // This scales lengths, not the rate: an exponent of 0.5 gives 2^-1, half the length and so twice
  // the speed.
  if (rateExponent != 0.0f) s *= std::exp2(-2.0 * static_cast<double>(rateExponent));
  return s;
}

double LFOSimp_c::pointWidth(int32_t i) const {
  const Parameter_c* p = params();
  const int32_t w = waveformOf();
  if (p == nullptr || i < 0 || w >= kTableWaves || i >= counts[w] || !(modulatorRate() > 0.0)) return 0.0;
  const Point& pt = points[w][i];
  double width = pt.duration / 100.0;
  const double s = p[kSymmetry].scaled;
  // Symmetry shifts time between the halves while the total stays 1. At 0.75 the triangle's widths
  // of 0.25 become 0.375 in the first half and 0.125 in the second.
  if (s < 0.499 || s > 0.501) width *= pt.half ? 2.0 * (1.0 - s) : 2.0 * s;
  return width;
}

// Has a side effect: the fraction cut off here is added to the next call, so the cycle length does
// not drift. Lengths of 100.4 give 100, 100, then 101 samples. An extra call would use up the
// fraction.
int32_t LFOSimp_c::pointSamples(int32_t i) {
  const double f = currentFrequency();
  const double rate = modulatorRate() > 0.0 ? modulatorRate() : 0.0;
  const double period = f > 0.0 ? rate / f : kNoPeriod;
  const double length = period * pointWidth(i) * rateScale() + fractionRemainder;
  // Catches NaN as well, which would otherwise stay in fractionRemainder for good.
  if (!(length >= 0.0)) {
    fractionRemainder = 0.0f;
    return 0;
  }
  if (length >= static_cast<double>(kEndlessCount)) {
    fractionRemainder = 0.0f;
    return kEndlessCount;
  }
  const int32_t n = static_cast<int32_t>(length);
  fractionRemainder = static_cast<float>(length - n);
  return n;
}

// Enters point p, wrapping to 0 past the end. Points of no length set the value at once and hand
// on to the next, so a sawtooth jumps to 1 and starts falling within one call.
void LFOSimp_c::goToPoint(int32_t p) {
  const int32_t w = waveformOf();
  if (params() == nullptr || !(modulatorRate() > 1.0) || w >= kTableWaves) return;
  const int32_t count = counts[w];
  const int32_t first = p < 0 ? 0 : p;
  int32_t current = first;
  for (int guard = 0; guard <= count + 1; ++guard) {
    if (current >= count) current = 0;
    // Each cycle starts from 0, which clears rounding error left by the summed increments.
    if (current == 0) value_ = 0.0f;
    stage = current;
    targetLevel = static_cast<float>(points[w][current].level) * 0.02f;
    stageTarget = targetLevel;
    const int32_t n = pointSamples(current);
    if (n > 0) {
      increment_ = clampTo((targetLevel - value_) / static_cast<float>(n), 2.0f);
      count_ = n;
      return;
    }
    value_ = targetLevel;
    ++current;
    // A full round without a single sample, as at a very high frequency, ends here; the level is
    // then held for 8 samples.
    if ((current >= count ? 0 : current) == (first >= count ? 0 : first)) break;
  }
  increment_ = 0.0f;
  count_ = 8;
}

int32_t LFOSimp_c::randomCount(double fractionLeft) const {
  const double f = currentFrequency();
  const double rate = modulatorRate() > 0.0 ? modulatorRate() : 0.0;
  const double period = f > 0.0 ? rate / f : rate * kNoPeriod;
  return countOf(std::trunc(period * 0.125 * rateScale() * fractionLeft));
}

void LFOSimp_c::noiseStep() {
  stage = (stage + 1) & 255;
  targetLevel = byteLevel(randomTable[stage]);
  count_ = randomCount(1.0);
  increment_ = clampTo((targetLevel - value_) / static_cast<float>(count_), 2.0f);
}

void LFOSimp_c::holdStep() {
  stage = (stage + 1) & 255;
  targetLevel = byteLevel(randomTable[stage]);
  count_ = randomCount(1.0);
  value_ = targetLevel;
  increment_ = 0.0f;
}

void LFOSimp_c::writeOwn() { writeAll(value_, increment_, count_); }

// Without legato the wave restarts, at a random table position for noise and sample-and-hold; with
// legato the stage, count and increment are kept. With retrigger only the own fields change and
// the outputs are not written here.
void LFOSimp_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  Part_c::noteOn(copy, n, retrigger, legato);
  if (params() == nullptr || !bound) return;
  if (!retrigger) value_ = 0.0f;
  if (!legato) {
    rateScaleA = 1.0f;
    rateScaleB = 1.0f;
    count_ = 0;
    increment_ = 0.0f;
    const int32_t w = waveformOf();
    if (w == kNoise || w == kSampleHold) {
      stage = plat::rand15() % 256;
      if (w == kNoise) noiseStep();
      else holdStep();
    } else {
      goToPoint(0);
    }
  }
  if (!retrigger) writeOwn();
}

void LFOSimp_c::nextSegment() {
  if (params() == nullptr || !bound) return;
  // The outputs have been running since the last segment was written, so the next slope must start
  // from the value they reached.
  count_ = *outCount;
  value_ = *outValue;
  increment_ = *outIncrement;
  const int32_t w = waveformOf();
  if (w == kNoise) noiseStep();
  else if (w == kSampleHold) holdStep();
  else goToPoint(stage + 1);
  // goToPoint can return early and leave the count just read, which may be 0.
  if (count_ < 1) count_ = 1;
  writeOwn();
}

void LFOSimp_c::jumpRandom(double x) {
  const int32_t w = waveformOf();
  // The factor just below 1 keeps phase 1 inside the last entry. Phase 0.3 gives 76.8: noise
  // stands 0.8 of the way from byte 76 to byte 77, with 0.2 of a step left to run.
  const double y = x * 256.0 * 0.999999999999;
  int32_t pos = static_cast<int32_t>(y);
  pos = pos < 0 ? 0 : (pos > 255 ? 255 : pos);
  const double fraction = y - pos;
  stage = (pos + 1) & 255;
  targetLevel = byteLevel(randomTable[stage]);
  if (w == kNoise) {
    const float from = byteLevel(randomTable[pos]);
    value_ = from + (targetLevel - from) * static_cast<float>(fraction);
  } else {
    value_ = targetLevel;
  }
  count_ = randomCount(1.0 - fraction);
  increment_ = w == kNoise ? clampTo((targetLevel - value_) / static_cast<float>(count_), 1.0f) : 0.0f;
}

void LFOSimp_c::jumpInTable(double x) {
  const int32_t w = waveformOf();
  if (w >= kTableWaves) return;
  const int32_t count = counts[w];
  double start = 0.0;
  for (int32_t k = 0; k < count; ++k) {
    const double width = pointWidth(k);
    // Pinned to 1 so that rounding in the summed widths cannot leave phase 1 without a point.
    const double end = k == count - 1 ? 1.0 : start + width;
    // Points of no length are skipped. For an even triangle, phase 0.3 falls in point 1, from 0.25
    // to 0.5: the fraction is 0.2, the value 1 - 0.2 = 0.8, and 80 percent of the samples remain.
    if (end > start && end >= x) {
      double fraction = width > 0.0 ? (x - start) / width : 0.0;
      fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
      stage = k;
      const double n = std::trunc(static_cast<double>(pointSamples(k)) * (1.0 - fraction));
      count_ = countOf(n);
      const float level = static_cast<float>(points[w][k].level) * 0.02f;
      const float previous = k > 0 ? static_cast<float>(points[w][k - 1].level) * 0.02f : 0.0f;
      value_ = previous + (level - previous) * static_cast<float>(fraction);
      targetLevel = level;
      increment_ = clampTo((level - value_) / static_cast<float>(count_), 1.0f);
      return;
    }
    start = end;
  }
}

void LFOSimp_c::jumpToPhase(double x) {
  if (params() == nullptr) return;
  if (std::isnan(x)) x = 0.0;
  x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
  const int32_t w = waveformOf();
  if (w == kNoise || w == kSampleHold) jumpRandom(x);
  else jumpInTable(x);
  writeOwn();
}

void LFOSimp_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (paraSet == nullptr || (index != -1 && index != kSync)) return;
  // The rate code looks only at kFrequencySync, so kSync works as a trigger: setting it to 0
  // clears the note length, and the switch goes back to 1.
  if (paraSet->isValidCopy(copy) && paraSet->getValue(copy, kSync) == 0) {
    paraSet->setValue(copy, kFrequencySync, NoteLengthTable::kOff);
    paraSet->setValue(copy, kSync, 1);
  }
}
