/*
 * Checks the effect filter's parameter table and the values derived from it, then its sound: input
 * saturation, the relation between its types, the volume input and the limit on the band state. A
 * test changes parameters through a Probe, lets it idle so that the changes take effect and the
 * smoothed levels arrive, and only then reads the filter or sends a signal through it. Noise comes
 * from fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "EffectProbe.h"
#include "effects/GloFil6_c.h"
#include "voice/NoteLengthTable.h"

namespace glo_fil_test {

namespace {

using fxtest::Probe;
using fxtest::TableRow;
using F = GloFil6_c;

TEST(EffectFilter, ParameterTable) {
  const TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"S0 On/Off", "", ParamType::OnOff, 0, 1, 1, 3, 0.0f, "OffOn ", "On "},
      {"Filter Wet", "%", ParamType::Integer, 0, 200, 100, 0, 0.0f, nullptr, "100"},
      {"Type ", "", ParamType::Enumeration, 0, 3, 0, 4, 0.0f, "LP12HP12BP12BR12", "LP12"},
      {"Filter Sat", "%", ParamType::Integer, 0, 100, 20, 2, 0.0f, nullptr, "20"},
      {"Cutoff", "Hz", ParamType::Integer, 20, 20480, 10000, 0, 4.0f, nullptr, "10.000"},
      {"Resonance", "%", ParamType::Integer, 0, 100, 0, 2, 0.0f, nullptr, "0"},
      {"Filter Mod Speed", "Hz", ParamType::Integer, 1, 32000, 100, 2, 5.0f, nullptr, "1.00"},
      {"Filter Mod Depth", "%", ParamType::Integer, 0, 100, 50, 2, 0.0f, nullptr, "50"},
      {"Level (Wet only)", "dB", ParamType::Level, -60, 30, 0, 0, 0.0f, nullptr, "0.0"},
      {"Frequency", "Notes", ParamType::Enumeration, -13, 26, -13, 5, 0.0f,
       " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  "
       "1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 5/16 7/16 9/16 5/8 11/1613/16 7/8 15/16",
       " Off "},
      {"Filter Wet", "%", ParamType::Integer, 0, 100, 100, 0, 0.0f, nullptr, "100"},
  };
  GloFil6_c filter;
  fxtest::expectTable(filter, 0x56474635, rows, int(std::size(rows)));  // 'VGF5'
  // Speed in Hz and note length are two ways to set the same LFO, so they are linked; the note
  // length defaults to "Off".
  EXPECT_EQ(filter.getLink(0).a, F::kModSpeed);
  EXPECT_EQ(filter.getLink(0).b, F::kFrequency);
  EXPECT_FALSE(filter.getLink(0).inverted);
  // Without the infinity flag the lowest level is a real gain of -12 dB and not silence.
  EXPECT_EQ(filter.getParameter(0, F::kLevel)->desc->flags & ParaDesc_c::FlagInfinity, 0u);
  // -12.0 dB .. +6.0 dB in steps of 0.2 dB.
  filter.setValue(0, F::kLevel, -60);
  EXPECT_NEAR(fxtest::toDb(filter.getParameter(0, F::kLevel)->gain), -12.0, 0.05);
  filter.setValue(0, F::kLevel, 30);
  EXPECT_NEAR(fxtest::toDb(filter.getParameter(0, F::kLevel)->gain), 6.0, 0.05);
}

TEST(EffectFilter, DefaultsAndReactions) {
  Probe<GloFil6_c> p(44100.0f);
  p.idle(64);
  const GloFil6_c& f = *p.effect;
  // The position is logarithmic over the ten octaves from 20 to 20480 Hz: log2(10000 / 20) = 8.97
  // octaves, or 0.897 of the range.
  EXPECT_NEAR(f.cutoffPosition(), 0.897, 0.001);
  EXPECT_FLOAT_EQ(f.saturation(), 0.36f);
  EXPECT_FLOAT_EQ(f.damping(), 1.0f);
  // A speed value of 100 is 1.00 Hz, one cycle in 44100 samples.
  EXPECT_NEAR(f.baseLfoIncrement(), 1.0 / 44100.0, 1e-7 / 44100.0);
  EXPECT_FLOAT_EQ(f.depth(), 0.5f);
  // Level and wet share are smoothed, so they need a longer run than the values read above.
  p.idle(8192);
  EXPECT_NEAR(f.level(), 1.0f, 1e-5);
  EXPECT_NEAR(f.wetLevel(), 1.0f, 1e-6);
  // Resonance 1 leaves no damping; a note length at 120 BPM sets the LFO.
  CurrentTempo::set(120.0);
  p.set(F::kResonance, 100);
  p.set(F::kFrequency, 7);  // " 1/4 "
  p.idle(64);
  EXPECT_FLOAT_EQ(f.damping(), 0.0f);
  // A quarter note at 120 BPM lasts 0.5 s, so the LFO runs at 2 Hz.
  EXPECT_NEAR(f.baseLfoIncrement(), 2.0 / 44100.0, 1e-7);
}

// The input's saturation: linear at 0, x 0.35 / (|x| + 0.001) at 1.
TEST(EffectFilter, SaturationOfTheInput) {
  for (int32_t sat : {0, 100}) {
    Probe<GloFil6_c> p(44100.0f);
    p.set(F::kSaturation, sat);
    p.set(F::kType, F::kHighPass);
    p.set(F::kCutoff, 20);
    // Without modulation the cutoff stays at its 20 Hz minimum.
    p.set(F::kModDepth, 0);
    p.effect->resetState();
    p.idle(4096);
    // The first sample of a step through a high-pass at its lowest cutoff is the saturated input.
    std::vector<float> x(64, 0.0f);
    x[0] = 0.5f;
    const float y = p.run(x).first[0];
    // At full saturation 0.5 becomes 0.5 x 0.35 / 0.501 = 0.349; with none it passes unchanged.
    EXPECT_NEAR(y, sat == 0 ? 0.5f : 0.5f * 0.35f / 0.501f, 1e-4f) << sat;
  }
}

// The three filters differ in type alone, the first keeping the default low-pass. All run the same
// number of samples, so their LFOs stay in step and the outputs can be compared sample by sample.
// Saturation is off to keep the input linear.
TEST(EffectFilter, BandRejectIsLowPlusHigh) {
  Probe<GloFil6_c> lp(44100.0f), hp(44100.0f), br(44100.0f);
  for (auto* p : {&lp, &hp, &br}) {
    p->set(F::kSaturation, 0);
    p->set(F::kResonance, 40);
  }
  hp.set(F::kType, F::kHighPass);
  br.set(F::kType, F::kBandReject);
  for (auto* p : {&lp, &hp, &br}) p->idle(8192);
  std::mt19937 rng(2);
  std::vector<float> x(4096);
  for (float& v : x) v = std::uniform_real_distribution<float>(-0.5f, 0.5f)(rng);
  const auto a = lp.run(x).first, b = hp.run(x).first, c = br.run(x).first;
  for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(c[i], a[i] + b[i], 1e-5f) << i;
}

// The "Volume" input multiplies the level; the level moves a 32nd of the way per sample.
TEST(EffectFilter, VolumeInputScalesTheFilteredShare) {
  Probe<GloFil6_c> p(44100.0f);
  // Static, so the block outlives the filter that it is connected to.
  static float half[64];
  std::fill(std::begin(half), std::end(half), 0.5f);
  p.effect->connectModInput(F::kInVolume, half);
  p.idle(64);
  // From 0, after 64 samples (31/32)^64 = 0.13 of the way is left, so the level is near 0.5 x 0.87
  // = 0.43.
  EXPECT_NEAR(p.effect->level(), 0.5f * (1.0f - std::pow(1.0f - 1.0f / 32.0f, 8.0f * 8.0f)), 0.05f);
  p.idle(4096);
  EXPECT_NEAR(p.effect->level(), 0.5f, 1e-4f);
}

// The band state's soft limit b - 0.02 b^3 turns back above |b| = 4.08 and, fed back, runs
// away; held at its turning point it stays monotonic and bounded.
TEST(EffectFilter, BandLimitStaysMonotonicAndBounded) {
  double last = -1e300;
  // Steps are 0.01 within +-10, where the curve bends, and grow or shrink by a factor of 1.1
  // outside, so the range of a million stays cheap to scan.
  for (double b = -1e6; b <= 1e6; b = b < -10 || b > 10 ? (b < 0 ? b / 1.1 : b * 1.1 + 1e-3) : b + 0.01) {
    const double y = GloFil6_c::limitBand(b);
    ASSERT_GE(y, last) << b;
    // The slope 1 - 0.06 b^2 is zero at b = 4.082, where the value is two thirds of b, 2.722; the
    // bound lies just above it.
    ASSERT_LE(std::fabs(y), 2.73) << b;
    last = y;
    if (b > -10 && b < -9.99) b = -10;
  }
  EXPECT_EQ(GloFil6_c::limitBand(1.0), 0.98);
  // Through the filter: full resonance, a loud input.
  Probe<GloFil6_c> p(44100.0f);
  // Full resonance takes the damping to 0, and without saturation the input of up to +-20 arrives
  // at full size, so the band limit has to keep the output bounded.
  p.set(F::kResonance, 100);
  p.set(F::kSaturation, 0);
  p.set(F::kType, F::kBandPass);
  std::mt19937 rng(5);
  std::vector<float> x(44100);
  for (float& v : x) v = std::uniform_real_distribution<float>(-20.0f, 20.0f)(rng);
  for (float y : p.run(x).first) ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 1e4f) << y;
}

}  // namespace

}  // namespace glo_fil_test
