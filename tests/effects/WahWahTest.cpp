#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EffectProbe.h"
#include "effects/WahWah6_c.h"

namespace wah_wah_test {

namespace {

using fxtest::Probe;
using fxtest::TableRow;
using W = WahWah6_c;

TEST(WahWah, ParameterTable) {
  const TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"Unused", "", ParamType::OnOff, 0, 1, 1, 3, 0.0f, "OffOn ", "On "},
      {"Wet", "%", ParamType::Integer, 0, 200, 100, 0, 0.0f, nullptr, "100"},
      {"Cutoff", "Hz", ParamType::Integer, 20, 20480, 440, 0, 4.0f, nullptr, "440"},
      {"Resonance", "%", ParamType::Integer, 0, 100, 0, 2, 0.0f, nullptr, "0"},
      {"Level (D+W)", "dB", ParamType::Level, -60, 30, 0, 0, 0.0f, nullptr, "0.0"},
      {"Sensivety", "%", ParamType::Integer, 1, 1000, 100, 3, 4.0f, nullptr, "0.100"},
      {"Attack", "s", ParamType::Integer, 5, 8000, 200, 3, 4.0f, nullptr, "0.200"},
      {"Release", "s", ParamType::Integer, 5, 8000, 2000, 3, 4.0f, nullptr, "2.000"},
      {"Wet", "%", ParamType::Integer, 0, 100, 100, 0, 0.0f, nullptr, "100"},
  };
  WahWah6_c wah;
  fxtest::expectTable(wah, 0x56575735, rows, int(std::size(rows)));  // 'VWW5'
  EXPECT_EQ(wah.getParameter(0, W::kLevel)->desc->flags & ParaDesc_c::FlagInfinity, 0u);
  EXPECT_FALSE(wah.isTempoSynced());
}

// Silence: the envelopes fall to 0 and the coefficient settles at the base of "Cutoff".
TEST(WahWah, SilenceSettlesAtTheBaseCutoff) {
  Probe<WahWah6_c> p(44100.0f);
  p.run(std::vector<float>(4410, 0.8f));
  EXPECT_GT(p.effect->envelope(0), 0.5f);
  p.idle(44100 * 8);
  EXPECT_NEAR(p.effect->cutoffPosition(), 0.446, 0.001);
  EXPECT_LT(p.effect->envelope(0) + p.effect->envelope(1), 1e-6f);
  const double base = 0.03 * pow32Approx(2.0 * p.effect->cutoffPosition() - 1.0);
  EXPECT_NEAR(p.effect->cutoffCoefficient(), (2.0 - base) * base, 1e-6);
}

// A full-scale input with the greatest sensitivity opens the filter fully: the coefficient
// is the rate factor to the power 0.93.
TEST(WahWah, FullInputOpensTheFilter) {
  for (float rate : {44100.0f, 96000.0f}) {
    Probe<WahWah6_c> p(rate);
    p.set(W::kSensitivity, 1000);
    p.set(W::kAttack, 5);
    p.run(std::vector<float>(size_t(rate), 1.0f));
    EXPECT_NEAR(p.effect->cutoffCoefficient(), std::pow(std::min(44100.0 / rate, 1.0), 0.93), 1e-5) << rate;
  }
}

// Attack closes 99 % of the gap in its time; release lowers the raw envelope by 60 dB in its.
TEST(WahWah, AttackAndReleaseTimes) {
  Probe<WahWah6_c> p(44100.0f);
  p.set(W::kAttack, 5);
  p.set(W::kRelease, 2000);
  p.idle(64);
  EXPECT_NEAR(p.effect->attackCoefficient(), 1.0f - std::pow(0.01f, 1.0f / 220.5f), 1e-6f);
  p.run(std::vector<float>(2048, 1.0f));
  EXPECT_NEAR(p.effect->rawEnvelope(0), 1.0f, 1e-4f);
  p.idle(88200);
  EXPECT_NEAR(fxtest::toDb(p.effect->rawEnvelope(0)), -60.0, 0.5);
  // A positive "Attack" input shortens the time 32-fold.
  static float one[64];
  std::fill(std::begin(one), std::end(one), 1.0f);
  p.set(W::kAttack, 200);
  p.effect->connectModInput(W::kInAttack, one);
  p.idle(64);
  EXPECT_NEAR(p.effect->attackCoefficient(), 1.0f - std::pow(0.01f, float(pow32Approx(-1.0) / (44100.0 * 0.2))),
              1e-6f);
}

