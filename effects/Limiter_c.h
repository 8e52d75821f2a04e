#pragma once
#include <cstdint>

#include "effects/VariatorInst_c.h"

// The last stage of the signal path: applies the master gain (smoothed per sample), limits
// peaks above 1.0 with an instant-attack envelope and a soft gain curve, and writes the host
// output bus. Counts the seconds for which its envelope has stayed silent.
class Limiter_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VL01");
  static constexpr double kThreshold = 1.0;
  static constexpr double kSilenceLevel = 1e-4;
  static constexpr float kGainFollow = 0.001f;  // of the remaining distance per frame
  static constexpr float kMaxGain = 1e6f;
  static constexpr float kMaxPeak = 1e30f;

  Limiter_c() = default;

  void setSampleRate(float rate) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void clearBuffers() override;
  // Also forgets the gain it follows and the silence it counted.
  void restart() override;
  int32_t getId() const override { return kId; }
  void startNote(int copy, Note_c note, bool retrigger) override;

  // n frames from the input bus into the output bus with the master gain target `gain`.
  void processMaster(int n, float gain);

  float silenceTime() const { return silence; }
  double envelope() const { return env; }
  double releaseFactor() const { return release; }
  float masterGain() const { return g; }

private:
  double threshold = kThreshold;
  double env = 0.1;
  double release = 0.0;
  float g = -1.0f;        // negative: not set, the next block starts at its target
  float silence = 0.0f;   // seconds
};

class LimiterR_c : public Limiter_c {
public:
  float* addSample(float*& cursor, float x) override { return putSample(cursor, x); }
};
