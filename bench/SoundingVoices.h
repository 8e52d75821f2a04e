#pragma once
// How many of the notes held an instrument actually sounds, from its output alone: a plug-in
// may drop or steal notes beyond a limit of its own and report nothing of it, so a benchmark
// that counts the notes it sent would compare unequal work.
//
// Each key is first played alone, and the power its sound has around the harmonics of every
// key (1.49 s at 44.1 kHz, Hann window) is its template. The chord's powers at the same frequencies are then
// split into the keys' templates with non-negative weights (least squares, each frequency
// weighed by the largest template power there, so quiet harmonics count as much as loud ones).
// Voices of different pitches add their powers, so a key that sounds in the chord as it did
// alone weighs about 1 and a key that was dropped or stolen about 0 (ZynAddSubFX's weigh under
// 1e-4). An instrument that lowers its output as voices are added (Veltrane's limiter, amsynth)
// lowers the weights with it, and one that compresses its sum unevenly (amsynth) leaves its
// lowest keys up to 10 dB under the others; so a key counts as sounding when its weight is at
// least 0.07 (-11.5 dB) of the typical weight of the loudest quarter. Where harmonics of
// different keys fall together in fixed phase (pure harmonic tones, no detuning, no drift)
// the count is less sure: a key that is not there can weigh up to about 0.07, and keys that
// all sound can trade weight until some fall under the bar (see weights()).
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace soundingvoices {

constexpr double kPi = 3.14159265358979323846;

// Frequencies of harmonics 1..8 of each key (equal temperament, A4 = 440 Hz) below 0.45 of
// the sample rate.
inline std::vector<double> probes(const std::vector<int>& keys, double rate) {
  std::vector<double> f;
  for (int key : keys) {
    const double f0 = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    for (int h = 1; h <= 8 && f0 * h < 0.45 * rate; ++h) f.push_back(f0 * h);
  }
  return f;
}

// The sample count a sound is taken over: 1.49 s at 44.1 kHz, a resolution of 0.67 Hz.
constexpr size_t kLength = 65536;

// Power spectrum of the first kLength samples of `x` (Hann window; radix-2 FFT).
inline std::vector<double> spectrum(const std::vector<float>& x) {
  std::vector<std::complex<double>> v(kLength);
  for (size_t i = 0; i < kLength && i < x.size(); ++i)
    v[i] = (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(kLength))) * x[i];
  for (size_t i = 1, j = 0; i < kLength; ++i) {
    size_t bit = kLength >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(v[i], v[j]);
  }
  for (size_t len = 2; len <= kLength; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < kLength; i += len) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> a = v[i + k], b = v[i + k + len / 2] * w;
        v[i + k] = a + b;
        v[i + k + len / 2] = a - b;
      }
    }
  }
  std::vector<double> p(kLength / 2);
  for (size_t i = 0; i < p.size(); ++i) p[i] = std::norm(v[i]);
  return p;
}

// Power of `x` in a band of a quarter semitone either side of each frequency (so detuned
// unison layers and vibrato count with their note, and the same harmonic of keys a semitone
// apart does not overlap).
inline std::vector<double> powers(const std::vector<float>& x, const std::vector<double>& freqs, double rate) {
  const std::vector<double> p = spectrum(x);
  const double perBin = static_cast<double>(kLength) / rate;
  std::vector<double> out;
  out.reserve(freqs.size());
  for (double f : freqs) {
    const size_t lo = static_cast<size_t>(std::floor(f * std::pow(2.0, -1.0 / 48.0) * perBin));
    const size_t hi = std::min(p.size() - 1, static_cast<size_t>(std::ceil(f * std::pow(2.0, 1.0 / 48.0) * perBin)));
    double sum = 0.0;
    for (size_t i = lo; i <= hi; ++i) sum += p[i];
    out.push_back(sum);
  }
  return out;
}

// The keys' weights in the chord: non-negative least squares of chord ≈ Σ weight[k]·solo[k]
// over the probe frequencies (projected coordinate descent on the normal equations).
inline std::vector<double> weights(const std::vector<std::vector<double>>& solos, const std::vector<double>& chord) {
  const size_t keys = solos.size(), m = chord.size();
  std::vector<double> scale(m, 0.0);
  double loudest = 0.0;
  for (const auto& s : solos)
    for (size_t j = 0; j < m; ++j) scale[j] = std::max(scale[j], s[j]);
  for (double s : scale) loudest = std::max(loudest, s);
  // Frequencies where no key alone reaches -50 dB of the loudest take no part: there the
  // chord's own noise and leakage would outweigh every template.
  for (double& s : scale) s = s > 1e-5 * loudest ? 1.0 / s : 0.0;
  std::vector<double> g(keys * keys, 0.0), b(keys, 0.0), a(keys, 0.0);
  for (size_t k = 0; k < keys; ++k) {
    for (size_t j = 0; j < m; ++j) b[k] += solos[k][j] * scale[j] * chord[j] * scale[j];
    for (size_t l = 0; l < keys; ++l)
      for (size_t j = 0; j < m; ++j) g[k * keys + l] += solos[k][j] * scale[j] * solos[l][j] * scale[j];
  }
  for (int sweep = 0; sweep < 2000; ++sweep)
    for (size_t k = 0; k < keys; ++k) {
      if (g[k * keys + k] <= 0.0) continue;
      double r = b[k];
      for (size_t l = 0; l < keys; ++l) r -= g[k * keys + l] * a[l];
      a[k] = std::max(0.0, a[k] + r / g[k * keys + k]);
    }
  // Where harmonics of different keys fall together, their phases make the chord's power
  // there more or less than the sum, and the fit can hand the excess to a key that is not
  // there. So a key must show itself where it is the loudest of the chord's keys (at least
  // half of all the templates' power there: its fundamental, unless a lower key has a harmonic
  // on it): when the chord's power there, less what the other keys give, over its own comes to
  // less than a quarter of its weight, that is its weight. (Less than the weight but more than
  // a quarter is the same interference the other way.)
  for (size_t k = 0; k < keys; ++k) {
    double shown = 0.0, own = 0.0;
    for (size_t j = 0; j < m; ++j) {
      if (scale[j] == 0.0) continue;
      double all = 0.0, others = 0.0;
      for (size_t l = 0; l < keys; ++l) {
        all += solos[l][j];
        if (l != k) others += a[l] * solos[l][j];
      }
      if (solos[k][j] < 0.5 * all) continue;
      shown += (chord[j] - others) * scale[j];
      own += solos[k][j] * scale[j];
    }
    if (own > 0.0 && shown / own < 0.25 * a[k]) a[k] = std::max(0.0, shown / own);
  }
  return a;
}

// Keys that sound: weight at least 0.07 of the median weight of the loudest quarter.
inline int count(const std::vector<double>& a) {
  if (a.empty()) return 0;
  std::vector<double> sorted(a);
  std::sort(sorted.begin(), sorted.end(), [](double x, double y) { return x > y; });
  const size_t top = std::max<size_t>(1, (sorted.size() + 3) / 4);
  const double typical = sorted[top / 2];
  if (!(typical > 0.0)) return 0;
  return static_cast<int>(std::count_if(a.begin(), a.end(), [&](double w) { return w >= 0.07 * typical; }));
}

}  // namespace soundingvoices
