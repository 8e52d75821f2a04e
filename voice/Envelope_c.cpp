/*
 * Cuts a curved stage into straight segments and steps through them, and scales times and levels
 * by modulation inputs. splitCurvedSegment fills the segment table from the current output value;
 * advanceSegment then writes the later entries in turn, while jumpToLevel enters the table part
 * way. They share segmentIndex and segmentCount, so the plan has to be made before the other two
 * are of use.
 */
#include "voice/Envelope_c.h"

#include <cmath>

#include "framework/Pow2Cubic.h"

// Squares an approximate 2^x twice, since (2^x)^4 is 16^x; x = 0.5 gives about 4.
double Envelope_c::power16(double x) {
  const double p = pow2Cubic(x);
  const double p2 = p * p;
  return p2 * p2;
}

static double clampUnit(double x) {
  if (std::isnan(x)) return 0.0;
  return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

void Envelope_c::scaleTime(float* time, int32_t input, float amount) {
  if (time == nullptr) return;
  const double x = clampUnit(static_cast<double>(amount) * getModInput(input));
  const double t = power16(x) * static_cast<double>(*time);
  *time = t > 0.0 ? static_cast<float>(t) : 0.0f;
}

void Envelope_c::scaleTimeInverse(float* time, int32_t input, float amount) {
  if (time == nullptr) return;
  const double x = clampUnit(-static_cast<double>(amount) * getModInput(input));
  const double t = power16(x) * static_cast<double>(*time);
  *time = t > 0.0 ? static_cast<float>(t) : 0.0f;
}

float Envelope_c::offsetLevel(float level, int32_t input) {
  const float l = level + getModInput(input);
  if (!(l > 0.0f)) return 0.0f;
  return l > 1.0f ? 1.0f : l;
}

void Envelope_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  Part_c::noteOn(copy, n, retrigger, legato);
  if (!legato) {
    segmentIndex = 0;
    segmentCount = 0;
  }
}

void Envelope_c::splitCurvedSegment(float target, int32_t samples, float curve, float* increment, int32_t* count) {
  const double d = std::trunc(modulatorRate() * 0.0125);
  if (!(d >= 1.0)) return;
  const double s = value();
  const double t = target;
  const double diff = s - t;
  int64_t n = 1;
  if (diff > 0.02 || diff < -0.02) {
    // At a rate of 1000 the step is 12 samples, so a stage of 100 samples gets trunc(8.83) = 8
    // segments. A level change of 0.02 or less stays a single line.
    const double q = std::trunc(static_cast<double>(samples) / d + 0.5);
    n = q > 32.0 ? 32 : (q < 1.0 ? 1 : static_cast<int64_t>(q));
  }
  segmentCount = static_cast<int32_t>(n);
  // Curves come from parameters in 0.10..1.90; keep the exponent finite for anything else.
  double c = std::isnan(curve) ? 1.0 : curve;
  c = c < 0.05 ? 0.05 : (c > 1.95 ? 1.95 : c);
  const bool late = c > 1.0;
  // Curves 1.5 and 0.5 both give h = 2: halfway through the stage the first has covered a quarter
  // of the way, the second three quarters.
  const double h = late ? 1.0 / (2.0 - c) : 1.0 / c;
  const bool straight = std::fabs(c - 1.0) < 1e-12;
  const double step = 0.999999 / static_cast<double>(n);
  const int64_t total = samples;
  int64_t given = 0;
  double previous = s;
  for (int64_t k = 1; k <= n; ++k) {
    double r = static_cast<double>(k) * step;
    if (r > 1.0) r = 1.0;
    double u;
    if (straight) u = 1.0 - r;
    else u = late ? 1.0 - std::pow(r, h) : std::pow(1.0 - r, h);
    if (u < 0.0) u = 0.0;
    const double level = s + (t - s) * (1.0 - u);
    // Shares the remaining samples among the remaining segments, so the counts add up to the stage
    // length: 100 over 8 gives four of 12, then four of 13.
    int64_t cnt = (total - given) / (n - k + 1);
    if (cnt < 1) cnt = 1;
    given += cnt;
    EnvelopeSegment& seg = segments[k - 1];
    seg.level = static_cast<float>(level);
    seg.count = static_cast<int32_t>(cnt);
    seg.increment = static_cast<float>((level - previous) / static_cast<double>(cnt));
    previous = level;
  }
  segmentIndex = 0;
  if (increment != nullptr) *increment = segments[0].increment;
  if (count != nullptr) *count = segments[0].count;
}

bool Envelope_c::advanceSegment() {
  if (segmentIndex + 1 >= segmentCount) return false;
  ++segmentIndex;
  writeSegment(segments[segmentIndex].increment, segments[segmentIndex].count);
  return true;
}

void Envelope_c::jumpToLevel(float start, float level) {
  // The planned curve stops a hair short of its target, so a level of exactly 0 or 1 could miss
  // every segment; the clamp keeps it inside the range.
  const float b = !(level >= 0.0001f) ? 0.0001f : (level > 0.9999f ? 0.9999f : level);
  float a = std::isfinite(start) ? start : b;
  for (int i = 0; i < segmentCount && i < kMaxSegments; ++i) {
    const EnvelopeSegment& seg = segments[i];
    const float c = seg.level;
    const float lo = a < c ? a : c;
    const float hi = a < c ? c : a;
    if (lo <= b && b <= hi) {
      float f;
      if (c == a) {
        f = std::fabs(seg.increment) > 1e-10f ? 1.0f : 0.0f;
      } else {
        f = (b - a) / (c - a);
        if (f > 1.0f) f = 1.0f;
      }
      int32_t left = seg.count - static_cast<int32_t>(static_cast<double>(seg.count) * f);
      if (left < 1) left = 1;
      segmentIndex = i;
      writeAll(b, seg.increment, left);
      return;
    }
    a = c;
  }
  // No segment passes the level: hold it for one sample at the last index, so that the next
  // advanceSegment reports the stage as used up.
  segmentIndex = segmentCount - 1 > 0 ? segmentCount - 1 : 0;
  writeAll(b, 0.0f, 1);
}
