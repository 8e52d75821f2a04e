#pragma once
// The four oscillators of one voice side by side, lane k = oscillator k, for one control
// step: what the sample kernel of the cross-modulated render and the shared filter section
// (low-pass stages, band filter, pan and gain, left and right of all four in eight lanes)
// read and leave. The kernels themselves are in FourOscillatorKernels.h, built for SSE2
// (CrossModRender.cpp), AVX2 (KernelsAvx2.cpp) and AVX-512 (KernelsAvx512.cpp); README.md in
// this folder maps them.
#include <cstdint>

class WaveROMVeltrane_c;

namespace genveltrane {

constexpr int kQuadStep = 16;  // rendered samples of a control step
constexpr int kQuadUnison = 6;
constexpr int kQuadSlots = 4;    // cross-modulation slots of an oscillator
constexpr int kQuadTargets = 5;  // AM, FM, PM, filter FM, filter RM

struct alignas(32) Quad {
  // ---- the step's modes; masks are all ones in the lanes they hold for.
  alignas(32) int32_t run[4];  // the lane runs in this pass
  alignas(16) int32_t filterOn[4], multi[4], resOn[4], lowPassOn[4];
  alignas(16) int32_t stage[4][4];  // [stage][lane]: low-pass stage st belongs to the lane's chain
  alignas(16) int32_t voiceOn[kQuadUnison][4];
  int maxVoices = 1;
  int firstStage = 4;  // the first stage any lane runs
  bool anyResonance = false, anyLowPass = false;
  // The filter pass carries every sample's low-pass lanes along the stages even where they are
  // the same at every sample (for tests that hold the two forms equal).
  bool carryLanes = false;
  // ---- constant through the step
  alignas(16) float mixA[4], mixB[4], cutoff[4], lpOffset[4], dampingBase[4], resonance[4], paramLevel[4];
  alignas(16) float sideLevel[4], centreLevel[4];
  alignas(16) float panList[kQuadUnison][4];
  alignas(32) double detune[kQuadUnison][4];
  alignas(32) double step[4], breakPoint[4], slope1[4], slope2[4], stepFactor[4];
  alignas(16) int32_t mask[4];
  // ---- the chains the targets do not move, per sample [j][lane]
  alignas(32) double phase[kQuadStep][4], unison[kQuadStep][4], pmState[kQuadStep][4], bandState[kQuadStep][4];
  alignas(16) float amplitude[kQuadStep][4], level[kQuadStep][4], gain[kQuadStep][4], pan[kQuadStep][4];
  alignas(16) float panWidth[kQuadStep][4];
  const float* hpCoef = nullptr;  // the FM high-pass coefficient per sample
  // ---- running states
  alignas(32) double fmPhase[4], fmHighPass[4], lastBandPosition[4];
  alignas(16) int32_t lastFrame[4];
  alignas(16) float frameFraction[4];
  const float* tables[6][4];  // the six tables of each lane's frame pair
  // What the reads use: 0 and 1 the unfiltered pair; 2..5 the filtered frames, or for a lane
  // whose filter stage is bypassed the unfiltered pair again (0, 0, 1, 1), read with a frame
  // fraction of 0. And the first value of each (a position in the last point wraps to it).
  const float* reads[6][4];
  alignas(16) float firsts[6][4];
  alignas(32) double lp[4][8];  // low-pass stage states (float values): [stage][left 0..3, right 4..7]
  alignas(32) float bandH[8], bandB[8], bandL[8];
  WaveROMVeltrane_c* stores[4];
  const float* stageCurve = nullptr;
  const float* bandCurve = nullptr;
  // ---- routing: per slot, the source each lane reads and its amount for each target type
  // (0 where the slot's route is of another type or absent).
  struct Slot {
    alignas(16) int32_t source[4];
    alignas(16) float amount[kQuadTargets][4];
    bool uses[kQuadTargets];
  };
  Slot slots[kQuadSlots];
  int slotCount = 0;
  // The eight cross-modulation outputs per sample: row j is what sample j reads, sample j
  // writes row j + 1 (its lanes only).
  float (*sources)[8] = nullptr;
  // ---- what the step leaves: bus outputs (limited), left 0..3 and right 4..7.
  alignas(32) float out[kQuadStep][8];
};

// The batched render's per-sample inputs of the filter section, [j][lane]; with steady
// targets the filter FM and RM hold one value per lane for the whole step (steadyFilterFm,
// steadyFilterRm), else one per sample.
struct alignas(32) QuadFilterIn {
  alignas(16) float v[kQuadStep][4], raw[kQuadStep][4], sumL[kQuadStep][4], sumR[kQuadStep][4];
  alignas(16) float pan[kQuadStep][4], gain[kQuadStep][4], filterFm[kQuadStep][4], filterRm[kQuadStep][4];
  alignas(16) float steadyFilterFm[4], steadyFilterRm[4];
  bool steadyTargets = true;
  // Lanes whose OSC output the sources hold already (written sample by sample before).
  alignas(16) int32_t oscGiven[4] = {};
};

// A filter pass of the batched render kept for the step after, whose raw pass runs in its
// loop (GenVeltrane_c::renderCrossModulated); with the route balances and the sources rows
// the pass writes, for its bus writes and the last outputs afterwards.
struct alignas(32) DeferredFilter {
  Quad q;
  QuadFilterIn in;
  alignas(16) float balance[4][kQuadStep];
  float rows[kQuadStep + 1][8] = {};
  unsigned lanes = 0, oscGiven = 0;
  int first = 0, count = 0;
  bool pending = false;
};

// Silence for lanes that do not run (their reads go here).
extern const float kQuadSilence[4];

// SSE2 forms (every x86 processor this builds for), AVX2 forms (wide::available()) and
// AVX-512 forms (wide512::available(): the AVX2 ones with 32 registers and one-instruction
// limits, the same values to the bit).
// filtersWithRaw: a filter pass with the raw pass of the next step in its loop (see
// RawLanePass.h), rawCount samples of it.
struct RawPass;
namespace quad {
void samples(Quad& q, int count);
void filters(Quad& q, const QuadFilterIn& in, int count);
void filtersWithRaw(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount);
}  // namespace quad
namespace wide {
void quadSamples(Quad& q, int count);
void quadFilters(Quad& q, const QuadFilterIn& in, int count);
void quadFiltersWithRaw(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount);
// Lane k's bus outputs of a whole step of a filter pass (out: rows of eight, left k, right
// 4 + k) added onto its buses, lane after lane as the samples add them: route 1 weighted
// 2 - balance[j], route 2 balance[j].
struct LaneBuses {
  float *l1, *r1, *l2, *r2;
  const float* balance;
};
void busWrites(const float (*out)[8], const LaneBuses* buses, unsigned lanes);
// Per-sample arrays of four lanes (columns[a][k]: lane k's samples) side by side: rows[a][j]
// takes sample j of the four, for samples 0..n-1 (n a multiple of four), of the arrays a
// (0..7) whose bit is set in `which`.
void lanesToRows(const float* const (*columns)[4], float (*const* rows)[4], unsigned which, int n);
}  // namespace wide
namespace wide512 {
bool available();
void quadSamples(Quad& q, int count);
void quadFilters(Quad& q, const QuadFilterIn& in, int count);
void quadFiltersWithRaw(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount);
}  // namespace wide512

}  // namespace genveltrane
