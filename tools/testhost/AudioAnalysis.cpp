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
  for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(static_cast<double>(x[i])));
  return p;
}

double zeroCrossingFrequency(const std::vector<float>& x, size_t from, size_t to, double sampleRate) {
  to = endOf(x, to);
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    const double a = x[i - 1], b = x[i];
    if (a < 0.0 && b >= 0.0) {
      const double t = static_cast<double>(i - 1) + (-a) / (b - a);
      if (crossings == 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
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
  return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

}  // namespace vhost
