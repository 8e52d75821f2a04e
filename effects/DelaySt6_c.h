#pragma once
#include <atomic>
#include <cstdint>

#include "effects/DelayLine_c.h"
#include "effects/VariatorInst_c.h"

// "DELAY STEREO": two delay lines with their own times (in ms or tempo-synced), a shared
// feedback that can be linked so both sides decay equally per second, a one-pole high-pass
// and low-pass on the delayed signal (after the loop or inside it), and a stereo control
// from swapped channels through mono to normal stereo. Its lines live from the first rate on.
class DelaySt6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VDS5");
  enum Param : int {
    kVersion = 0, kOffOn, kTimeL, kSyncL, kTimeR, kSyncR, kFeedback, kCutLo, kCutHi, kUnusedWet, kStereo,
    kFeedbackLink, kCrossdelay, kFiltersInFeedback, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInTimeL, kInTimeR, kInFeedback, kInLowPass, kInHighPass, kInStereo };
  static constexpr int kInputCount = 7;

  DelaySt6_c();
  ~DelaySt6_c() override;

  int32_t getId() const override { return kId; }
  void declareParameters(ParaSet_c** slot, int copies) override;
  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  void clearBuffers() override;
  bool isTempoSynced() const override { return true; }
  void enable() override;
  void disable() override;

  void advanceSilent(int n) override;
  void controlTick() override;
  float sampleTick() override;

  int32_t ringSize() const { return left.length(); }
  float maximumDelay() const { return maxDelay; }
  float delayLength(int side) const { return side == 0 ? lengthL : lengthR; }
  double headDistance(int side) const { return static_cast<double>(write) - (side == 0 ? posL : posR); }
  float feedbackGoal(int side) const { return side == 0 ? goalL : goalR; }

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
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<float> lengthL{0.0f}, lengthR{0.0f}, feedbackValue{0.0f}, lowPosition{1.0f}, highPosition{0.0f};
  std::atomic<float> stereoValue{1.0f};
  std::atomic<bool> feedbackLink{true}, filtersInFeedback{false};
  // Audio-thread state.
  float modL = 1.0f, modR = 1.0f;
  SmoothedValue dry, feedbackL, feedbackR, stereo;
  float goalL = 0.0f, goalR = 0.0f;
  float lowCoef = 0.0f, highCoef = 0.0f;
  float highL = 0.0f, highR = 0.0f, lowL = 0.0f, lowR = 0.0f;
};
