#pragma once
#include <atomic>
#include <cstdint>

#include "effects/VariatorInst_c.h"

// The "PHASER" effect of the FX slots: per channel a chain of 1..24 first-order allpass
// stages whose common break frequency a triangle LFO sweeps (free in Hz or a note length at
// the current tempo), feedback from the chain's output to its input, the right channel's LFO
// offset by up to half a cycle, and a crossfade in which the middle gives dry and wet at full
// level.
class Phaser6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VPH5");
  enum Param : int {
    kVersion = 0, kMode, kUnusedWet, kSpeed, kCenter, kDepth, kFeedback, kFeedbackInvert, kStages, kStereo, kSync,
    kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInCenter, kInFeedback, kInStereo, kInRate, kInDepth, kInputCount };
  static constexpr int kMaxStages = 24;
  static constexpr float kFeedbackSign = 0.998f;
  // Entries of "Sync": off and the note lengths down to an eighth triplet.
  static const char kSyncTexts[];

  Phaser6_c();

  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kId; }
  void controlTick() override;
  float sampleTick() override;

  // What the signal path works from, for tests.
  int32_t stageCount() const { return stages.load(std::memory_order_relaxed); }
  float feedbackSign() const { return sign.load(std::memory_order_relaxed); }
  float centrePosition() const { return centrePos.load(std::memory_order_relaxed); }
  double basePhaseIncrement() const { return basePhaseInc.load(std::memory_order_relaxed); }
  double lfoPhase() const { return phase; }
  float dryLevel() const { return dry.value; }
  float feedbackLevel() const { return feedback.value; }
  float stageCoefficient(int channel, int stage) const { return chain[channel & 1][stage].a; }
  // The LFO rate in Hz that the parameters give.
  double lfoRateHz() const;

protected:
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  struct Stage {
    float a = 0.0f;  // allpass coefficient
    float s = 0.0f;  // state
  };
  void updateRate();

  // From the parameters (written where parameter changes are applied).
  std::atomic<int32_t> stages{5};
  std::atomic<float> sign{kFeedbackSign};
  std::atomic<float> centrePos{0.0f};
  std::atomic<float> feedbackParam{0.0f};
  std::atomic<float> stereoParam{0.0f};
  std::atomic<float> depthParam{0.0f};
  std::atomic<double> basePhaseInc{0.0};

  // Audio-thread state.
  double phase = 0.0;       // 0..4, one LFO cycle
  double phaseInc = 0.0;    // per control tick
  float feedbackValue[2] = {};
  Stage chain[2][kMaxStages];
  float centre = 0.0f;
  float stereo = 0.0f;
  float depth = 0.0f;
  SmoothedValue dry;
  SmoothedValue feedback;
};
