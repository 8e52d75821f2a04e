/*
 * Scales, sums, differences and centres float arrays in place, with no state kept between calls.
 * Normalising finds the peak first and then applies one gain, while the offset removal spreads its
 * correction so that the ends of the array are not shifted.
 */
#include "oscillator/SampleOps.h"

#include <cmath>

namespace sampleops {

float monoNormalizeGain(float peak) {
  float gain = peak > 1e-6f ? 1.0f / peak : 1000000.0f;
  // Only slightly low peaks, down to about 0.99, are let through; a peak above 1 is scaled down.
  if (gain >= 1.0f && gain <= 1.01f) return 1.0f;
  return gain;
}

float normalizeMono(float* v, int count) {
  if (!v || count <= 0) return 1.0f;
  float peak = 0.0f;
  for (int i = 0; i < count; ++i) peak = std::fmax(peak, std::fabs(v[i]));
  float gain = monoNormalizeGain(peak);
  if (gain == 1.0f) return 1.0f;
  for (int i = 0; i < count; ++i) v[i] *= gain;
  return gain;
}

void normalizeStereo(float* l, float* r, int count) {
  if (!l || !r || count <= 0) return;
  float hi = 0.0f, lo = 0.0f;
  for (int i = 0; i < count; ++i) {
    hi = std::fmax(hi, std::fmax(l[i], r[i]));
    lo = std::fmin(lo, std::fmin(l[i], r[i]));
  }
  float gTop = hi > 0.0f ? 1.0f / hi : 1000.0f;
  float gBottom = lo < 0.0f ? -1.0f / lo : 1000.0f;
  // The smaller gain keeps both sides within 1, and sharing it keeps the balance: 0.5 and -0.8
  // give 2 and 1.25, so 1.25.
  float g = std::fmin(gTop, gBottom);
  for (int i = 0; i < count; ++i) {
    l[i] *= g;
    r[i] *= g;
  }
}

float integrateSamples(float* v, int count) {
  if (!v || count <= 0) return 0.0f;
  for (int i = 1; i < count; ++i) v[i] += v[i - 1];
  return v[count - 1];
}

void differentiateSamples(float* v, int count) {
  if (!v || count < 2) return;
  // The first sample stays, so integrateSamples can rebuild the array, up to rounding.
  float prev = v[0];
  for (int i = 1; i < count; ++i) {
    float cur = v[i];
    v[i] = cur - prev;
    prev = cur;
  }
}

void removeDcOffset(float* v, int count, double sum) {
  if (!v || count <= 40) return;
  float r = count <= 127 ? 0.25f : count <= 255 ? 0.2f : count <= 1023 ? 0.1f : 0.05f;
  int E = static_cast<int>(static_cast<float>(count) * r + 0.5f);
  if (E < 1) E = 1;
  // The two ramps together count as E full samples, so the correction sums to exactly sum: for 100
  // samples E is 25 and the divisor 75.
  double d = sum / static_cast<double>(count - E);
  // Removing d can push a sample in -1..1 out to 1 + |d|; this brings it back.
  double f = 1.0 / (1.0 + std::fabs(d));
  double rampDen = E > 1 ? static_cast<double>(E - 1) : 1.0;
  for (int i = 0; i < E; ++i) v[i] = static_cast<float>((v[i] - d * (i / rampDen)) * f);
  for (int i = E; i < count - E; ++i) v[i] = static_cast<float>((v[i] - d) * f);
  for (int i = count - E; i < count; ++i)
    v[i] = static_cast<float>((v[i] - d * (1.0 - (i - (count - E)) / rampDen)) * f);
}

void removeDcOffsetAuto(float* v, int count) {
  if (!v) return;
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += v[i];
  removeDcOffset(v, count, sum);
}

}  // namespace sampleops
