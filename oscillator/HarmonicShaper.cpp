/*
 * Builds filter-like curves by adding dB offsets to the points of one stored level curve. Each
 * shape sends its offsets through addDb, so shapes stack on what the curve already holds. A new
 * curve is silent throughout, so setAllDb has to lay a level before any shape can show.
 */
#include "oscillator/HarmonicShaper.h"

#include <cmath>

void HarmonicShaper::setAllDb(float dB) {
  for (int i = 0; i < pointCount(); ++i) curve_.setLevelDb(i, dB);
}

// Without the range check, setLevelDb would limit a stray index to an end point and offsets would
// pile up there.
void HarmonicShaper::addDb(int i, double dB) {
  if (i < 0 || i >= pointCount()) return;
  curve_.setLevelDb(i, static_cast<float>(curve_.levelDb(i) + dB));
}

namespace {
// Soft knee below a corner whose level would be e dB on the straight slope.
double knee(double e) { return 40.0 * std::log10(1.0 - std::pow(10.0, e / 40.0)) - 0.25; }
}  // namespace

void HarmonicShaper::lowPassShape(int slope) {
  const int n = pointCount(), m = n / 2;
  const double perPoint = slope / 12.0;
  for (int i = m; i < n; ++i) addDb(i, -12.0 - (i - m) * perPoint);
  // With 241 points and slope 24, point 120 gets -12 dB, point 121 -14 and point 119 about -10.5.
  for (int i = m - 1; i >= m - 35; --i) addDb(i, knee(-12.0 - (m - i) * perPoint));
}

void HarmonicShaper::highPassShape(int slope) {
  const int n = pointCount(), m = n / 2;
  const double perPoint = slope / 12.0;
  for (int i = m; i >= 0; --i) addDb(i, -12.0 - (m - i) * perPoint);
  for (int i = m + 1; i <= m + 35; ++i) addDb(i, knee(-12.0 - (i - m) * perPoint));
}

void HarmonicShaper::bandPassShape(int start, int slope) {
  const int n = pointCount();
  const int w = slope / 12;
  double t = 0.0;
  // The step u grows to w and stays: slope 48 gives -1, -3, -6, -10, -14. This needs a slope of at
  // least 12.
  int u = 1;
  for (int i = start; i < n; ++i) {
    t -= u;
    addDb(i, t);
    addDb(n - 1 - i, t);  // the same point twice at the centre
    if (u != w) ++u;
  }
}

void HarmonicShaper::notchShape(int a, int depth) {
  const double f = depth / 12.0;
  double t = 0.0, c = 0.125, g = 1.015;
  for (int k = 1; k <= 18; ++k) {
    t -= c;
    c *= g;
    g *= 1.0325;
    addDb(a - 19 + k, f * t);
    addDb(a + 19 - k, f * t);
  }
  t -= c;
  addDb(a, f * t);
}

void HarmonicShaper::quadraticRollOff(int a) {
  for (int k = 1, i = a; i >= 0; ++k, --i) addDb(i, -0.5 * k * (k + 1));
}

void HarmonicShaper::parabolicDip(int a, int depth, int w) {
  if (w > 72) w = 72;
  for (int k = 1; k <= w; ++k) {
    // For depth 12 and w = 1 the centre gets -96 dB and each neighbour, at r = 1/2, -24.
    double r = static_cast<double>(w + 1 - k) / (w + 1);
    addDb(a - k, -8.0 * depth * r * r);
    addDb(a + k, -8.0 * depth * r * r);
  }
  addDb(a, -8.0 * depth);
}

void HarmonicShaper::combShape(int a, int depth) {
  for (int p = 0; p < depth / 6; ++p) quadraticRollOff(a - 6);
  parabolicDip(a + 12, depth, 16);
  parabolicDip(a + 36, depth, 8);
  parabolicDip(a + 48, depth, 4);
  parabolicDip(a + 54, depth, 2);
  parabolicDip(a + 57, depth, 1);
  parabolicDip(a + 59, depth, 1);
}
