#pragma once
#include <atomic>
#include <cstdint>

#include "effects/VariatorInst_c.h"

class Instrument_c;

// Tempo-synced 16-step gate with an on/off pattern per channel: a '1' step passes the
// signal, a '0' step lowers it by the depth; gain changes are smoothed so the gate does not
// click. The patterns can be linked or cross-linked. On the owning instrument's request the
// step position locks to the host's song position, so that step 1 falls on the bar grid.
class Gator6_c : public VariatorInst_c {
public:
  static constexpr int32_t kId = partId("VGT5");
  enum Param : int { kVersion = 0, kLeftPattern, kRightPattern, kFrequency, kSmooth, kLink, kUnusedWet, kWet, kParamCount };
  enum Input : int { kInWet = 0, kInSmooth, kInputCount };
  enum LinkMode : int32_t { kLinkOff = 0, kLinked = 1, kCrossLinked = 2 };
  static constexpr int kSteps = 16;
  static constexpr const char* kDefaultPattern = "1010101010101010";

  Gator6_c();

  void reset() override;
  void update(int reason, int copy, int index) override;
  void resetState() override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kId; }
  bool isTempoSynced() const override { return true; }
  void parameterChanged(int copy, int index) override;
  void processBlock(int n) override;
  void controlTick() override;
  // '1' becomes '0', every other character '1', in place.
  virtual void invertPattern(char* text);

  // The instrument whose transport position the lock reads (not owned).
  void setOwner(Instrument_c* owner) { instrument = owner; }
  // Locks the step position to the host's song position at the next block.
  void requestResync() { resync.store(true, std::memory_order_relaxed); }
  bool resyncPending() const { return resync.load(std::memory_order_relaxed); }
  // Moves the step position onto the host's song position; false when the host gave no bar
  // length (the request stays and the next block tries again).
  bool syncToHost();

  int32_t stepIndex() const { return step; }
  double position() const { return pos; }
  double stepLength() const { return length.load(std::memory_order_relaxed); }
  float gain(int channel) const { return channel == 0 ? gainL : gainR; }
  // Bit i set: step i of that channel's pattern is '1'.
  uint32_t patternBits(int channel) const { return (channel == 0 ? maskL : maskR).load(std::memory_order_relaxed); }
  float lookAhead() const { return ahead.load(std::memory_order_relaxed); }
  float slopeBase() const { return slopeBaseValue.load(std::memory_order_relaxed); }

protected:
  void smoothBlock() override {}
  void controlUpdate(int remaining) override;  // the step and gain targets
  void processFrame(float inL, float inR, float dry, float*& outL, float*& outR) override;
  void afterBlock() override;

private:
  static uint32_t bitsOfPattern(const char* text);
  void copyPartner(int copy, int from, int to, bool invert);

  std::atomic<bool> resync{false};
  Instrument_c* instrument = nullptr;
  int32_t step = 0;
  float gainL = 1.0f, gainR = 1.0f;
  float incL = 0.0f, incR = 0.0f;
  float targetIncL = 0.0f, targetIncR = 0.0f;
  std::atomic<uint32_t> maskL{0}, maskR{0};
  std::atomic<float> ahead{0.0f};          // samples
  std::atomic<double> length{0.0};         // step length in samples; 0 until the first update
  std::atomic<double> noteQuarters{0.5};  // step length in quarter notes
  std::atomic<float> wetParameter{0.0f};
  std::atomic<float> slopeBaseValue{0.05f};
  // Samples since the last re-base. In double: a float position stops counting single
  // samples after 2^24 of them (about 6 minutes at 44.1 kHz) and the steps drift.
  double pos = 0.0;
  float depth = 0.0f;
  float slope = 0.0f;
  int32_t blockFrames = 0;
};
