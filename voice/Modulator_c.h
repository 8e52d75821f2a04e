#pragma once
#include <cstdint>

#include "framework/Part_c.h"

// The remaining count that means "hold the value for ever".
constexpr int32_t kEndlessCount = 2147482623;  // 0x7ffffbff

// What a modulator hands its owner. The owner integrates it: per modulator sample it adds
// `increment` to `value` and subtracts one from `count` (several samples at once are fine,
// never past the end of the segment); when the count drops below 1 it calls
// Modulator_c::nextSegment, which writes the next increment and count.
struct ModulatorOutput {
  float value = 0.0f;
  float increment = 0.0f;
  int32_t count = kEndlessCount;
};

// Base of every control-rate modulator of a voice. A modulator produces no audio and never
// runs per sample: it is consulted at segment boundaries, note events and the fade-out.
// It runs at one eighth of the rate its owner gives it; every count is in those samples.
class Modulator_c : public Part_c {
public:
  static constexpr int32_t kStageFade = 99;

  // Binds the owner's output fields; any null pointer leaves the modulator unbound.
  virtual void bindOutputs(float* value, float* increment, int32_t* count);
  void bindOutputs(ModulatorOutput& out) { bindOutputs(&out.value, &out.increment, &out.count); }
  // The current segment is used up: write the next one.
  virtual void nextSegment();

  void setSampleRate(float rate) override;  // keeps rate / 8
  void tick() override;                     // fade to 0 in 10 ms (stage 99)

  bool isBound() const { return bound; }
  bool isFinished() const { return finished; }
  int32_t getStage() const { return stage; }
  float getStageTarget() const { return stageTarget; }
  // Samples per second of this modulator (the owner's rate / 8); <= 0 without a rate.
  double modulatorRate() const { return static_cast<double>(sampleRate); }

  // Helpers shared by the modulators' parameter declarations (copy 0 of a set).
  static void declareNumber(Parameter_c& p, const char* name, const char* unit, int32_t min, int32_t max,
                            int32_t def, int decimals, float curve, uint32_t flags = 0);
  static void declareChoice(Parameter_c& p, ParamType type, const char* name, const char* unit, int32_t min,
                            int32_t max, int32_t def, int width, const char* texts,
                            const char* const* aliases = nullptr);
  static void declareVersion(Parameter_c& p) { p.declareVersion(); }

  // Samples as a count: 0 for NaN or below 1, the endless count when it does not fit.
  static int32_t samplesToCount(double samples);
  // A time parameter in samples at `rate`, times `factor`: stored value x rate x factor /
  // 10^decimals. Taken from the stored integer, a time that is a whole number of samples comes
  // out whole; the float seconds often fall a hair short and truncate one sample less.
  static double timeSamples(const Parameter_c& p, double rate, double factor = 1.0);

protected:
  float value() const { return bound ? *outValue : 0.0f; }
  int32_t count() const { return bound ? *outCount : 0; }
  float increment() const { return bound ? *outIncrement : 0.0f; }
  void writeValue(float v) { if (bound) *outValue = v; }
  void writeSegment(float inc, int32_t n) {
    if (!bound) return;
    *outIncrement = inc;
    *outCount = n;
  }
  void writeAll(float v, float inc, int32_t n) {
    if (!bound) return;
    *outValue = v;
    *outIncrement = inc;
    *outCount = n;
  }
  // Parameters of the copy being played (null without a set).
  const Parameter_c* params() const { return copyParams; }

  float* outValue = nullptr;
  float* outIncrement = nullptr;
  int32_t* outCount = nullptr;
  bool finished = true;
  int32_t stage = 0;
  float stageTarget = 0.0f;
  bool bound = false;
  // Rate controls of the LFOs.
  float rateExponent = 0.0f;
  float rateScaleA = 1.0f;
  float rateScaleB = 1.0f;
};
