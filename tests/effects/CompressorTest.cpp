/*
 * Checks the compressor's parameter table, modulation inputs, gain computation and envelope by
 * feeding it synthetic signals through a Driver. Tests set raw integer parameter values, run
 * samples, then read either the left output or the effect's own state. steadyOutput does this for
 * a constant input and also supplies the reference for the recovery test at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EffectDriver.h"
#include "EffectProbe.h"
#include "effects/Compressor6_c.h"

namespace compressor_test {

namespace {

using fxtest::Driver;

// Raw values are integers with implied decimals: a threshold default of -150 with one decimal
// reads "-15.0", and a ratio of 100 with two reads "1.00".
TEST(Compressor, ParameterTable) {
  Compressor6_c fx;
  EXPECT_FALSE(fx.isTempoSynced());
  const fxtest::TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"Unused", "", ParamType::OnOff, 0, 1, 1, 3, 0.0f, "OffOn ", "On "},
      {"Ratio", ":1", ParamType::Integer, 100, 4000, 100, 2, 4.0f, nullptr, "1.00"},
      {"Threshold", "dB", ParamType::Integer, -360, 0, -150, 1, 0.0f, nullptr, "-15.0"},
      {"Release", "s", ParamType::Integer, 1, 4000, 500, 0, 4.0f, nullptr, "500"},
      {"Attack", "s", ParamType::Integer, 0, 4000, 500, 1, 4.0f, nullptr, "50.0"},
      {"Out Vol.", "dB", ParamType::Level, -90, 30, 0, 0, 0.0f, nullptr, "0.0"},
      {"Unused Wet", "%", ParamType::Integer, 0, 200, 100, 0, 0.0f, nullptr, "100"},
      {"Wet", "%", ParamType::Integer, 0, 100, 100, 0, 0.0f, nullptr, "100"},
  };
  fxtest::expectTable(fx, 0x56435035, rows, int(std::size(rows)));  // 'VCP5'
  std::string text;
  // One level step is a factor of 1.0233738, about 0.2 dB, so the minimum of -90 comes to roughly
  // -18.06 dB.
  fx.setValue(0, Compressor6_c::kOutVol, -90);
  fx.getDisplayText(0, Compressor6_c::kOutVol, text);
  EXPECT_EQ(text, "-18");  // a level, never "-oo"
}

TEST(Compressor, OnlyTheVolumeInputMultiplies) {
  Compressor6_c fx;
  EXPECT_EQ(fx.modInputCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(fx.isModInputAdditive(i), i != Compressor6_c::kInVolume) << i;
  EXPECT_EQ(fx.modInputStart(Compressor6_c::kInVolume), SharedOneBlock);
}

// The settled output of a steady input with the given parameter values.
float steadyOutput(std::initializer_list<std::pair<int, int32_t>> values, float x, float rate = 44100.0f) {
  Compressor6_c fx;
  Driver d(fx, rate);
  for (auto [i, v] : values) d.set(i, v);
  fx.reset();
  // As many samples as the rate make one second of signal, after which the last left sample counts
  // as settled.
  d.run(int(rate), [x](int64_t, int) { return x; });
  return d.left.back();
}

// Cases that leave the ratio out rely on its default of 1:1. In the last one 1.0233738 to the
// power -30 is about 0.5, so 0.01 should come out near 0.005.
TEST(Compressor, GainComputerEdges) {
  // Ratio 1: no compression and no make-up whatever the threshold.
  EXPECT_NEAR(steadyOutput({{Compressor6_c::kThreshold, -360}, {Compressor6_c::kAttack, 0}}, 0.9f), 0.9f, 1e-5f);
  // Threshold 0 dB: nothing below full scale is touched.
  EXPECT_NEAR(steadyOutput({{Compressor6_c::kThreshold, 0}, {Compressor6_c::kRatio, 4000}}, 0.5f), 0.5f, 1e-5f);
  // Wet 0: unity gain.
  EXPECT_NEAR(steadyOutput({{Compressor6_c::kRatio, 4000}, {Compressor6_c::kWet, 0}}, 0.7f), 0.7f, 1e-5f);
  // -6 dB output volume.
  EXPECT_NEAR(steadyOutput({{Compressor6_c::kOutVol, -30}}, 0.01f), 0.01f * std::pow(1.0233738f, -30.0f), 1e-6f);
}

TEST(Compressor, MakeUpAtTheDeepestThresholdAndRatio) {
  Compressor6_c fx;
  Driver d(fx);
  d.set(Compressor6_c::kThreshold, -360);
  d.set(Compressor6_c::kRatio, 4000);
  // Silence is enough here, since the expected make-up depends on threshold and ratio alone and
  // not on the signal.
  d.run(64, [](int64_t, int) { return 0.0f; });
  EXPECT_NEAR(fx.makeUpDb(), 36.0 * (1.0 - 1.0 / 40.0), 1e-3);  // 35.1 dB
  EXPECT_NEAR(fx.ratio(), 40.0, 1e-3);
}

TEST(Compressor, AttackZeroFollowsEveryPeakAtOnce) {
  Compressor6_c fx;
  Driver d(fx);
  d.set(Compressor6_c::kAttack, 0);
  fx.reset();
  // The peak at sample 40 leaves 23 samples of release, short enough for the envelope to stay
  // above 0.7.
  d.run(64, [](int64_t i, int) { return i == 40 ? 0.75f : 0.0f; });
  EXPECT_EQ(fx.envelope() > 0.7f, true);  // jumped to the peak and has only decayed since
  EXPECT_LT(fx.envelope(), 0.75f);
}

TEST(Compressor, InactiveAtLowRates) {
  Compressor6_c fx;
  Driver d(fx, 22000.0f);
  EXPECT_FALSE(fx.isActive());
  d.run(64, [](int64_t, int) { return 0.5f; });
  // An inactive effect must add nothing, not even the dry 0.5.
  for (float y : d.left) EXPECT_EQ(y, 0.0f);
}

TEST(Compressor, InfinitePeakDoesNotSilenceForEver) {
  Compressor6_c fx;
  Driver d(fx);
  d.set(Compressor6_c::kAttack, 0);
  fx.reset();
  // With attack 0 the infinity reaches the envelope at once, and multiplying by a decay factor
  // could never bring it down again. After three seconds at 44100 Hz the output must match that of
  // a fresh compressor.
  d.run(64, [](int64_t i, int) { return i == 3 ? INFINITY : 0.0f; });
  d.clearOutput();
  d.run(44100 * 3, [](int64_t, int) { return 0.1f; });
  EXPECT_NEAR(d.left.back(), steadyOutput({{Compressor6_c::kAttack, 0}}, 0.1f), 1e-4f);
}

}  // namespace

}  // namespace compressor_test
