#pragma once

// The filter section's two level curves (cutoff position to stage coefficient, and to the
// band filter's coefficient), which depend only on the sample rate. Every bank at one rate
// reads one shared pair: under audio-rate filter FM a voice sweeps both whole curves (16 KB)
// every block, and a private pair per voice took 512 KB of cache at 32 voices, the whole
// second-level cache of some processors.
struct LevelCurves {
  static constexpr int kPoints = 2048;
  alignas(64) float stage[kPoints];
  alignas(64) float band[kPoints];

  // Fills both curves for `rate` (a rate of zero or below takes the factors of 44.1 kHz).
  void build(float rate);

  // The shared pair for `rate`, made on first use, with one more holder: it stays until its
  // last holder releases it (the library may be unloaded after that, so nothing is left
  // behind). nullptr when no shared pair can be had: the table of rates is full, its lock was
  // not given within its bounded wait, or the memory was refused. Neither is called from the
  // audio thread; a bank releases a pair only once its audio thread cannot read it.
  static const LevelCurves* acquire(float rate);
  static void release(const LevelCurves* pair);
  // All zeros: what a bank reads before it has a rate.
  static const LevelCurves& zeros();
  // How many rates have a shared pair (at most kSharedRates).
  static int sharedCount();
  static constexpr int kSharedRates = 32;
};
