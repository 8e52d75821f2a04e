#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "EffectDriver.h"
#include "EffectProbe.h"
#include "effects/Crush6_c.h"

namespace crush_test {

namespace {

using fxtest::Driver;

TEST(Crusher, ParameterTable) {
  Crush6_c fx;
  const fxtest::TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"Verson 6 indicator", "", ParamType::Integer, 0, 2, 2, 0, 0.0f, nullptr, "2"},
      {"Resolution", "bit", ParamType::Integer, 100, 1601, 400, 2, 2.0f, nullptr, "4.00"},
      {"Dither On/Off", "", ParamType::OnOff, 0, 1, 0, 3, 0.0f, "OffOn ", "Off"},
      {"Unused", "", ParamType::Integer, 1, 32, 1, 0, 2.0f, nullptr, "1"},
      {"Divider Mode", "", ParamType::Enumeration, 1, 3, 3, 3, 0.0f, "AVGSTPSLD", "SLD"},
      {"Filter Type ", "", ParamType::Enumeration, 1, 4, 1, 4, 0.0f, "LP12HP12BP12BR12", "LP12"},
      {"Cutoff", "Hz", ParamType::Integer, 20, 20480, 20480, 0, 4.0f, nullptr, "20.480"},
      {"Resonance", "%", ParamType::Integer, 0, 100, 0, 0, 0.0f, nullptr, "0"},
      {"FilterPostDiv On/Off", "", ParamType::OnOff, 0, 1, 0, 3, 0.0f, "OffOn ", "Off"},
      {"Auto Volume compensation", "", ParamType::OnOff, 0, 1, 1, 3, 0.0f, "OffOn ", "On "},
      {"Unused Wet", "%", ParamType::Integer, 0, 200, 100, 0, 0.0f, nullptr, "100"},
      {"Divider", "Samples", ParamType::Integer, 10, 320, 10, 1, 2.0f, nullptr, "1.0"},
      {"Wet", "%", ParamType::Integer, 0, 100, 100, 0, 0.0f, nullptr, "100"},
  };
  fxtest::expectTable(fx, 0x56435835, rows, int(std::size(rows)));  // 'VCX5'
  std::string text;
  fx.setValue(0, Crush6_c::kResolution, 1601);
  fx.getDisplayText(0, Crush6_c::kResolution, text);
  EXPECT_EQ(text, "oo");
  EXPECT_EQ(fx.modInputCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(fx.isModInputAdditive(i));
}

// Distinct outputs of the quantizer over a dense ramp across -1..1.
size_t levelsOverRamp(float h) {
  std::set<float> seen;
  for (int i = 0; i <= 200000; ++i) seen.insert(Crush6_c::quantize(-1.0f + float(i) * 1e-5f, h, 1.0f / h));
  return seen.size();
}

TEST(Crusher, ResolutionGivesItsLevelCount) {
  const struct {
    int32_t resolution;
    float h;
    size_t levels;
  } cases[] = {{100, 0.5f, 2}, {400, 7.5f, 16}, {800, 127.5f, 256}, {1601, 32995.5f, 65992}};
  for (const auto& c : cases) {
    Crush6_c fx;
    Driver d(fx);
    d.set(Crush6_c::kResolution, c.resolution);
    EXPECT_EQ(fx.halfSpan(), c.h) << c.resolution;
    EXPECT_EQ(levelsOverRamp(fx.halfSpan()), c.levels) << c.resolution;
  }
}

TEST(Crusher, ModulatedBitsGiveAnEvenLevelCount) {
  Crush6_c fx;
  Driver d(fx);
  float zero[64] = {}, plusOne[64];
  std::fill(plusOne, plusOne + 64, 1.0f);
  fx.connectModInput(Crush6_c::kInBits, zero);
  d.run(8, [](int64_t, int) { return 0.0f; });
  EXPECT_EQ(fx.halfSpan(), 8.0f);  // 4 bits: 16 levels, no longer 15 steps
  fx.connectModInput(Crush6_c::kInBits, plusOne);
  d.run(8, [](int64_t, int) { return 0.0f; });
  EXPECT_EQ(fx.halfSpan(), float(Crush6_c::levelsForBits(11.5) & ~1) * 0.5f);  // 4 + 7.5 bits
  // Disconnected: the last modulated value stays until the resolution changes.
  fx.disconnectModInput(Crush6_c::kInBits);
  d.run(8, [](int64_t, int) { return 0.0f; });
  EXPECT_EQ(fx.halfSpan(), float(Crush6_c::levelsForBits(11.5) & ~1) * 0.5f);
  d.set(Crush6_c::kResolution, 400);
  d.set(Crush6_c::kResolution, 100);
  EXPECT_EQ(fx.halfSpan(), 0.5f);
}

// A bit modulation far up asked 2^79 levels of an integer: the level count wrapped to a
// negative number and the quantizer fell to two levels.
TEST(Crusher, HugeBitModulationStaysInsideTheIntegerRange) {
  EXPECT_EQ(Crush6_c::levelsForBits(40.0), 1 << 30);
  EXPECT_EQ(Crush6_c::levelsForBits(-5.0), 2);
  EXPECT_EQ(Crush6_c::levelsForBits(NAN), 2);
  Crush6_c fx;
  Driver d(fx);
  float ten[64];
  std::fill(ten, ten + 64, 10.0f);
  fx.connectModInput(Crush6_c::kInBits, ten);
  d.run(64, [](int64_t i, int) { return std::sin(float(i) * 0.01f); });
  EXPECT_EQ(fx.halfSpan(), float(1 << 29));
  for (float x : {1e30f, -1e30f, 3e38f, NAN}) EXPECT_TRUE(std::isfinite(Crush6_c::quantize(x, 32995.5f, 1.0f / 32995.5f))) << x;
}

// Lengths of the runs of equal output samples (noise input, wet 100 %, no filter after).
std::vector<int> runLengths(const std::vector<float>& y, size_t from) {
  std::vector<int> runs;
  int length = 1;
  for (size_t i = from + 1; i < y.size(); ++i) {
    if (std::fabs(y[i] - y[i - 1]) < 1e-5f) {
      ++length;
    } else {
      runs.push_back(length);
      length = 1;
    }
  }
  if (!runs.empty()) runs.erase(runs.begin());  // the first run started before `from`
  return runs;
}

TEST(Crusher, StepDividerHoldsEachSampleForItsCount) {
  const struct {
    int32_t divider;  // tenths of samples
    int shortest, longest;
    double mean;
  } cases[] = {{40, 4, 4, 4.0}, {25, 2, 3, 2.5}, {320, 32, 32, 32.0}};
  for (const auto& c : cases) {
    Crush6_c fx;
    Driver d(fx);
    d.set(Crush6_c::kDividerMode, Crush6_c::kStep);
    d.set(Crush6_c::kDivider, c.divider);
    d.set(Crush6_c::kResolution, 1601);
    fx.reset();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    d.run(8192, [&](int64_t, int) { return u(rng); });
    const auto runs = runLengths(d.left, 2048);
    ASSERT_GT(runs.size(), 100u) << c.divider;
    double sum = 0.0;
    for (int r : runs) {
      EXPECT_GE(r, c.shortest) << c.divider;
      EXPECT_LE(r, c.longest) << c.divider;
      sum += r;
    }
    EXPECT_NEAR(sum / double(runs.size()), c.mean, 0.02) << c.divider;
  }
}

TEST(Crusher, SlideRampsLinearlyToEachNewSample) {
  Crush6_c fx;
  Driver d(fx);
  d.set(Crush6_c::kDividerMode, Crush6_c::kSlide);
  d.set(Crush6_c::kDivider, 80);
  d.set(Crush6_c::kResolution, 1601);
  fx.reset();
  d.run(4096, [](int64_t i, int) { return (i / 8) % 2 ? 0.5f : -0.5f; });
  // Every 8 samples a new slide starts: the second difference is 0 inside a slide.
  int straight = 0, total = 0;
  for (size_t i = 2048; i + 2 < d.left.size(); ++i, ++total)
    if (std::fabs((d.left[i + 2] - d.left[i + 1]) - (d.left[i + 1] - d.left[i])) < 1e-4f) ++straight;
  EXPECT_GT(double(straight) / total, 0.74);  // 6 of each 8
}

TEST(Crusher, DividerOfOneLeavesTheSignalInEveryMode) {
  for (int32_t mode : {Crush6_c::kAverage, Crush6_c::kStep, Crush6_c::kSlide}) {
    Crush6_c reference, fx;
    Driver a(reference), b(fx);
    a.set(Crush6_c::kDividerMode, Crush6_c::kStep);
    b.set(Crush6_c::kDividerMode, mode);
    reference.reset();
    fx.reset();
    const auto x = [](int64_t i, int c) { return std::sin(float(i) * (c ? 0.03f : 0.011f)) * 0.8f; };
    a.run(2048, x);
    b.run(2048, x);
    // The slide reaches each sample as y + (x - y): within a rounding step.
    for (size_t i = 0; i < a.left.size(); ++i) {
      ASSERT_NEAR(a.left[i], b.left[i], 1e-6f) << mode << " " << i;
      ASSERT_NEAR(a.right[i], b.right[i], 1e-6f) << mode << " " << i;
    }
  }
}

TEST(Crusher, EarlierVersionPresetMigrates) {
  Crush6_c fx;
  Driver d(fx);
  Parameter_c* p = fx.getParaSet()->getCopy(0);
  p[Crush6_c::kIndicator].setValue(0);
  p[Crush6_c::kCutoff].setValue(10000);
  p[Crush6_c::kUnused].setValue(4);
  fx.parameterChanged(0, -1);
  EXPECT_EQ(fx.getValue(0, Crush6_c::kCutoff), 5000);
  EXPECT_EQ(fx.getValue(0, Crush6_c::kDivider), 40);
  EXPECT_EQ(fx.getValue(0, Crush6_c::kIndicator), 2);
  p[Crush6_c::kIndicator].setValue(1);
  p[Crush6_c::kCutoff].setValue(20000);
  p[Crush6_c::kUnused].setValue(32);
  fx.parameterChanged(0, -1);
  EXPECT_EQ(fx.getValue(0, Crush6_c::kCutoff), 20480);
  EXPECT_EQ(fx.getValue(0, Crush6_c::kDivider), 320);
  // A current preset is left as it is.
  p[Crush6_c::kCutoff].setValue(3000);
  fx.parameterChanged(0, -1);
  EXPECT_EQ(fx.getValue(0, Crush6_c::kCutoff), 3000);
}

}  // namespace

