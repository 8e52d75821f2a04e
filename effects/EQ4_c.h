#pragma once
#include <cstdint>

#include "effects/VariatorInst_c.h"

// Four-section stereo equaliser: a low cut of 1..8 one-pole high-pass stages, two peaking
// bands and a high cut of 1..8 one-pole low-pass stages, in that order. Only the sections
// that change the sound run; with none it does not touch its buses at all.
class EQ4_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VEQ4");
  enum Param : int {
    kVersion = 0, kFreqLo, kStagesLo, kFreq1, kGain1, kQ1, kFreq2, kGain2, kQ2, kFreqHi, kStagesHi, kParamCount
  };
  enum Section : int32_t { kHighCut = 1, kBand2 = 2, kBand1 = 4, kLowCut = 8 };
  static constexpr int kMaxStages = 8;

  struct Band {
    double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0, inverseA0 = 1.0;
  };
  struct ChannelState {
    double band1[4] = {};  // x[n-1], x[n-2], y[n-1], y[n-2]
    double band2[4] = {};
    double lowCut[kMaxStages] = {};
    double highCut[kMaxStages] = {};
  };

  EQ4_c();

  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void updateActive(int reason) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void clearBuffers() override;
  int32_t getId() const override { return kId; }
  void processBlock(int n) override;

  // The peaking filter of the cookbook for a centre f, a gain in dB and a Q at 1 / rate.
  static Band designPeak(float hz, float gainDb, float q, float inverseRate);
  // One peaking band on one sample in direct form, with its states in s (x[n-1], x[n-2],
  // y[n-1], y[n-2]); the result is handed on in single precision.
  static float runBand(const Band& b, double* s, float x) {
    const double y = (b.b0 * x + b.b1 * s[0] + b.b2 * s[1] - b.a1 * s[2] - b.a2 * s[3]) * b.inverseA0;
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return static_cast<float>(y);
  }

  int32_t sectionMask() const { return mask; }
  int32_t lowCutStages() const { return stagesLo; }
  int32_t highCutStages() const { return stagesHi; }
  double lowCutCoefficient() const { return lowCoef; }
  double highCutCoefficient() const { return highCoef; }
  const Band& band(int i) const { return i == 0 ? bandCoef1 : bandCoef2; }

private:
  void runChannel(float* out, const float* in, int n, ChannelState& s);

  int32_t mask = 0;
  int32_t stagesLo = 4;
  int32_t stagesHi = 1;
  double lowCoef = 0.0;
  double highCoef = 1.0;
  Band bandCoef1, bandCoef2;
  ChannelState left, right;
  float current = 0.0f;
  const Parameter_c* values = nullptr;  // copy 0
};

// The master equaliser: works in place on the master bus, so its output overwrites.
class EQ4R_c : public EQ4_c {
public:
  float* addSample(float*& cursor, float x) override { return putSample(cursor, x); }
};
