#pragma once
#include <atomic>
#include <cstdint>

#include "effects/VariatorInst_c.h"

// The "FILTER" effect of the FX slots: a stereo 12 dB state-variable filter (low-pass,
// high-pass, band-pass or band-reject) with a soft saturation of its input and of its band
// state, a cutoff swept by a triangle LFO (free in Hz or a note length at the current
// tempo), a level for the filtered share and a wet/dry mix.
class GloFil6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VGF5");
  enum Param : int {
    kVersion = 0, kOnOff, kUnusedWet, kType, kSaturation, kCutoff, kResonance, kModSpeed, kModDepth, kLevel,
    kFrequency, kWet, kParamCount
  };
  enum Input : int { kInWet = 0, kInDrive, kInCutoff, kInResonance, kInVolume, kInRate, kInDepth, kInputCount };
  enum Type : int32_t { kLowPass = 0, kHighPass, kBandPass, kBandReject };
  // Entries of the note-length lists of the effects: off and every note length.
  static const char kSyncTexts[];

  // The band state of the state-variable filters, softly limited: b - 0.02 b^3 up to its
  // turning point at |b| = sqrt(1 / 0.06), held there beyond, so it stays monotonic and
  // within +-2.72 for any state.
  static double limitBand(double band) {
    constexpr double kTurn = 4.08248290463863;  // sqrt(1 / 0.06)
    const double b = band < -kTurn ? -kTurn : (band > kTurn ? kTurn : band);
    return b - 0.02 * b * b * b;
  }
  // The state of one channel of the state-variable filter and its step for a given input,
  // damping d and coefficient k: the band state softly limited, then high, band and low.
  struct Svf {
    double low = 0.0, high = 0.0, band = 0.0, notch = 0.0;
  };
  static void svfStep(Svf& f, double input, double d, double k) {
    const double b = limitBand(f.band);
    f.high = input - f.low - d * b;
    f.band = f.high * k + b;
    f.low = f.band * k + f.low;
  }
  // The activity rule of the filter-based effects: parameters and a rate above 11000 Hz.
  static bool canRun(const ParaSet_c* set, float rate) { return set != nullptr && rate > 11000.0f; }

  GloFil6_c();

  void setSampleRate(float rate) override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void updateActive(int reason) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kId; }
  void processBlock(int n) override;
  void advanceSilent(int n) override;
  bool isModInputAdditive(int i) const override { return i != kInVolume; }
  void controlTick() override;
  float sampleTick() override;

  // What the signal path works from, for tests.
  double cutoffCoefficient() const { return coefficient; }
  float baseCutoffCoefficient() const { return baseCoefficient; }
  float damping() const { return damp; }
  float saturation() const { return sat; }
  float level() const { return lvl.value; }
  float depth() const { return lfoDepth; }
  double lfoIncrement() const { return lfoInc; }
  double baseLfoIncrement() const { return baseLfoInc.load(std::memory_order_relaxed); }
  float cutoffPosition() const { return cutoffPos.load(std::memory_order_relaxed); }
  float smoothedCutoffPosition() const { return cutoffSmoothed; }

protected:
  void smoothBlock() override;
  void controlUpdate(int remaining) override;
  void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) override;

private:
  static void step(Svf& f, double x, double s, double d, double k);

  // From the parameters (written where parameter changes are applied).
  std::atomic<int32_t> type{kLowPass};
  std::atomic<float> satParam{0.0f};
  std::atomic<float> cutoffPos{1.0f};
  std::atomic<float> resonanceParam{0.0f};
  std::atomic<float> levelGain{0.0f};
  std::atomic<float> depthParam{0.0f};
  std::atomic<double> baseLfoInc{0.0};

  // Audio-thread state.
  static constexpr double kStartPhase = 0.25;
  double lfoPhase = kStartPhase;
  double lfoInc = 0.0;
  float dryGain = 0.0f;
  float sat = 0.0f;
  float cutoffSmoothed = 1.0f;
  float baseCoefficient = 0.0f;
  float damp = 0.0f;
  SmoothedValue lvl;
  float lfoDepth = 0.0f;
  double coefficient = 0.0;
  Svf left, right;
};
