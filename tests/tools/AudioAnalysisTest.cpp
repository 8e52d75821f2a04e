#include <gtest/gtest.h>

#include <cmath>

#include "tools/testhost/AudioAnalysis.h"

namespace {

std::vector<float> sine(double hz, double amplitude, size_t n, double rate) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate + 0.3));
  return x;
}

TEST(AudioAnalysis, MeasuresASine) {
  const auto x = sine(1234.5, 0.4, 48000, 48000.0);
  EXPECT_NEAR(vhost::zeroCrossingFrequency(x, 0, x.size(), 48000.0), 1234.5, 0.01);
  EXPECT_NEAR(vhost::rms(x, 0, x.size()), 0.4 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(vhost::peak(x, 0, x.size()), 0.4, 1e-4);
  EXPECT_NEAR(vhost::toneAmplitude(x, 0, x.size(), 1234.5, 48000.0), 0.4, 0.01);
  EXPECT_LT(vhost::toneAmplitude(x, 0, x.size(), 1500.0, 48000.0), 0.001);
}

TEST(AudioAnalysis, EmptyOrFlatRangesGiveZero) {
  const std::vector<float> flat(100, 0.0f);
  EXPECT_EQ(vhost::rms(flat, 50, 10), 0.0);
  EXPECT_EQ(vhost::peak(flat, 0, 1000), 0.0);
  EXPECT_EQ(vhost::zeroCrossingFrequency(flat, 0, 100, 44100.0), 0.0);
  EXPECT_EQ(vhost::toneAmplitude(flat, 0, 0, 440.0, 44100.0), 0.0);
}

}  // namespace
