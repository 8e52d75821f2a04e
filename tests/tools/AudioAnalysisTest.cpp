/*
 * Checks the audio measuring functions against signals whose right answers are known beforehand.
 * The sine and harmonics helpers build tones from chosen frequencies and levels, and other cases
 * use silence, repeatable noise or samples that are not numbers. Tolerances apply to measured
 * tones, while ranges with nothing to measure must give exactly 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tools/testhost/AudioAnalysis.h"

namespace audio_analysis_test {

namespace {

std::vector<float> sine(double hz, double amplitude, size_t n, double rate) {
  std::vector<float> x(n);
  // The phase offset of 0.3 keeps the first sample away from a zero crossing.
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate + 0.3));
  return x;
}

TEST(AudioAnalysis, MeasuresASine) {
  const auto x = sine(1234.5, 0.4, 48000, 48000.0);
  EXPECT_NEAR(vhost::zeroCrossingFrequency(x, 0, x.size(), 48000.0), 1234.5, 0.01);
  // A sine's RMS is its peak divided by the square root of 2, here about 0.283.
  EXPECT_NEAR(vhost::rms(x, 0, x.size()), 0.4 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(vhost::peak(x, 0, x.size()), 0.4, 1e-4);
  EXPECT_NEAR(vhost::toneAmplitude(x, 0, x.size(), 1234.5, 48000.0), 0.4, 0.01);
  EXPECT_LT(vhost::toneAmplitude(x, 0, x.size(), 1500.0, 48000.0), 0.001);
}

TEST(AudioAnalysis, EmptyOrFlatRangesGiveZero) {
  const std::vector<float> flat(100, 0.0f);
  // This range ends before it starts, and the next one runs past the 100 samples; both must be
  // accepted.
  EXPECT_EQ(vhost::rms(flat, 50, 10), 0.0);
  EXPECT_EQ(vhost::peak(flat, 0, 1000), 0.0);
  EXPECT_EQ(vhost::zeroCrossingFrequency(flat, 0, 100, 44100.0), 0.0);
  EXPECT_EQ(vhost::toneAmplitude(flat, 0, 0, 440.0, 44100.0), 0.0);
}

// A band-limited tone: partial k (1-based) at k x hz with amplitude levels[k-1].
std::vector<float> harmonics(double hz, const std::vector<double>& levels, size_t n, double rate) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (size_t k = 0; k < levels.size(); ++k)
      s += levels[k] * std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(k + 1) * i / rate + 0.7 * k);
    x[i] = static_cast<float>(s);
  }
  return x;
}

double cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

TEST(AudioAnalysis, FundamentalOfRichTones) {
  struct Case {
    const char* what;
    double hz, rate;
    std::vector<double> levels;
  };
  std::vector<double> saw, odd;
  // The highest partials are 30 * 110 = 3300 Hz here and 15 * 392 = 5880 Hz for the square, far
  // below half the sample rate, so no aliasing disturbs the pitch.
  for (int k = 1; k <= 30; ++k) saw.push_back(0.3 / k);
  for (int k = 1; k <= 15; ++k) odd.push_back(k % 2 ? 0.3 / k : 0.0);
  const Case cases[] = {
      {"sine, middle C", 261.6256, 48000.0, {0.3}},
      {"sine, low", 41.2034, 44100.0, {0.5}},
      {"sine, high", 3520.0, 96000.0, {0.2}},
      {"sawtooth", 110.0, 44100.0, saw},
      {"square", 392.0, 48000.0, odd},
      {"second partial four times the first", 329.6276, 44100.0, {0.05, 0.2, 0.1, 0.05}},
      {"fundamental missing", 220.0, 48000.0, {0.0, 0.2, 0.2, 0.2}},
  };
  for (const Case& c : cases) {
    // 0.4 seconds still holds about 16 periods of the lowest tone, 41.2 Hz. In the last case only
    // 440, 660 and 880 Hz sound, yet the answer must be their common 220 Hz.
    const auto x = harmonics(c.hz, c.levels, static_cast<size_t>(c.rate * 0.4), c.rate);
    const double f = vhost::fundamentalFrequency(x, 0, x.size(), c.rate);
    EXPECT_NEAR(cents(f, c.hz), 0.0, 0.5) << c.what << ": " << f << " Hz";
  }
}

TEST(AudioAnalysis, NoFundamentalWithoutAPeriod) {
  std::vector<float> noise(19200), silence(19200, 0.0f);
  // The fixed seed gives the same noise on every run, and the unsigned arithmetic may wrap freely.
  uint32_t seed = 12345;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly; dividing by 2^24 and subtracting 0.5 gives -0.5 up to
    // just below 0.5.
    v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  EXPECT_EQ(vhost::fundamentalFrequency(noise, 0, noise.size(), 48000.0), 0.0);
  EXPECT_EQ(vhost::fundamentalFrequency(silence, 0, silence.size(), 48000.0), 0.0);
  // Shorter than two periods of the lowest pitch looked for (30 Hz).
  const auto shortTone = harmonics(440.0, {0.3}, 3000, 48000.0);
  // Two periods of 30 Hz need 3200 samples at 48000 Hz, more than the 3000 here. With 100 Hz as
  // the limit, 960 are enough.
  EXPECT_EQ(vhost::fundamentalFrequency(shortTone, 0, shortTone.size(), 48000.0), 0.0);
  EXPECT_NEAR(vhost::fundamentalFrequency(shortTone, 0, shortTone.size(), 48000.0, 100.0), 440.0, 0.1);
}

TEST(AudioAnalysis, CountsSamplesThatAreNotNumbers) {
  std::vector<float> x(10, 0.5f);
  x[2] = std::numeric_limits<float>::quiet_NaN();
  x[7] = -std::numeric_limits<float>::infinity();
  x[9] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(vhost::nonFiniteCount(x, 0, x.size()), 3u);
  // The end is exclusive, so only sample 7 counts and sample 9 does not.
  EXPECT_EQ(vhost::nonFiniteCount(x, 3, 9), 1u);
  EXPECT_EQ(vhost::nonFiniteCount(x, 3, 100), 2u);  // clamped to the buffer
}

}  // namespace

}  // namespace audio_analysis_test
