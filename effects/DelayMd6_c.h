#pragma once
#include <atomic>
#include <cstdint>

#include "effects/DelayEffect_c.h"

// "DELAY (MOD)": a stereo delay whose two read heads are swung by a triangle LFO (the right
// one shifted in phase by "Stereo"), with feedback through a one-pole high-pass and low-pass
// on everything that enters the lines. Time and LFO rate can follow the host tempo; "Fil "
// moves both cutoffs at once. The lines exist only while the instance is a slot's effect.
class DelayMd6_c : public DelayEffect_c<2, 2> {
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
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void parameterChanged(int copy, int index) override;

  void controlTick() override;
  float sampleTick() override;

  float delayLength() const { return length; }
  float feedbackPerSample() const { return feedback.value; }
  float dryPerSample() const { return dry.value; }

protected:
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  SmoothedValue feedback;
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<float> length{0.0f}, feedbackValue{0.0f}, lowPosition{1.0f}, highPosition{0.0f};
  std::atomic<float> lfoBase{0.0f}, depthValue{0.0f}, stereoValue{0.0f};
  // Audio-thread state.
  float modLength = 0.0f, lowCoef = 0.0f, highCoef = 0.0f;
  float lfoIncrement = 0.0f, lfoPhase = 0.0f, depth = 0.0f, stereo = 0.0f;
  float highL = 0.0f, highR = 0.0f, lowL = 0.0f, lowR = 0.0f;
};
