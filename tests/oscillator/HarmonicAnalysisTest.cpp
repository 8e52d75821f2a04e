#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "oscillator/HarmonicAnalysis.h"

namespace harmonic_analysis_test {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// n samples of one cycle plus the loader's zero padding.
std::vector<float> cycle(int n, double (*f)(double)) {
  std::vector<float> v(n + 17, 0.0f);
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(f(kTwoPi * i / n));
  return v;
}

std::unique_ptr<HarmonicAnalysis> fit(const std::vector<float>& in, int n) {
  auto a = std::make_unique<HarmonicAnalysis>();
  fitHarmonics(*a, in.data(), n);
  return a;
}

float loudestAbove(const LevelArray_c& r, int from) {
  float m = -200.0f;
  for (int h = from; h <= 128; ++h)
    if (r.levelLinear(h) > 0.0f) m = std::max(m, r.levelDb(h));
  return m;
}

}  // namespace

TEST(HarmonicAnalysis, SineTableAndResampling) {
  auto a = std::make_unique<HarmonicAnalysis>();
  EXPECT_EQ(a->sine[0], 0.0);
  EXPECT_NEAR(a->sine[128], 1.0, 1e-15);
  EXPECT_NEAR(a->sine[384], -1.0, 1e-15);

  // 512 samples are copied; a sine already has mean 0 and peak 1.
  const auto s512 = cycle(512, [](double x) { return std::sin(x); });
  resampleCycle(*a, s512.data(), 512);
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(a->target[i], s512[i], 1e-6) << i;

  // 256 samples are interpolated onto 512 points; the last target point is the last input
  // sample (after the mean removal and the scaling to peak 1).
  std::vector<float> ramp(256 + 17, 0.0f);
  for (int i = 0; i < 256; ++i) ramp[i] = static_cast<float>(i);
  resampleCycle(*a, ramp.data(), 256);
  // Before the mean removal and scaling, point i holds i x 256 / 511: an affine image of it.
  const double A = a->target[0], B = (a->target[509] - a->target[0]) / (509.0 * 256.0 / 511.0);
  for (int i : {1, 100, 300, 508}) EXPECT_NEAR(a->target[i], A + B * i * 256.0 / 511.0, 1e-6) << i;
  EXPECT_NEAR(a->target[511], A + B * 255.0, 1e-6);

  // Longer cycles are box-averaged: 2048 samples of a sine give the sine again.
  const auto s2048 = cycle(2048, [](double x) { return std::sin(x); });
  resampleCycle(*a, s2048.data(), 2048);
  for (int i = 0; i < 512; i += 16) ASSERT_NEAR(a->target[i], std::sin(kTwoPi * (i + 0.375) / 512), 2e-3) << i;

  // Silence stays silent: the peak floor keeps the scaling finite.
  const std::vector<float> zeros(600, 0.0f);
  resampleCycle(*a, zeros.data(), 583);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(a->target[i], 0.0) << i;
}

TEST(HarmonicAnalysis, PureSineFitsTheFundamental) {
  const auto in = cycle(512, [](double x) { return std::sin(x); });
  auto a = fit(in, 512);
  ASSERT_TRUE(a->done);
  EXPECT_EQ(a->result.levelDb(1), 0.0f);
  EXPECT_NEAR(a->result.phaseAt(1), 0.0f, 0.005f);
  EXPECT_LT(loudestAbove(a->result, 2), -40.0f);
  EXPECT_LT(fitError(*a), 0.05);  // of 256 for the sine's own energy

  // A quiet cycle (-80 dB) is scaled up first and fits the same.
  const auto quiet = cycle(512, [](double x) { return 1e-4 * std::sin(x); });
  auto q = fit(quiet, 512);
  EXPECT_EQ(q->result.levelDb(1), 0.0f);
  EXPECT_LT(loudestAbove(q->result, 2), -40.0f);
}

TEST(HarmonicAnalysis, TwoHarmonicsWithLevelAndPhase) {
  // The fundamental, and the third harmonic 6 dB down a quarter cycle later.
  const auto in = cycle(512, [](double x) { return std::sin(x) + 0.5 * std::sin(3.0 * x + kTwoPi * 0.25); });
  auto a = fit(in, 512);
  ASSERT_TRUE(a->done);
  EXPECT_EQ(a->result.levelDb(1), 0.0f);
  EXPECT_NEAR(a->result.levelDb(3), -6.02f, 0.3f);
  EXPECT_NEAR(a->result.phaseAt(3), 0.25f, 0.01f);
  EXPECT_LT(a->result.levelDb(2), -35.0f);
  EXPECT_LT(loudestAbove(a->result, 4), -35.0f);
}

TEST(HarmonicAnalysis, SawFromALongAndAShortCycle) {
  // A falling saw: harmonic k at 1/k. Level within 1 dB for the first eight harmonics.
  auto saw = [](double x) { return (std::numbers::pi - x) / std::numbers::pi; };
  for (int n : {3000, 400}) {
    const auto in = cycle(n, saw);
    auto a = fit(in, n);
    ASSERT_TRUE(a->done);
    for (int k = 1; k <= 8; ++k)
      EXPECT_NEAR(a->result.levelDb(k), -20.0 * std::log10(k), 1.0) << "n " << n << " harmonic " << k;
  }
}

TEST(HarmonicAnalysis, SilenceAndMissingInputLeaveNothing) {
  const std::vector<float> zeros(512 + 17, 0.0f);
  auto a = fit(zeros, 512);
  ASSERT_TRUE(a->done);
  for (int h = 0; h <= 256; ++h) {
    ASSERT_EQ(a->result.levelLinear(h), 0.0f) << h;
    ASSERT_EQ(a->result.phaseCode(h), 1) << h;
  }
  // A fit that cannot run clears the flag, so an earlier result never looks fresh.
  fitHarmonics(*a, nullptr, 512);
  EXPECT_FALSE(a->done);
  a->done = true;
  fitHarmonics(*a, zeros.data(), 0);
  EXPECT_FALSE(a->done);
}

}  // namespace harmonic_analysis_test
