#pragma once
#include "oscillator/LevelArray_c.h"

// Fit of harmonics 1..128 to one cycle of a waveform, by analysis through synthesis: the
// cycle is brought to 512 points, then each harmonic's phase and level are searched step by
// step so that the squared difference between the synthesised cycle and the target shrinks.
// The result is a 257-point wave curve with phases (point h = harmonic h), loudest at 0 dB.
struct HarmonicAnalysis {
  static constexpr int kPoints = 512;
  static constexpr int kHarmonics = 128;

  double sine[kPoints] = {};     // sin(j x 2 pi / 512)
  double target[kPoints] = {};   // the resampled input cycle, mean removed, peak 1
  double current[kPoints] = {};  // synthesis of the result
  double trial[kPoints] = {};    // synthesis with one harmonic's level on trial
  double cyclePeak = 0.0;        // peak of the resampled cycle before its scaling
  bool done = false;             // set when a fit has finished
  static constexpr double kSilentPeak = 1e-6;  // below this (-120 dB) a cycle is silence
  LevelArray_c result{257, true};

  HarmonicAnalysis();
};

// Does nothing for a missing input or n <= 0. input[n] must be readable (the audio loader
// pads its buffers with zeros). Clears the done flag first, so a fit that could not run
// never leaves an earlier result looking fresh.
void fitHarmonics(HarmonicAnalysis& a, const float* input, int n);
void resampleCycle(HarmonicAnalysis& a, const float* input, int n);
void fitHarmonicLevels(HarmonicAnalysis& a);
const double* synthesizeCycle(HarmonicAnalysis& a);
double fitError(const HarmonicAnalysis& a);
double trialFitError(HarmonicAnalysis& a, int h, double change);
