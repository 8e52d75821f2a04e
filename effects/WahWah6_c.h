#pragma once
#include <atomic>
#include <cstdint>

#include "effects/GloFil6_c.h"
#include "effects/VariatorInst_c.h"

// The "WAH-WAH" effect of the FX slots: a peak follower with its own attack and release
// tracks both input channels; their sum, scaled by the sensitivity, raises the cutoff of a
// stereo 12 dB state-variable band-pass above its base. The band-pass share, scaled by an
// output level, is mixed with the dry signal.
class WahWah6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VWW5");
  enum Param : int {
    kVersion = 0, kUnused, kUnusedWet, kCutoff, kResonance, kLevel, kSensitivity, kAttack, kRelease, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInCutoff, kInResonance, kInVolume, kInAttack, kInRelease, kInputCount };

  WahWah6_c();

  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kId; }
  bool isModInputAdditive(int i) const override { return i != kInVolume; }
  void controlTick() override;
  float sampleTick() override;

  // What the signal path works from, for tests.
  double cutoffCoefficient() const { return coefficient; }
  float baseCoefficient() const { return base; }
  float damping() const { return damp; }
  float level() const { return lvl.value; }
  float attackCoefficient() const { return attackCoef; }
  float releaseFactor() const { return releaseFac; }
  float envelope(int channel) const { return smoothedEnv[channel & 1]; }
  float rawEnvelope(int channel) const { return rawEnv[channel & 1]; }
  float cutoffPosition() const { return cutoffPos.load(std::memory_order_relaxed); }

protected:
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  using Svf = GloFil6_c::Svf;  // the notch is not used
  void updateEnvelopeRates();

  // From the parameters (written where parameter changes are applied).
  std::atomic<float> cutoffPos{1.0f};
  std::atomic<float> resonanceParam{0.0f};
  std::atomic<float> levelGain{0.0f};
  std::atomic<float> attackRate{0.0f};
  std::atomic<float> releaseRate{0.0f};
  std::atomic<float> sensitivity{0.0f};

  // Audio-thread state.
  float rawEnv[2] = {};
  float smoothedEnv[2] = {};
  double coefficient = 0.0;
  Svf left, right;
  float dryGain = 0.0f;
  float base = 0.0f;
  float damp = 0.0f;
  SmoothedValue lvl;
  float attackCoef = 0.0f;
  float releaseFac = 0.0f;
};
