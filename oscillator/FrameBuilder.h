#pragma once
#include "oscillator/FrameStore.h"

class LevelArray_c;

// Semitone bin and weight of each harmonic k = 1..256 on the Filter's band grid: s(k) is
// the smallest semitone at or above harmonic k, w(k) is 1 when the harmonic lies on that
// semitone and falls linearly to 0 toward the semitone below.
class SemitoneMap {
public:
  void build();
  int bin(int k) const { return bin_[k]; }
  float weight(int k) const { return weight_[k]; }

private:
  int bin_[frames::kHarmonics + 1] = {-1};
  float weight_[frames::kHarmonics + 1] = {1.0f};
};

// Adds up the pitch frames of one wave from the shared sine bank (additive synthesis,
// harmonics added from the top BandLevel down so each harmonic is added once per frame
// and each smaller BandLevel is a decimated copy of the running sum).
class FrameBuilder {
public:
  // wave: 257 points with phases, filter: 241 points, both already normalised.
  // Builds frames first..last (limited to 0..216) into store. Frames whose harmonic
  // amplitudes equal those of the frame before are copied rather than summed again
  // (same arithmetic, same result).
  void build(FrameStore& store, const LevelArray_c& wave, const LevelArray_c& filter,
             const SemitoneMap& map, const float* const* sines, int first, int last);

  // The amplitudes (already scaled by 0.01 and with the small-amplitude cut applied, so
  // 0 means "not added") of frame i; harmonic k at index k. Exposed for tests.
  static void frameAmplitudes(int frame, const float* waveGain, const float* filterGain,
                              const SemitoneMap& map, float* t);

  // Sum of one frame into out (12,288 floats): the BandLevels as the store holds them.
  static void sumFrame(const float* t, const int* shift, const float* const* sines, float* out);

private:
  alignas(64) float frame_[frames::kFrameFloats];
};
