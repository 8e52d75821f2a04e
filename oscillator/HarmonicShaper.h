#pragma once
#include "oscillator/LevelArray_c.h"

// Level shaping around a centre point: each operation adds dB offsets to the levels of its
// curve (points outside 0..n-1 are skipped). 12 points per octave, so a slope S in dB per
// octave becomes S / 12 dB per point. The filter-shape presets are built from these.
class HarmonicShaper {
public:
  explicit HarmonicShaper(int n, bool hasPhase = false) : curve_(n, hasPhase) {}

  LevelArray_c& curve() { return curve_; }
  const LevelArray_c& curve() const { return curve_; }
  int pointCount() const { return curve_.pointCount(); }

  void setAllDb(float dB);
  void addDb(int i, double dB);

  void lowPassShape(int slope);
  void highPassShape(int slope);
  void bandPassShape(int start, int slope);
  void notchShape(int centre, int depth);
  void quadraticRollOff(int top);
  void parabolicDip(int centre, int depth, int width);
  void combShape(int centre, int depth);

private:
  LevelArray_c curve_;
};