// With auto volume the left channel runs through the block first, then the right with the bit
// input read again from its start; the control counter runs on, so in blocks that are no
// multiple of 8 the right channel's ticks fall where the left's next ones would: until its
// first tick the right channel keeps the left's last resolution.
TEST(Crusher, AutoVolumeRightChannelTicksRunOnFromTheLeft) {
  // One bit value per tick: coarse (4 bits) first, then fine (4 + 12 bits), then coarse again.
  static float bits[64];
  for (int i = 0; i < 64; ++i) bits[i] = i % 2 == 0 ? 0.0f : 1.6f;
  const auto h = [](float v) { return float((Crush6_c::levelsForBits(double(v) * 7.5 + 4.0) | 1) - 1) * 0.5f; };
  static float fine[64];
  std::fill(fine, fine + 64, 1.6f);
  const auto x = [](int64_t i, int) { return 0.3f * std::sin(0.7f * float(i) + 0.3f); };
  for (int n : {12, 13, 20, 5, 16}) {
    SCOPED_TRACE(n);
    Crush6_c fx, reference;
    Driver d(fx), r(reference);
    ASSERT_TRUE(fx.getBool(0, Crush6_c::kAutoVolume));
    // Silence first, unmodulated, until the wet share stands at 100 %: both alike.
    const auto silence = [](int64_t, int) { return 0.0f; };
    d.run(256, silence);
    r.run(256, silence);
    d.clearOutput();
    r.clearOutput();
    fx.connectModInput(Crush6_c::kInBits, bits);
    reference.connectModInput(Crush6_c::kInBits, fine);
    d.run(n, x, n);
    r.run(n, x, n);
    // The left ticks at 0, 8, ...; the right's first tick comes (8 - n mod 8) mod 8 in.
    const int leftTicks = (n + 7) / 8;
    const int first = (8 - n % 8) % 8;
    const int rightTicks = first < n ? (n - first + 7) / 8 : 0;
    EXPECT_EQ(fx.halfSpan(), h(bits[(rightTicks > 0 ? rightTicks : leftTicks) - 1]));
    // Before the right's first tick the fine value of the left's last tick (odd tick count)
    // or the coarse one holds: the same samples as a crusher fine all along, or not.
    const bool fineBefore = leftTicks % 2 == 0;
    for (int i = 0; i < std::min(first, n); ++i) {
      if (fineBefore)
        EXPECT_EQ(d.right[size_t(i)], r.right[size_t(i)]) << i;
      else
        EXPECT_NE(d.right[size_t(i)], r.right[size_t(i)]) << i;
    }
    // From the first tick on the coarse value (tick 0 of the bit input) acts.
    if (first < n) {
      int differing = 0;
      for (int i = first; i < std::min(first + 8, n); ++i) differing += d.right[size_t(i)] != r.right[size_t(i)];
      EXPECT_GT(differing, 0);
    }
  }
}

}  // namespace crush_test
