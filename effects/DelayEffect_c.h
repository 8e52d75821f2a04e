#pragma once
#include <cstdint>

#include "effects/DelayLine_c.h"
#include "effects/EffectParamRow.h"
#include "effects/VariatorInst_c.h"

// What tells one delay's lines from another's.
struct DelayLayout {
  const EffectParamRow* rows;
  int rowCount;
  double (*ringFrames)(double rate);  // the ring size wanted at a rate (held to at least 11025 Hz)
  bool halfRingDelay;                 // maximum delay N / 2 - 16 instead of N - 16
  bool headsRestartOnClear;           // clearing also moves the heads back to the ring's start
};

// The delay family (modulated, stereo and ping-pong delays, flanger): power-of-two lines fed
// at one write index, read heads that follow their targets, the parameter table, the memory
// hooks, the silent advance and the rebase at the end of a block. Line and head counts are
// template arguments, so the per-sample loops step a fixed number of heads.
template <int Lines, int Heads>
class DelayEffect_c : public VariatorInst_c {
public:
  ~DelayEffect_c() override;

  void declareParameters(ParaSet_c** slot, int copies) override;
  void updateActive(int reason) override;
  void clearBuffers() override;
  bool isTempoSynced() const override { return true; }
  // The heads and the smoothing move on while the instrument is silent; the lines are neither
  // read nor written.
  void advanceSilent(int n) override;

  int32_t ringSize() const { return lines[0].length(); }
  float maximumDelay() const { return maxDelay; }
  // Distance of head h behind the write index, in samples.
  double headDistance(int h) const { return static_cast<double>(write) - pos[h]; }

protected:
  explicit DelayEffect_c(const DelayLayout& layout);

  bool allocateLineMemory(float rate) override;
  void freeLineMemory() override;
  void advanceRun(int count) override;
  void afterBlock() override;

  enum class Follow { Glide, Reach };
  // Speeds that take the heads towards the tick's targets: Glide within 0.25..4 samples per
  // sample, Reach exactly in 8 samples. A pending reset first puts each head 8 samples behind
  // its target (so nothing glides in from a stale place) and silences the wet share.
  void steerHeads(const double (&targets)[Heads], Follow follow);
  // The start of each delay's reset: a reset pending, the wet and dry shares from 0, the
  // per-block wet at its target.
  void resetSmoothing();
  // The delays' wet/dry law for this tick (mod: the wet input): the first half of the wet range
  // fades the delayed signal in under a full dry signal, the second half fades the dry out.
  void aimWetAndDry(float mod);
  // One sample on: the write index and every head.
  void advanceHeads() {
    ++write;
    for (int h = 0; h < Heads; ++h) pos[h] += speed[h];
  }

  const Parameter_c* values = nullptr;
  DelayLine_c lines[Lines];
  float maxDelay = 0.0f;
  int64_t write = 0;
  double pos[Heads] = {};
  double speed[Heads] = {};
  SmoothedValue dry;  // the dry share (the flanger derives its own from the wet)

private:
  void restartHeads();

  const DelayLayout layout;
};

extern template class DelayEffect_c<2, 2>;
extern template class DelayEffect_c<4, 3>;
