#pragma once
#include <atomic>
#include <cstdint>

#include "effects/DelayEffect_c.h"

// "DELAY PING PONG": a stereo pre-delay (the centre tap) followed by a two-line ping-pong
// loop. The centre tap of both inputs feeds the left line, the left line's tap feeds the
// right line, and the right line's tap feeds back into the left line. "Balance Pre/LR"
// blends the pre-delay with the panned ping-pong taps. The four lines exist only while the
// instance is a slot's effect.
class DelayPP6_c : public DelayEffect_c<4, 3> {
public:
  static constexpr int32_t kId = partId("VDP5");
  enum Param : int {
    kVersion = 0, kTimeCenter, kSyncCenter, kTimeLeft, kSyncLeft, kPanLeft, kTimeRight, kSyncRight, kPanRight,
    kFeedback, kBalance, kUnusedWet, kFeedbackIntermediate, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInTimeCenter, kInTimeLeft, kInTimeRight, kInFeedback, kInBalance, kInPanLeft, kInPanRight };
  static constexpr int kInputCount = 8;

  DelayPP6_c();
  ~DelayPP6_c() override;

  int32_t getId() const override { return kId; }
  void update(int reason, int copy, int index) override;
  void resetState() override;

  void controlTick() override;
  float sampleTick() override;

  // Lengths in samples of the centre (0), left (1) and right (2) taps.
  float delayLength(int tap) const { return tap == 0 ? lengthC : (tap == 1 ? lengthL : lengthR); }

protected:
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<float> lengthC{8.0f}, lengthL{0.0f}, lengthR{0.0f};
  std::atomic<float> feedbackValue{0.0f}, balanceValue{0.5f}, panLeftValue{-1.0f}, panRightValue{1.0f};
  std::atomic<bool> intermediate{false};
  // Audio-thread state.
  float modC = 1.0f, modL = 1.0f, modR = 1.0f;
  SmoothedValue feedback, balance, panL, panR;
};
