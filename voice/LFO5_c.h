#pragma once
#include <cstdint>

#include "voice/Modulator_c.h"

class EnvLFOA_c;

// Supplies the random start pair of a shared LFO index (each value -1..1). With `reuse`
// set the source may hand back the pair it gave last.
class LfoStartSource {
public:
  virtual ~LfoStartSource() = default;
  virtual void getLfoStartValues(int32_t lfoIndex, bool reuse, float& r0, float& r1) = 0;
};

// What the instrument needs to run one shared phase per LFO index.
struct LfoSyncInfo {
  double rate = 0.0;        // cycles per audio sample
  double startPhase = 0.0;  // 0..1
  uint8_t songPosition = 0; // phase follows the song position
};

// The voice LFO: nine waveforms of up to 24 breakpoints, one straight output segment per
// breakpoint; Hz or tempo-synced rate with exponential rate modulation, symmetry, delay,
// attack, start phase, five polarities and a minimum segment length.
class LFO5_c : public Modulator_c {
public:
  enum Param : int {
    kVersion = 0, kWaveform, kFrequency, kFrequencySync, kDelay, kAttack, kSymmetry, kPhase, kPolar,
    kFormerFreeRun, kSmooth, kFreeRun, kParamCount
  };
  enum Waveform : int32_t { kSine = 0, kTriangle, kSawtooth, kPulse, kImpuls, kPeak, kNoise, kSampleHold, kRandomPulse, kWaveCount };
  enum Polar : int32_t { kNormal = 0, kUniPlus, kUniMinus, kCutPlus, kCutMinus };
  enum FreeRun : int32_t { kRunPhase = 0, kRunFree = 1, kRunSongPosition = 2 };
  enum PhaseState : int32_t { kStateDelay = -2, kStateAttack = -1, kStateRunning = 0 };
  static constexpr int kMaxPoints = 24;

  struct Wave {
    int32_t count = 0;
    int32_t half = 0;  // points before it form the first half of the cycle
    float level[kMaxPoints] = {};
    double duration[kMaxPoints] = {};  // fraction of the cycle
  };

  LFO5_c();

  virtual void setLegatoKeep(bool on) { legatoKeep = on; }
  virtual void setFadeInReset(bool on) { fadeInReset = on; }
  virtual void syncInfo(LfoSyncInfo& out) const;
  virtual void jumpToPhase(double phase);
  virtual void copyStateFrom(const LFO5_c& other);
  // +1 halves the rate (doubles every segment length), -1 doubles it.
  virtual void setRateModulation(float x);
  virtual double addPhaseOffset(double x);

  void update(int reason, int copy, int index) override;
  void noteOn(int copy, Note_c note, bool retrigger, bool legato) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override;  // 'ML05'
  void parameterChanged(int copy, int index) override;
  void nextSegment() override;

  // Owner bindings: the shared LFO index with the source of its random pair, and the
  // fade-in envelope this LFO starts when its delay ends (both may be null / -1).
  void bindShared(int32_t lfoIndex, LfoStartSource* source) { sharedIndex = lfoIndex; startSource = source; }
  void bindFadeIn(EnvLFOA_c* env) { fadeIn = env; }
  // One-shot: run once through the breakpoints, then hold the last level.
  void setOneShot(bool on) { oneShot = on; }

  double frequency() const;              // Hz, from copy 0
  double pointSamples(int32_t k) const;  // length of point k at the current rate, unmodulated
  float pointLevel(int32_t k) const;
  int32_t getPhaseState() const { return phaseState; }
  double getLengthFactor() const { return lengthFactor; }
  double getRemainder() const { return remainder; }
  double getCarry() const { return carry; }
  float getLastTarget() const { return lastTarget; }
  const Wave& getWave(int32_t w) const { return waves[w < 0 ? 0 : (w >= kWaveCount ? kWaveCount - 1 : w)]; }
  void buildWaveTables();

private:
  void goToPoint(int32_t p);
  void startAfterDelay();
  void refreshRandomPair(bool reuse);
  void setRandomLevels(float r0, float r1);
  int32_t phaseLength(int index) const;
  double pointWidth(int32_t k) const;
  int32_t freeRunMode() const;

  Wave waves[kWaveCount];
  int32_t phaseState = kStateDelay;
  int32_t elapsed = 0;
  int32_t attackLength = 0;
  float attackReciprocal = 0.0f;
  float lastTarget = 0.0f;
  double lengthFactor = 1.0;  // multiplies every segment length: 2^x of the rate exponent x
  double remainder = 0.0;
  double carry = 0.0;
  int32_t waveform = kTriangle;
  double symmetry = 0.5;
  double startPhase = 0.0;
  int32_t polarity = kNormal;
  float smooth = 1.0f;
  int32_t sharedIndex = -1;
  LfoStartSource* startSource = nullptr;
  EnvLFOA_c* fadeIn = nullptr;
  bool legatoKeep = false;
  bool fadeInReset = false;
  bool oneShot = false;
};
