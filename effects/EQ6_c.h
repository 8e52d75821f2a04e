#pragma once
#include <atomic>
#include <cstdint>

#include "effects/EQ4_c.h"
#include "effects/VariatorInst_c.h"

// The "EQ (PARAM.)" effect of the FX slots: two peaking bands in series per channel, each
// with frequency, gain and Q, all modulatable and redesigned every 8 samples. "Wet" scales
// both gains, so at 0 the equaliser is flat. The shelf rows of its table are stored with
// programs but not heard.
class EQ6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VEQ5");
  enum Param : int {
    kVersion = 0, kFreq1, kGain1, kQ1, kFreq2, kGain2, kQ2, kFreqLo, kGainLo, kFreqHi, kGainHi, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInFreq1, kInGain1, kInQ1, kInFreq2, kInGain2, kInQ2, kInputCount };
  // Highest centre as a share of the rate: at the Nyquist frequency and above the peaking
  // design turns unstable, and the top of the range passes it at 32 kHz and below.
  static constexpr float kMaxCentreRatio = 0.49f;

  struct BandSetting {
    float hz = 0.0f, gainDb = 0.0f, q = 0.0f;
  };

  EQ6_c();

  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void setSampleRate(float rate) override;
  int32_t getId() const override { return kId; }
  void controlTick() override;

  // The frequency in Hz of a position on the 10-octave scale (about 20.1 Hz at 0, 636.45 Hz
  // at 0.5, 20535 Hz at 1).
  static double frequencyOfPosition(double p) { return 0.03 * pow32Approx(2.0 * p - 1.0) * 21215.0; }

  // What the signal path works from, for tests: the modulated settings (gain before "Wet")
  // and the designs.
  const BandSetting& setting(int band) const { return bands[band & 1]; }
  float wetScale() const { return wetNow; }
  const EQ4_c::Band& design(int band) const { return coef[band & 1]; }

protected:
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  struct BandParams {
    std::atomic<float> position{0.0f};  // octave position
    std::atomic<float> gain{0.0f};      // gain / 18
    std::atomic<float> q{0.0f};         // ln Q x 0.396
  };
  void modulate(int band, const BandParams& p, int firstInput);

  BandParams params[2];
  float wetNow = 0.0f;
  BandSetting bands[2];
  BandSetting designed[2];  // what coef was designed from
  float designedRate = 0.0f;
  EQ4_c::Band coef[2];
  double stateL[2][4] = {};
  double stateR[2][4] = {};
};
