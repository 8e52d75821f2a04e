#pragma once
#include <cstdint>

#include "voice/Modulator_c.h"

// a = fractional part of (max(x, 0) + *phase); a triangle from -1 at phase 0 to +1 at 0.5.
double triangleOfPhase(const double* phase, double x);

// A plain LFO: Sine, Triangle, Sawtooth and Square from small breakpoint tables, plus
// interpolated noise and sample-and-hold read from 256 random bytes. Keeps its own copy of
// the output so it can run inside modules that integrate it themselves.
class LFOSimp_c : public Modulator_c {
public:
  enum Param : int {
    kVersion = 0, kOnOff, kWaveform, kFrequency, kSync, kFrequencySync, kUnused6, kReserve7, kReserve8,
    kUnused9, kSymmetry, kParamCount
  };
  enum Waveform : int32_t { kSine = 0, kTriangle, kSawtooth, kSquare, kNoise, kSampleHold, kWaveCount };
  static constexpr int kMaxPoints = 16;
  static constexpr int kTableWaves = 4;

  struct Point {
    int32_t duration;  // percent of the cycle
    int32_t level;     // fiftieths
    int32_t half;      // 0 first half, 1 second half
  };

  LFOSimp_c();

  // Frequency of a copy in cycles per modulator sample (x 8/256 for noise and S&H).
  virtual double frequency(int copy);
  virtual void jumpToPhase(double phase);

  void noteOn(int copy, Note_c note, bool retrigger, bool legato) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override;  // 'ML02'
  void parameterChanged(int copy, int index) override;
  void nextSegment() override;

  double currentFrequency() const;  // Hz
  double pointWidth(int32_t i) const;
  int32_t pointSamples(int32_t i);
  uint8_t randomByte(int i) const { return randomTable[i & 255]; }
  int32_t pointCount(int32_t w) const { return (w >= 0 && w < kTableWaves) ? counts[w] : 0; }
  const Point& point(int32_t w, int32_t i) const { return points[w < 0 ? 0 : (w >= kTableWaves ? kTableWaves - 1 : w)][i < 0 ? 0 : (i >= kMaxPoints ? kMaxPoints - 1 : i)]; }
  float ownValue() const { return value_; }
  float ownIncrement() const { return increment_; }
  int32_t ownCount() const { return count_; }

private:
  int32_t waveformOf() const;
  void goToPoint(int32_t p);
  int32_t randomCount(double fractionLeft) const;
  void noiseStep();
  void holdStep();
  void jumpRandom(double x);
  void jumpInTable(double x);
  void writeOwn();
  static float byteLevel(uint8_t b) { return static_cast<float>(b) / 255.0f * 2.0f - 1.0f; }
  double rateScale() const;  // both scale factors x 2^(-2x)

  Point points[kTableWaves][kMaxPoints] = {};
  int32_t counts[kTableWaves] = {};
  uint8_t randomTable[256] = {};
  float targetLevel = 0.0f;
  float value_ = 0.0f;
  float increment_ = 0.0f;
  int32_t count_ = 0;
  float fractionRemainder = 0.0f;
};
