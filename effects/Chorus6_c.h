#pragma once
#include <atomic>
#include <cstdint>

#include "effects/DelayLine_c.h"
#include "effects/VariatorInst_c.h"

// The four-tap chorus of the FX slots, in two variants chosen before the parameters are
// declared: "CHORUS 1" ('VCH5', one line fed with the mean of both inputs, time spread,
// speed spread, invert and pan) and "CHORUS 2" ('VCH3', one line per channel). Four
// interpolated taps swing with three triangle LFOs at different rates; a stereo width mixes
// them to the outputs. The lines live from the first rate on.
class Chorus6_c : public VariatorInst_c {
public:
  static constexpr int32_t kIdOneLine = partId("VCH5");
  static constexpr int32_t kIdTwoLine = partId("VCH3");
  // 'VCH5' rows.
  enum Param : int {
    kVersion = 0, kOffOn, kTime, kTimeSpread, kSpeed, kSpeedSpread, kUnusedWet, kUnusedMode, kInvert, kUnusedDry,
    kStereo, kPan, kWet, kParamCount
  };
  // 'VCH3' rows.
  enum Param2 : int { k2Version = 0, k2Time, k2Speed, k2UnusedDry, k2UnusedWet, k2Stereo, k2Wet, k2ParamCount };
  enum Input : int { kInWet = 0, kInTime, kInRate, kInStereo, kInPan };
  static constexpr int kInputCount = 5;
  static constexpr float kMaxTimeOneLine = 8.0f;  // ms
  static constexpr float kMaxTimeTwoLine = 5.55f;

  explicit Chorus6_c(bool twoLine = false);
  ~Chorus6_c() override;

  // The variant; set before the parameters are declared.
  void setTwoLine(bool on);
  bool isTwoLine() const { return twoLines; }

  int32_t getId() const override { return twoLines ? kIdTwoLine : kIdOneLine; }
  void declareParameters(ParaSet_c** slot, int copies) override;
  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  void clearBuffers() override;

  void controlTick() override;
  float sampleTick() override;

  int32_t ringSize() const { return left.length(); }
  float maximumDelay() const { return maxDelay; }
  float tapDelay() const { return delay; }
  // Distance of tap 0..3 (A..D) behind the next sample to be written: the delay it is heard at.
  double tapDistance(int tap) const;
  // The farthest any tap can reach behind the write counter at this rate, in samples.
  double longestTap() const;

protected:
  void smoothBlock() override;
  bool allocateLineMemory(float rate) override;
  void freeLineMemory() override;
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;
  void afterBlock() override;

private:
  int timeIndex() const { return twoLines ? int(k2Time) : int(kTime); }
  int speedIndex() const { return twoLines ? int(k2Speed) : int(kSpeed); }
  int wetIndex() const { return twoLines ? int(k2Wet) : int(kWet); }
  int stereoIndex() const { return twoLines ? int(k2Stereo) : int(kStereo); }

  bool twoLines = false;
  float maxTime = kMaxTimeOneLine;
  const Parameter_c* values = nullptr;
  DelayLine_c left, right;
  int64_t counter = 0;
  double pos[4] = {};
  double speed[4] = {1.0, 1.0, 1.0, 1.0};
  static constexpr double kStartPhase = 0.25;
  double phase[3] = {kStartPhase, kStartPhase, kStartPhase};
  // From the parameters (written where changes are applied, read by the audio thread).
  std::atomic<double> increment[3] = {0.0, 0.0, 0.0};
  std::atomic<float> timeBase{0.0f}, stereoValue{1.0f}, panValue{0.0f}, invert{1.0f};
  std::atomic<float> spreadUp{1.0f}, spreadDown{1.0f};
  // Audio-thread state.
  double rateMul = 1.0;
  float maxDelay = 0.0f, delay = 0.0f;
  float dryGain = 0.0f;
  float modStereo = 0.0f, same = 0.5f, cross = 0.5f;
  float panBlock = 0.0f;
  SmoothedValue pan;
};
