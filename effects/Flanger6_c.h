#pragma once
#include <atomic>
#include <cstdint>

#include "effects/DelayEffect_c.h"

// "FLANGER": a short stereo delay with feedback whose delay a triangle LFO sweeps (free or
// tempo-synced), the right LFO shifted in phase by "Stereo", with an optional inversion of
// feedback and wet signal and an LFO-driven pan of the wet signal. The lines run at a tenth
// of the signal level. They exist only while the instance is a slot's effect.
class Flanger6_c : public DelayEffect_c<2, 2> {
public:
  static constexpr int32_t kId = partId("VFL5");
  enum Param : int {
    kVersion = 0, kOffOn, kUnusedWet, kInvertWetUnused, kTime, kFeed, kInvert, kStereo, kModRate, kFrequency,
    kTimeDepth, kPanDepth, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInTime, kInFeedback, kInStereo, kInModRate, kInModDepth, kInPanDepth };
  static constexpr int kInputCount = 7;
  static constexpr float kLineLimit = 4.0f;  // +-40 at signal level

  Flanger6_c();
  ~Flanger6_c() override;

  int32_t getId() const override { return kId; }
  void update(int reason, int copy, int index) override;
  void resetState() override;

  // A silent flanger stands still.
  void advanceSilent(int) override {}
  void controlTick() override;
  float sampleTick() override;

  double lfoPhase() const { return phase; }
  // Cycles per sample of the LFO before modulation.
  float lfoBaseIncrement() const { return lfoBase; }
  float signFactor() const { return sign; }

protected:
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  static constexpr double kStartPhase = 0.25;
  double phase = kStartPhase;
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<float> lfoBase{0.0f}, sign{1.0f}, delayBase{0.0f}, feedbackValue{0.0f};
  std::atomic<float> stereoValue{0.0f}, depthValue{0.0f}, panDepthValue{0.0f};
  // Audio-thread state.
  float lfoIncrement = 0.0f, lfoLeft = 0.0f;
  float dryGain = 0.0f;
  float modDelay = 1.0f;
  SmoothedValue feedback;
  float modStereo = 0.0f, modDepth = 0.0f, modPanDepth = 0.0f;
};
