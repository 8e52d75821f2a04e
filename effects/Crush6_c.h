#pragma once
#include <atomic>
#include <cstdint>

#include "effects/VariatorInst_c.h"

// Bit crusher: a quantizer (optional error feedback, optional level normalisation), a
// sample-rate divider (average, step, slide) and a 12 dB state-variable filter before or
// after the divider, then a wet/dry mix. Migrates presets of its earlier version.
class Crush6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VCX5");
  enum Param : int {
    kVersion = 0, kIndicator, kResolution, kDither, kUnused, kDividerMode, kFilterType, kCutoff, kResonance,
    kPostDivider, kAutoVolume, kUnusedWet, kDivider, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInBits, kInDivider, kInCutoff, kInResonance, kInputCount };
  enum DividerMode : int32_t { kAverage = 1, kStep = 2, kSlide = 3 };
  enum FilterType : int32_t { kLowPass = 1, kHighPass = 2, kBandPass = 3, kBandReject = 4 };
  static constexpr int32_t kCurrentIndicator = 2;
  // The quantizer's input is held within +-kInputSpan: 36 dB above full scale, far beyond any
  // voice level, it keeps the level index inside 32 bits at every resolution and the
  // level-normalised output finite for any input.
  static constexpr float kInputSpan = 64.0f;
  static constexpr double kMaxBits = 30.0;  // 2^bits stays inside 32 bits

  Crush6_c();

  void setSampleRate(float rate) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void parameterChanged(int copy, int index) override;
  int32_t getId() const override { return kId; }
  void processBlock(int n) override;
  void advanceSilent(int n) override;

  // Levels of a quantizer of `bits` bits: int(2^bits + 0.25), at least 2.
  static int32_t levelsForBits(double bits);
  // One quantizer step: the level nearest above e - 1.0001 on a grid of 1 / h, less 0.998.
  static float quantize(float e, float h, float inverseH) {
    e = e < -kInputSpan ? -kInputSpan : (e > kInputSpan ? kInputSpan : e);
    double k = (static_cast<double>(e) + 1.0001) * static_cast<double>(h) + 0.5;
    if (!(k >= -2147483648.0 && k <= 2147483647.0)) k = 0.0;  // NaN
    return static_cast<float>(static_cast<int32_t>(k)) * inverseH - 0.998f;
  }

  float halfSpan() const { return span.load(std::memory_order_relaxed); }
  float follower() const { return level; }
  float dividerLength() const { return dividerSamples; }

protected:
  void smoothBlock() override;  // the wet level and the cutoff

private:
  // Two-integrator state-variable filter of one channel, in double precision.
  struct FilterState {
    double lp = 0.0, hp = 0.0, bp = 0.0, br = 0.0;
    void run(float* x, int count, double f, double k, int32_t type);
  };
  struct Channel {
    float error = 0.0f;    // quantizer error memory
    float tracker = 0.0f;  // DC tracker
    float held = 0.0f;     // divider output
    float slide = 0.0f;    // divider slide step
    FilterState svf;
  };
  void bitTick(float& h, float& inverseH);
  // count samples of one channel through the quantizer (normalised when auto volume is on).
  void quantizeRun(const float* in, float* work, int count, Channel& c, bool dithered, float h, float inverseH);
  void quantizeBlock(const float* inL, const float* inR, int n);
  void filterBlock(int n);
  void divideBlock(int n);
  void mixBlock(const float* inL, const float* inR, float* outL, float* outR, int n);

  // From the parameters.
  std::atomic<float> span{32767.5f};  // half span h; also set by a modulated bit tick
  std::atomic<float> resolution{4.0f};
  std::atomic<float> dividerOctaves{0.0f};
  std::atomic<float> cutoffPosition{1.0f};
  std::atomic<float> resonance{0.0f};
  std::atomic<int32_t> dividerMode{kSlide};
  std::atomic<int32_t> filterType{kLowPass};
  std::atomic<bool> dither{false}, autoVolume{true}, postDivider{false};

  Channel left, right;
  float trackerCoef = 5.0f / 44100.0f;
  float level = 0.01f;
  float levelDecay = 0.0f;
  float dividerSamples = 1.0f;
  float counter = 0.0f;
  float average = 1.0f, averageRest = 0.0f;
  float cutoffBlock = 1.0f;

  float workL[kMaxBlock] = {};
  float workR[kMaxBlock] = {};
};
