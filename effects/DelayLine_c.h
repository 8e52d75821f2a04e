#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "effects/EffectParamRow.h"
#include "effects/VariatorBase_c.h"
#include "framework/Part_c.h"
#include "framework/Parameter_c.h"
#include "framework/SynthServices.h"

// A power-of-two float ring of the delay effects: N + 17 floats (the 16 beyond N keep an
// interpolated read just past the end harmless), indexed with the mask. Positions are
// unwrapped sample counts; the mask does the wrapping.
class DelayLine_c {
public:
  DelayLine_c() = default;
  DelayLine_c(const DelayLine_c&) = delete;
  DelayLine_c& operator=(const DelayLine_c&) = delete;
  ~DelayLine_c() { release(); }

  // A ring of n floats (n a power of two), replacing the old one; false when it failed (then
  // the line holds nothing).
  bool allocate(int32_t n);
  void release();
  // Zeroes the N samples.
  void clear();

  bool valid() const { return ring != nullptr && size > 0; }
  int32_t length() const { return size; }
  uint32_t ringMask() const { return mask; }
  const float* samples() const { return ring; }

  float read(double position) const { return readInterpolated(ring, position, mask); }
  void write(int64_t index, float x) { ring[static_cast<uint32_t>(index) & mask] = x; }

private:
  float* ring = nullptr;
  int32_t size = 0;
  uint32_t mask = 0;
};

// Rings of n floats for every line; when one fails all are released and the result is false.
bool allocateRings(int32_t n, std::initializer_list<DelayLine_c*> lines);
void releaseRings(std::initializer_list<DelayLine_c*> lines);
void clearRings(std::initializer_list<DelayLine_c*> lines);

// The smallest power of two, from 1, not below n (1 << 30 at most).
int32_t ringSizeFor(double n);

// x limited to lo..hi; NaN gives lo, so a broken modulation value cannot reach a position.
inline float clampSafe(float x, float lo, float hi) { return x > lo ? (x < hi ? x : hi) : lo; }
inline double clampSafe(double x, double lo, double hi) { return x > lo ? (x < hi ? x : hi) : lo; }

// What a filtered feedback loop may write into its line (60 dB above full scale). A high-pass
// in a loop can lift a sample's worth by up to twice its level, and times that jump every
// block make the loop time-varying, so its steady-state stability is no bound on its level;
// this is. Playing material stays far below it.
constexpr float kLoopLimit = 1000.0f;
inline float loopLimited(float x) { return clampSafe(x, -kLoopLimit, kLoopLimit); }

// Adds x at the output cursor and moves on. The delay-based effects always add into their
// output bus (only the master stages store in place), so their sample loops add directly
// instead of going through the per-sample virtual hook.
inline void mixInto(float*& out, float x) { *out++ += x; }

// 32^x of a modulation value, the value first limited to -2..2.
inline float modFactor(float x) { return static_cast<float>(pow32Approx(clampSafe(static_cast<double>(x), -2.0, 2.0))); }

// The read speed of a delay head that glides to its target: half the old speed plus half
// the step that closes the distance in 8 samples, within 0.25..4 samples per sample.
inline double glideSpeed(double target, double position, double previous) {
  return clampSafe(((target - position) * 0.125 + previous) * 0.5, 0.25, 4.0);
}

// The wet/dry law of the delays: the first half of the wet range fades the delayed signal in
// under a full dry signal, the second half fades the dry signal out.
inline void delayWetDryGoals(float wetBlock, float mod, float& wetGoal, float& dryGoal) {
  const float c = clampSafe(wetBlock * 2.0f + mod, 0.0f, 2.0f);
  wetGoal = c < 1.0f ? c : 1.0f;
  dryGoal = c <= 1.0f ? 1.0f : 2.0f - c;
}

// Entry texts shared by the effects.
extern const char kEffectOffOn[];         // "Off", "On "
extern const char kDelaySyncTexts[];      // " Off" and note lengths 1/2 .. 5/8 (values 3..22)
extern const char kLfoSyncTexts[];        // " Off" and note lengths 16/1* .. 15/16 (values -13..26)

// Cycles per second of a note length at the host's tempo (the synth's view of it when there
// is one); 0 for a length that gives no finite rate.
double noteRateAtTempo(SynthServices* synth, int32_t lengthIndex);
