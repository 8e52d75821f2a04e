#pragma once
#include <atomic>
#include <cstdint>

#include "effects/VariatorInst_c.h"

// Stereo-linked peak compressor: a peak follower on the larger input magnitude drives a gain
// computer in dB (threshold, ratio, automatic make-up, output volume); "Wet" blends the gain
// with unity. Ratio, attack and release knobs are held as cube roots, so modulation acts on
// the cube root of each value.
class Compressor6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VCP5");
  enum Param : int { kVersion = 0, kUnused, kRatio, kThreshold, kRelease, kAttack, kOutVol, kUnusedWet, kWet, kParamCount };
  enum Input : int { kInWet = 0, kInRatio, kInThreshold, kInAttack, kInRelease, kInVolume, kInputCount };
  static constexpr float kMaxPeak = 1e30f;
  static constexpr float kEnvelopeFloor = 1e-20f;  // far below every threshold: no audible change

  Compressor6_c();

  void declareParameters(ParaSet_c** slot, int copies) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  int32_t getId() const override { return kId; }
  bool isModInputAdditive(int i) const override { return i != kInVolume; }
  void controlTick() override;
  float sampleTick() override;

  float envelope() const { return env; }
  double ratio() const { return 1.0 / inverseRatio; }
  double makeUpDb() const { return makeUp; }
  float thresholdDb() const { return thresholdDecibels; }
  float volume() const { return volumeNow; }

protected:
  void controlUpdate(int remaining) override;  // the gain computer
  void processFrame(float inL, float inR, float dry, float*& outL, float*& outR) override;

private:
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<float> ratioKnob{0.0f}, thresholdKnob{0.0f}, attackKnob{0.0f}, releaseKnob{0.0f}, outGain{1.0f};

  float ratioMod = 0.0f, thresholdMod = 0.0f, attackMod = 0.0f, releaseMod = 0.0f;
  float volumeNow = 0.0f, volumeStep = 0.0f;
  float dryGain = 1.0f;
  float env = 0.001f;

  double inverseRatio = 1.0;
  double makeUp = 0.0;
  double thresholdLevel = 1.0;
  float thresholdDecibels = 0.0f;
  float belowGain = 1.0f;
  float attackCoef = 1.0f;
  float releaseFactor = 0.0f;
  // The gain above the threshold is 2^(log2(envelope) x aboveSlope + aboveOffset) x volume:
  // the dB law of the gain computer without a log10 and a power per sample.
  double aboveSlope = 0.0;
  double aboveOffset = 0.0;
};
