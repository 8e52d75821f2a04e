#pragma once
#include <cstdint>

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
  FrameBuilder(const LevelArray_c& wave, const LevelArray_c& filter, const SemitoneMap& map);
  ~FrameBuilder();
  FrameBuilder(const FrameBuilder&) = delete;
  FrameBuilder& operator=(const FrameBuilder&) = delete;

  // The slots a block of this wave needs: frame 0 alone (it is normalised on its own), and
  // each frame from 1 on in the slot of the frame before when their harmonic amplitudes are
  // equal. Writes the slot of every frame and returns the number of slots. The amplitudes
  // it computes are kept for the builds that follow.
  int planSlots(uint8_t slotOf[frames::kFrames]) const;

  // Builds frames first..last (limited to 0..216) into store. Frames whose harmonic
  // amplitudes equal those of the frame before are copied rather than summed again (same
  // arithmetic, same result), or left alone when the store keeps both in one slot. Returns
  // the number of frames summed, or -1 when it had no memory to work in (the frames are
  // then not built).
  int build(FrameStore& store, const float* const* sines, int first, int last) const;

  // The amplitudes (already scaled by 0.01 and with the small-amplitude cut applied, so
  // 0 means "not added") of frame i; harmonic k at index k. Exposed for tests.
  static void frameAmplitudes(int frame, const float* waveGain, const float* filterGain,
                              const SemitoneMap& map, float* t);

  // Sum of one frame into out (12,288 floats): the BandLevels as the store holds them. False
  // without memory to work in.
  static bool sumFrame(const float* t, const int* shift, const float* const* sines, float* out);

  // The widest form the processor has: 16 lanes (AVX-512), 8 (AVX2) or 4, each giving the
  // same samples bit for bit. Tests and benchmarks choose narrower ones to compare
  // (useLanes: 4, 8 or 16; a form the processor lacks falls back to the next narrower).
  static int widestLanes();
  static void useLanes(int lanes);
  // A sum of many frames shares its groups of frames among up to four threads (one fewer than
  // the processors it may run on), each frame summed exactly as by one. Tests and benchmarks
  // choose the number (useThreads: 1..4; 0: as the processors allow).
  static void useThreads(int threads);

private:
  void amplitudes(int frame, float* t) const;
  // Frame i's amplitudes in the work memory (kept rows first..last, or computed now there);
  // null without memory.
  float* rows() const;
  // work: sumWorkBytes() of memory, page-aligned.
  static void sumFrames(int count, const float* const* amp, const int* shift, const float* const* sines,
                        float* const* out, unsigned char* work);
  static size_t sumWorkBytes();

  const SemitoneMap& map_;
  float waveGain_[frames::kHarmonics + 1];
  int shift_[frames::kHarmonics + 1];
  float filterGain_[241];
  // The amplitudes of every frame, then the sum's memory; taken when first needed. Rows
  // rowsFirst_..rowsLast_ hold their frames' amplitudes (they depend on nothing that changes).
  mutable WorkMemory* work_ = nullptr;
  mutable int rowsFirst_ = 0, rowsLast_ = -1;
};

namespace framesum {
struct ActiveHarmonics;
namespace wide {
bool available();
// sumFrames with eight-lane vectors (active: the harmonics of each group of frames; tile:
// tileFloats<8>() floats to work in).
void sumFrames(int count, const float* amp, const int* shift, const float* const* sines,
               const ActiveHarmonics* active, float* const* out, float* tile);
}  // namespace wide
namespace wide512 {
bool available();
// sumFrames with sixteen-lane vectors.
void sumFrames(int count, const float* amp, const int* shift, const float* const* sines,
               const ActiveHarmonics* active, float* const* out, float* tile);
}  // namespace wide512
}  // namespace framesum
