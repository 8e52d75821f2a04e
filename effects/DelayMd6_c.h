#pragma once
#include <atomic>
#include <cstdint>

#include "effects/DelayLine_c.h"
#include "effects/VariatorInst_c.h"

// "DELAY (MOD)": a stereo delay whose two read heads are swung by a triangle LFO (the right
// one shifted in phase by "Stereo"), with feedback through a one-pole high-pass and low-pass
// on everything that enters the lines. Time and LFO rate can follow the host tempo; "Fil "
// moves both cutoffs at once. The lines exist only while the instance is a slot's effect.
class DelayMd6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VDM5");
  enum Param : int {
    kVersion = 0, kTime, kFeed, kUnusedWet, kModRate, kModDepth, kDelaySync, kFil, kModSpeedSync, kStereo, kCutLo,
    kCutHi, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInTime, kInFeedback, kInLowPass, kInHighPass, kInModRate, kInModDepth, kInStereo };
  static constexpr int kInputCount = 8;
  static constexpr int32_t kFilOff = -101;

  DelayMd6_c();
  ~DelayMd6_c() override;

  int32_t getId() const override { return kId; }
  void declareParameters(ParaSet_c** slot, int copies) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  void clearBuffers() override;
  bool isTempoSynced() const override { return true; }
  void parameterChanged(int copy, int index) override;

  void advanceSilent(int n) override;
  void controlTick() override;
  float sampleTick() override;

  int32_t ringSize() const { return left.length(); }
  float maximumDelay() const { return maxDelay; }
  float delayLength() const { return length; }
  // Distances of the heads behind the write index, in samples.
  double headDistance(int side) const { return static_cast<double>(write) - (side == 0 ? posL : posR); }
  float feedbackPerSample() const { return feedback.value; }
  float dryPerSample() const { return dry.value; }

protected:
  bool allocateLineMemory(float rate) override;
  void freeLineMemory() override;
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;
  void advanceRun(int count) override;
  void afterBlock() override;

private:
  const Parameter_c* values = nullptr;
  DelayLine_c left, right;
  float maxDelay = 0.0f;
  int64_t write = 0;
  double posL = 0.0, posR = 0.0;
  double speedL = 1.0, speedR = 1.0;
  SmoothedValue dry, feedback;
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<float> length{0.0f}, feedbackValue{0.0f}, lowPosition{1.0f}, highPosition{0.0f};
  std::atomic<float> lfoBase{0.0f}, depthValue{0.0f}, stereoValue{0.0f};
  // Audio-thread state.
  float modLength = 0.0f, lowCoef = 0.0f, highCoef = 0.0f;
  float lfoIncrement = 0.0f, lfoPhase = 0.0f, depth = 0.0f, stereo = 0.0f;
  float highL = 0.0f, highR = 0.0f, lowL = 0.0f, lowR = 0.0f;
};
