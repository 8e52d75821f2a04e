/*
 * Measurements of a float sample buffer over a half-open range, accumulated in double, with no
 * state kept between calls. The range end is cut to the buffer length, so a caller may pass an
 * oversized `to`; `from` is left as given, and a start at or past the end gives the empty result.
 * loudestTone and toneOnset both rest on toneAmplitude, run once per candidate frequency or window
 * position. fundamentalFrequency works on delayed copies of the signal instead.
 */
#include "tools/testhost/AudioAnalysis.h"

#include <algorithm>
#include <cmath>

namespace vhost {

namespace {
constexpr double kPi = 3.14159265358979323846;
size_t endOf(const std::vector<float>& x, size_t to) { return std::min(to, x.size()); }
}  // namespace

double rms(const std::vector<float>& x, size_t from, size_t to) {
  to = endOf(x, to);
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

double peak(const std::vector<float>& x, size_t from, size_t to) {
  to = endOf(x, to);
  double p = 0.0;
  // std::max keeps p when the sample is NaN, so NaN samples don't show in the peak, while they
  // turn rms into NaN.
  for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(static_cast<double>(x[i])));
  return p;
}

double zeroCrossingFrequency(const std::vector<float>& x, size_t from, size_t to, double sampleRate) {
  to = endOf(x, to);
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    const double a = x[i - 1], b = x[i];
    // Strictly below zero, then zero or above: a sample of exactly 0 counts once, and b - a can't
    // be 0. With a = -0.25 at index 9 and b = 0.75, t is 9.25.
    if (a < 0.0 && b >= 0.0) {
      const double t = static_cast<double>(i - 1) + (-a) / (b - a);
      if (crossings == 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  // N crossings enclose N - 1 periods: 5 crossings spanning 400 samples at 44100 Hz give 4 * 44100
  // / 400 = 441 Hz.
  return (crossings - 1) * sampleRate / (last - first);
}

double toneAmplitude(const std::vector<float>& x, size_t from, size_t to, double freq, double sampleRate) {
  to = endOf(x, to);
  if (from >= to) return 0.0;
  const size_t n = to - from;
  const double w = 2.0 * kPi * freq / sampleRate;
  double re = 0.0, im = 0.0, windowSum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double win = n > 1 ? 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1)) : 1.0;
    const double s = x[from + i] * win;
    re += s * std::cos(w * static_cast<double>(i));
    im -= s * std::sin(w * static_cast<double>(i));
    windowSum += win;
  }
  // A sine of amplitude A correlates to about A / 2 times the window sum, hence the factor 2.
  return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

int loudestTone(const std::vector<float>& x, size_t from, size_t to, const std::vector<double>& freqs, double sampleRate,
                double* ratio) {
  int best = -1;
  double loudest = 0.0, next = 0.0;
  for (size_t i = 0; i < freqs.size(); ++i) {
    const double a = toneAmplitude(x, from, to, freqs[i], sampleRate);
    // The first frequency is taken even at amplitude 0, so a non-empty list yields an index; on a
    // tie the earlier one stays.
    if (best < 0 || a > loudest) {
      next = best < 0 ? next : loudest;
      loudest = a;
      best = static_cast<int>(i);
    } else if (a > next) {
      next = a;
    }
  }
  // 1e9 stands in for an infinite ratio when there is no runner-up above zero; 0 means all were
  // silent.
  if (ratio != nullptr) *ratio = next > 0.0 ? loudest / next : (loudest > 0.0 ? 1e9 : 0.0);
  return best;
}

int64_t toneOnset(const std::vector<float>& x, size_t from, size_t to, double freq, double sampleRate, double level,
                  size_t window, size_t step) {
  to = endOf(x, to);
  if (window == 0 || step == 0) return -1;
  for (size_t at = from; at + window <= to; at += step)
    if (toneAmplitude(x, at, at + window, freq, sampleRate) >= level) return static_cast<int64_t>(at + window / 2);
  return -1;
}

double fundamentalFrequency(const std::vector<float>& x, size_t from, size_t to, double sampleRate, double minHz,
                            double maxHz) {
  to = endOf(x, to);
  // The negated comparisons also reject NaN arguments.
  if (!(minHz > 0.0) || !(maxHz > minHz) || !(sampleRate > 0.0) || from >= to) return 0.0;
  const auto minLag = std::max<size_t>(2, static_cast<size_t>(std::floor(sampleRate / maxHz)));
  // The extra lag gives the longest period a right-hand neighbour for the parabola below. At 44100
  // Hz and 30 Hz this is 1471, so at least 2942 samples are needed.
  const auto maxLag = static_cast<size_t>(std::ceil(sampleRate / minHz)) + 1;
  if (to - from < 2 * maxLag) return 0.0;
  // Enough periods for a steady estimate, without making a long window cost seconds.
  const size_t span = std::min(to - from - maxLag, std::max<size_t>(maxLag, 8192));

  // d[lag]: squared difference; n[lag]: d normalised by its running mean over lags 1..lag.
  std::vector<double> d(maxLag + 1, 0.0), n(maxLag + 1, 1.0);
  double energy = 0.0;
  for (size_t i = 0; i < span; ++i) energy += static_cast<double>(x[from + i]) * x[from + i];
  if (!(energy > 0.0)) return 0.0;
  double running = 0.0;
  for (size_t lag = 1; lag <= maxLag; ++lag) {
    double sum = 0.0;
    const float* a = x.data() + from;
    const float* b = a + lag;
    for (size_t i = 0; i < span; ++i) {
      const double diff = static_cast<double>(a[i]) - b[i];
      sum += diff * diff;
    }
    d[lag] = sum;
    running += sum;
    // Short lags differ little in any smooth signal; dividing by the running mean keeps them from
    // passing as periods. The sum must therefore start at lag 1, not minLag.
    n[lag] = running > 0.0 ? sum * static_cast<double>(lag) / running : 1.0;
  }

  // The first dip under the threshold, followed down to its floor; else the deepest dip.
  constexpr double kThreshold = 0.15, kAperiodic = 0.45;
  size_t best = 0;
  for (size_t lag = minLag; lag < maxLag; ++lag) {
    // Multiples of the period dip about as deep, so taking the first dip avoids reading an octave
    // too low.
    if (n[lag] < kThreshold) {
      while (lag + 1 < maxLag && n[lag + 1] < n[lag]) ++lag;
      best = lag;
      break;
    }
  }
  if (best == 0) {
    best = minLag;
    for (size_t lag = minLag; lag < maxLag; ++lag)
      if (n[lag] < n[best]) best = lag;
    if (n[best] > kAperiodic) return 0.0;
  }
  // The floor of the parabola through the raw differences around it.
  double lag = static_cast<double>(best);
  if (best > 1 && best < maxLag) {
    const double l = d[best - 1], c = d[best], r = d[best + 1];
    const double den = l - 2.0 * c + r;
    // Differences 4, 1, 2 around lag 100 give den = 4 and a shift of 0.25, so the period is 100.25
    // samples.
    if (den > 0.0) lag += std::clamp(0.5 * (l - r) / den, -0.5, 0.5);
  }
  return sampleRate / lag;
}

size_t nonFiniteCount(const std::vector<float>& x, size_t from, size_t to) {
  to = endOf(x, to);
  size_t count = 0;
  for (size_t i = from; i < to; ++i) count += std::isfinite(x[i]) ? 0 : 1;
  return count;
}

}  // namespace vhost
