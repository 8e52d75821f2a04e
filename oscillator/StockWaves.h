#pragma once
#include "oscillator/LevelArray_c.h"

// The built-in harmonic profiles: 101 entries of 256 linear amplitudes (harmonics
// 1..256, harmonic 256 always 0). Entries 0..29 follow rules of the 1/k family (sine,
// triangle, saw, square, ...); 30..100 are sparse hand-set profiles of the first 32
// harmonics.
struct StockWave {
  static constexpr int kCount = 101;
  static constexpr int kHarmonics = 256;
  // Amplitudes of entry index (limited to 0..100); element k - 1 is harmonic k.
  static const float* amplitudes(int index);
  // A 257-point wave curve with phases from the entry: levels from the amplitudes (sign
  // dropped, 0 = silent), phases 0 except the triangle's k mod 4 = 3 harmonics (0.5).
  static void buildCurve(int index, LevelArray_c& dest);
};

// Filter-shape preset 0..13 (any other number: the flat curve) on 241 bands.
//  0 flat; 1..3 low-pass slope 30/12/24; 4..6 high-pass slope 30/12/24;
//  7..9 band-pass 12/24/48; 10, 11 notch 12/24; 12, 13 comb 12/24 (all around band 120).
void filterShapePreset(int preset, LevelArray_c& dest);

// The basic odd-harmonic profile: harmonic 1 at 0 dB, odd k = 3..255 at 1/k, the rest silent.
void basicHarmonics(LevelArray_c& dest);

constexpr int kFilterPresetCount = 14;
