#pragma once
#include <atomic>
#include <cstdint>

#include "effects/VariatorBase_c.h"

// A value that glides to its target in 8 samples: the control tick sets the increment, the
// sample tick adds it.
struct SmoothedValue {
  float value = 0.0f;
  float increment = 0.0f;
  // Increment = (target - value) / 8, limited to -limit..limit (no limit when limit <= 0).
  void aim(float target, float limit) {
    float d = (target - value) * 0.125f;
    if (limit > 0.0f) d = d < -limit ? -limit : (d > limit ? limit : d);
    increment = d;
  }
  float step() { return value += increment; }
};

// One-hundredth of the way towards the target: the per-block smoothing of block-rate values.
inline void smoothPerBlock(float& smoothed, float target) { smoothed += (target - smoothed) * 0.01f; }

// The insert-effect base: up to eight modulation inputs read once per control tick (every 8
// samples), the block skeleton that runs the ticks and the per-sample work, bypass, silent
// advance and the protocol by which effects with delay lines hold their memory only while
// they are an FX slot's effect.
//
// Delay-line memory: the audio thread raises `processing` before it tests `active` and lowers
// it at the end of every block; the GUI thread clears `active` before it waits for
// `processing` to drop. Both are sequentially consistent atomics, so either the block sees
// the effect inactive or the GUI thread sees the block running and waits: no block can read
// lines that are being freed or replaced.
class VariatorInst_c : public VariatorBase_c {
public:
  static constexpr int kMaxModInputs = 8;
  static constexpr int kControlPeriod = 8;
  static constexpr float kWetSlewLimit = 0.01f;   // wet, dry, feedback, balance per sample
  static constexpr float kPanSlewLimit = 0.001f;  // pan and stereo width per sample

  VariatorInst_c();
  ~VariatorInst_c() override;

  // The block skeleton: begin, per-block smoothing, bus pointers, rewind the inputs, then per
  // run of at most 8 samples a control tick, the effect's control update and the per-sample
  // work, commit, end, rebase.
  void processBlock(int n) override;

  // Part_c.
  void restart() override;         // clears the lines and asks for a reset
  void enable() override;          // effects with lines allocate them here
  void disable() override;         // ... and free them here, after the running block
  void setSampleRate(float rate) override;

  // Time-dependent state moves on by n samples without audio; nothing in the base.
  virtual void advanceSilent(int n);
  // Adds a + b at the output cursor and advances it.
  virtual float* addSum(float*& out, float a, float b);
  // True when input i adds to its parameter (default buffer SharedZeroBlock), false when it
  // multiplies it (SharedOneBlock).
  virtual bool isModInputAdditive(int i) const;
  // Input i reads `buffer` (one value per control tick) from the next block on. Ignored for
  // i outside the input count or while the part is not attached to a synth.
  virtual void connectModInput(int i, const float* buffer);
  virtual void resetModInputs();
  virtual void rewindModInputs();
  virtual void controlTick();
  // The per-sample smoothing step; returns the dry gain (1 - smoothed wet in the base).
  virtual float sampleTick();

  // Input i back to the default buffer of its kind.
  void disconnectModInput(int i);
  int modInputCount() const { return modCount; }
  const float* modInputStart(int i) const;
  int32_t controlCounter() const { return counter; }
  // 0.03 x 32^(2p - 1) x the rate factor^0.93: the coefficient of a one-pole low-pass for a
  // position p in 0..1.
  double onePoleCoefficient(double p) const;

  // Delay-line memory. allocateLines waits for a block in progress, frees the old lines,
  // allocates new ones for `rate`, clears them and recomputes the active flag. False when
  // the allocation failed or the block did not end (then nothing was freed).
  bool allocateLines(float rate);
  bool holdsLines() const { return linesHeldWhileEnabled; }

  float wetLevel() const { return wet.value; }
  float wetPerBlock() const { return wetBlock; }

protected:
  // The next value of input i (one per control tick); 0 for an index outside 0..7.
  float nextModValue(int i);
  void setModInputCount(int n);
  // The declaration of a stage without user parameters: one "Version" row.
  void declareVersionOnly(ParaSet_c** slot, int copies);
  // Effects whose lines exist only between enable and disable set this in their constructor;
  // it also clears the enabled flag, so no lines are held until the slot selects the effect.
  void setHoldsLines(bool on);
  // Clears `active` and waits (5 ms sleeps) until no block runs; false when the block did not
  // end within Part_c::kDisableWaitMs.
  bool quiesce();

  // Hooks of the skeleton.
  virtual bool allocateLineMemory(float rate);  // new lines for the rate; the old are freed
  virtual void freeLineMemory();
  virtual void smoothBlock();                   // per-block smoothing (the wet level)
  virtual void controlUpdate(int remaining);    // the effect's own control-rate work
  // Per-sample work of count (1..8) samples: reads the inputs and adds into the outputs,
  // advancing all four cursors. The base calls sampleTick and processFrame per sample.
  virtual void processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count);
  virtual void processFrame(float inL, float inR, float dry, float*& outL, float*& outR);
  virtual void advanceRun(int count);           // silent counterpart: sampleTick per sample
  virtual void afterBlock();                    // rebasing of delay positions
  // Steps 1-4 of a block for effects with a skeleton of their own: begin, the active test,
  // per-block smoothing, the bus pointers, n bounded by the buses, rewind the inputs. False
  // (with the block ended) when there is nothing to process.
  bool beginStereoBlock(int& n, float*& inL, float*& inR, float*& outL, float*& outR);
  // The silent skeleton an effect's advanceSilent can call: begin, per-block smoothing, the
  // ticks and advanceRun, end, afterBlock. Nothing while inactive.
  void advanceSkeleton(int n);
  // Whether the lines may hold anything but zeros: new lines, or a block has run since they
  // were last cleared. A program load restarts its effects on the loading thread, and the
  // switch-off that came with it restarts them again on the audio thread at the next block:
  // a clearBuffers that asks this first leaves that second time lines of zeros as they are
  // (a megabyte or more, a fifth of a 64-sample block's time).
  bool linesMayHoldSound() const { return linesUsed.load(std::memory_order_relaxed); }
  void linesNowClear() { linesUsed.store(false, std::memory_order_relaxed); }

  // From the parameters: written where parameter changes are applied, read by the audio thread.
  std::atomic<float> wetTarget{0.0f};
  float wetBlock = 0.0f;   // per-block smoothed
  SmoothedValue wet;       // per-sample smoothed

private:
  std::atomic<const float*> modStart[kMaxModInputs];
  const float* modRead[kMaxModInputs] = {};
  int32_t modLeft[kMaxModInputs] = {};  // values left in the buffer being read
  int32_t modCount = 0;
  int32_t counter = 0;
  bool linesHeldWhileEnabled = false;
  std::atomic<bool> linesUsed{true};
};
