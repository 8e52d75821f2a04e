/*
 * Holds what modulators share: the binding to an output triple of value, increment and count, a
 * short fade to 0, and the conversion of times to sample counts.
 */
#include "voice/Modulator_c.h"

#include <cmath>

void Modulator_c::bindOutputs(float* value, float* increment, int32_t* count) {
  // All three or none: if one is null, the earlier binding stays as it was.
  if (value == nullptr || increment == nullptr || count == nullptr) return;
  outValue = value;
  outIncrement = increment;
  outCount = count;
  *outValue = 0.0f;
  *outIncrement = 0.0f;
  *outCount = kEndlessCount;
  bound = true;
}

void Modulator_c::nextSegment() {}

// Part_c gets an eighth of the given rate, so 48000 Hz is passed on as 6000.
void Modulator_c::setSampleRate(float rate) { Part_c::setSampleRate(rate * 0.125f); }

void Modulator_c::tick() {
  if (!bound) return;
  stage = kStageFade;
  stageTarget = 0.0f;
  const double rate = modulatorRate() > 0.0 ? modulatorRate() : 0.0;
  // At a rate of 6000 this gives 60 samples, so a value of 0.6 falls by 0.01 per sample.
  const int32_t n = samplesToCount(rate * 0.01 + 0.5);
  *outCount = n;
  // A rate too low for one sample in 10 ms drops to 0 in the next sample.
  *outIncrement = n > 0 ? -(*outValue / static_cast<float>(n)) : -*outValue;
}

int32_t Modulator_c::samplesToCount(double samples) {
  // NaN also ends here. Both limits are tested before the cast, because converting a double
  // outside the int32_t range is undefined.
  if (!(samples >= 1.0)) return 0;
  if (samples >= 2147483648.0) return kEndlessCount;
  return static_cast<int32_t>(samples);
}

double Modulator_c::timeSamples(const Parameter_c& p, double rate, double factor) {
  // Value 250 with divisor 100, rate 6000 and factor 1 gives 15000 samples.
  const double divisor = p.desc != nullptr && p.desc->divisor > 0 ? static_cast<double>(p.desc->divisor) : 1.0;
  return static_cast<double>(p.value) * rate * factor / divisor;
}

void Modulator_c::declareNumber(Parameter_c& p, const char* name, const char* unit, int32_t min, int32_t max,
                                int32_t def, int decimals, float curve, uint32_t flags) {
  p.declareNumber(ParamType::Integer, name, unit, min, max, def, decimals, curve, flags);
}

void Modulator_c::declareChoice(Parameter_c& p, ParamType type, const char* name, const char* unit, int32_t min,
                                int32_t max, int32_t def, int width, const char* texts,
                                const char* const* aliases) {
  p.declareList(type, name, unit, texts, width, min, max, def, aliases);
}