// A "Volume" input of 0 silences the filtered share; the dry share stays.
TEST(WahWah, VolumeInputSilencesTheFilteredShare) {
  Probe<WahWah6_c> p(44100.0f);
  p.set(W::kWet, 50);
  p.effect->resetState();
  static float zero[64];
  p.effect->connectModInput(W::kInVolume, zero);
  const auto x = fxtest::sine(440.0, 44100.0, 8192, 0.5f);
  const auto y = p.run(x).first;
  EXPECT_NEAR(p.effect->level(), 0.0f, 1e-6f);
  for (size_t i = 4096; i < x.size(); ++i) ASSERT_NEAR(y[i], 0.5f * x[i], 1e-5f) << i;
}

// Both channels' envelopes move the shared cutoff: a steady level on the right channel opens
// the filter for a tone on the left as far as the same level on the left itself does.
TEST(WahWah, TheRightChannelsEnvelopeMovesTheSharedCutoff) {
  struct Run {
    double coefficient, resting;
    float envelopeL, envelopeR;
    double toneRms;  // the left output (the band-pass passes no steady level)
  };
  const auto run = [](float levelL, float levelR) {
    Probe<WahWah6_c> p(44100.0f);
    p.set(W::kSensitivity, 300);
    p.set(W::kAttack, 5);
    const size_t n = 16384;
    const auto tone = fxtest::sine(2000.0, 44100.0, n, 0.01f);
    std::vector<float> l(n), r(n, levelR);
    for (size_t i = 0; i < n; ++i) l[i] = tone[i] + levelL;
    const auto y = p.run(l, r).first;
    double sum = 0.0;
    for (size_t i = n / 2; i < n; ++i) sum += double(y[i]) * double(y[i]);
    const double base = 0.03 * pow32Approx(2.0 * double(p.effect->cutoffPosition()) - 1.0);
    return Run{p.effect->cutoffCoefficient(), (2.0 - base) * base, p.effect->envelope(0), p.effect->envelope(1),
               std::sqrt(sum / double(n / 2))};
  };
  const Run quiet = run(0.0f, 0.0f);
  const Run right = run(0.0f, 0.5f);
  const Run left = run(0.5f, 0.0f);
  EXPECT_NEAR(right.envelopeL, 0.01f, 0.002f);
  EXPECT_NEAR(right.envelopeR, 0.5f, 0.002f);
  // The coefficient follows the sum of the two envelopes times the sensitivity.
  const double c = std::clamp((double(right.envelopeL) + double(right.envelopeR)) * 0.3 +
                                  0.03 * pow32Approx(2.0 * 0.446 - 1.0), 0.0, 1.0);
  EXPECT_NEAR(right.coefficient, (2.0 - c) * c, 0.01);
  EXPECT_GT(right.coefficient, quiet.resting * 4.0);
  EXPECT_NEAR(right.coefficient, left.coefficient, 0.01 * left.coefficient);
  // The left channel's 2 kHz tone, far above the resting 440 Hz, now passes.
  EXPECT_GT(right.toneRms, quiet.toneRms * 3.0);
  EXPECT_NEAR(right.toneRms, left.toneRms, 0.1 * left.toneRms);
}

TEST(WahWah, BandLimitKeepsFullResonanceBounded) {
  Probe<WahWah6_c> p(44100.0f);
  p.set(W::kResonance, 100);
  p.set(W::kSensitivity, 1000);
  std::vector<float> x(44100);
  for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 50) % 2 ? 20.0f : -20.0f;
  for (float y : p.run(x).first) ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 1e4f) << y;
}

}  // namespace

}  // namespace wah_wah_test
