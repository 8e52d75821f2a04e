#pragma once
// Eight-lane (AVX2 and AVX-512) forms of the oscillator bank's two widest passes, for processors that
// have them. Each computes every value with the same operations in the same order as the
// four-lane path, so the two agree to the bit; the caller picks one per run.
#include <cmath>
#include <cstdint>

#include "oscillator/render/SampleFormulas.h"

namespace genveltrane {

// Where a run's group inputs and outputs lie (a group from sample i reads them from i).
struct LaneGroup {
  const float* amGain;
  const float* level;
  const float* fr;
  const float* panWidth;
  const float* pan;
  const float* f;  // interpolation fractions of voice 0; voice u's start u * stride later
  int stride;
  int voices;
  float mixA, mixB, sideLevel, centreLevel;
  const float* panList;
  float* v0;
  float* raw0;
  float* sumL;
  float* sumR;
};

// Whether a voice's table positions need its unison term: a voice without detune adds a
// zero term (leaving it out changes no sum) unless the unison phases are not finite.
inline bool unisonTerm(double detune, const double* unison, int n) {
  return detune != 0.0 || !std::isfinite(unison[0]) || !std::isfinite(unison[n - 1]);
}

// Table positions of one unison voice for n samples (n a multiple of 4), with the eight-lane
// form where `wide`: p = unison x detune + phase + fm + offset + bias, then lanePosition's i0
// and f. No position form stores lanePosition's i1: it is (i0 + 1) & mask (the mask is a
// table length less one), which the reads take as i0 + 1 but where i0 is the mask (then 0),
// and a single read works out.
void voicePositions(bool wide, const double* unison, const double* phase, const double* fm, const double* offset,
                    double detune, const Warp& warp, int n, int* i0, float* f);

// The two-lane (SSE2) table positions of voices 0..voices-1 of a run in one call, with the
// shortcuts of wide::positionsVoices (below): voice u's detune[u] and withUnison[u], its outputs
// stride values after voice u - 1's. The four running states 16-byte aligned (a run's are).
void positionsVoices(const double* unison, const double* phase, const double* fm, const double* offset,
                     const double* detune, const bool* withUnison, int voices, int stride, const Warp& warp, int n,
                     int* i0, float* f);

namespace wide {

// Whether this build has the eight-lane forms and this processor can run them.
bool available();

// Table positions of one unison voice for n samples (n a multiple of 4): p = (unison x
// detune when withUnison) + phase + fm + offset + bias, then lanePosition.
void positions(const double* unison, const double* phase, const double* fm, const double* offset, double detune,
               bool withUnison, const Warp& warp, int n, int* i0, float* f);
// positions for voices 0..voices-1 in one call, voice u's detune[u] and withUnison[u], its
// outputs stride values after voice u - 1's.
void positionsVoices(const double* unison, const double* phase, const double* fm, const double* offset,
                     const double* detune, const bool* withUnison, int voices, int stride, const Warp& warp, int n,
                     int* i0, float* f);

// The band positions of a run of 16 samples under filter FM at audio rate: each sample's band
// state (the state before plus the ramp), its position (state - 48 x filterFm[i]), the
// position limited (fetchAt, a NaN taken as 0), its frame (the whole part) and frame fraction
// (fraction), with the operations of the four-lane form. What it needs going in and gives
// back: the state, the position before the run (then the last sample's) and the frame before
// (then the last sample's whole part); bit i of moved: sample i's position differs from the one
// before it, of fetches: its whole part differs from the one before it.
struct BandRun {
  double state, before;
  int frame;
  unsigned moved, fetches;
};
void bandPositions(const float* filterFm, double ramp, BandRun& run, double* fetchAt, float* fraction);

// One group of eight samples that read one set of six tables; see the four-lane group in
// the block render.
struct Group {
  const LaneGroup* lanes;
  const float* const* tables;       // the six tables all eight samples read
  const float* const (*laneTables)[8];  // else: per table, the one of each sample
  const int* i0;  // table indices of voice 0; voice u's start lanes->stride later
  int mask;
  int first;    // the group's first sample
  int columns;  // groups of eight side by side from first (more than one only with tables)
};
template <bool Multi, bool FilterOn, bool RawEverySample>
void group8(const Group& g);

}  // namespace wide

// The AVX-512 forms (wide512::available(), FourOscillators.h) of the voices' table positions,
// eight samples to a register, and of the groups of eight samples' table reads: every value
// to the bit as the AVX2 forms.
namespace wide512 {
void positionsVoices(const double* unison, const double* phase, const double* fm, const double* offset,
                     const double* detune, const bool* withUnison, int voices, int stride, const Warp& warp, int n,
                     int* i0, float* f);
template <bool Multi, bool FilterOn, bool RawEverySample>
void group8(const wide::Group& g);
}  // namespace wide512
}  // namespace genveltrane
