#pragma once
#include <atomic>
#include <cstdint>

#include "effects/DelayEffect_c.h"

// "DELAY STEREO": two delay lines with their own times (in ms or tempo-synced), a shared
// feedback that can be linked so both sides decay equally per second, a one-pole high-pass
// and low-pass on the delayed signal (after the loop or inside it), and a stereo control
// from swapped channels through mono to normal stereo. Its lines live from the first rate on.
class DelaySt6_c : public DelayEffect_c<2, 2> {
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
  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void enable() override;
  void disable() override;

  void controlTick() override;
  float sampleTick() override;

  float delayLength(int side) const { return side == 0 ? lengthL : lengthR; }
  float feedbackGoal(int side) const { return side == 0 ? goalL : goalR; }

protected:
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<float> lengthL{0.0f}, lengthR{0.0f}, feedbackValue{0.0f}, lowPosition{1.0f}, highPosition{0.0f};
  std::atomic<float> stereoValue{1.0f};
  std::atomic<bool> feedbackLink{true}, filtersInFeedback{false};
  // Audio-thread state.
  float modL = 1.0f, modR = 1.0f;
  SmoothedValue feedbackL, feedbackR, stereo;
  float goalL = 0.0f, goalR = 0.0f;
  float lowCoef = 0.0f, highCoef = 0.0f;
  float highL = 0.0f, highR = 0.0f, lowL = 0.0f, lowR = 0.0f;
};
