/*
 * Checks the two-band parametric equaliser with its modulation inputs and its wet control. A probe
 * holds the effect; the tests set parameters and connect constant input blocks first, then run
 * audio or an idle block and read back the settings or coefficients in force. They cover the
 * parameter table, how knobs and inputs combine and clamp, the flat response at wet 0, the shelf
 * rows that have no effect on the sound, and filters that stay stable with centres pushed to the
 * top of the range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "EffectProbe.h"
#include "effects/EQ6_c.h"

namespace eq6_test {

namespace {

using fxtest::Probe;
using fxtest::TableRow;
using E = EQ6_c;

TEST(ParametricEq, ParameterTable) {
  // Row names repeat, so position and not name tells the two bands apart.
  const TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"Freq", "Hz", ParamType::Integer, 20, 20480, 400, 0, 4.0f, nullptr, "400"},
      {"Gain", "dB", ParamType::Integer, -180, 180, 0, 1, 0.0f, nullptr, "0.0"},
      {"Q", "Q", ParamType::Integer, 8, 1250, 100, 2, 4.0f, nullptr, "1.00"},
      {"Freq", "Hz", ParamType::Integer, 20, 20480, 4000, 0, 4.0f, nullptr, "4.000"},
      {"Gain", "dB", ParamType::Integer, -180, 180, 0, 1, 0.0f, nullptr, "0.0"},
      {"Q", "Q", ParamType::Integer, 8, 1250, 100, 2, 4.0f, nullptr, "1.00"},
      {"Freq Lo", "Hz", ParamType::Integer, 20, 1000, 100, 0, 4.0f, nullptr, "100"},
      {"Gain Lo", "dB", ParamType::Level, -96, 90, 0, 0, 0.0f, nullptr, "0.0"},
      {"Freq Hi", "Hz", ParamType::Integer, 440, 11000, 2000, 0, 4.0f, nullptr, "2.000"},
      {"Gain Lo", "dB", ParamType::Level, -96, 90, 0, 0, 0.0f, nullptr, "0.0"},
      {"Wet", "%", ParamType::Integer, 0, 100, 100, 0, 0.0f, nullptr, "100"},
  };
  EQ6_c eq;
  fxtest::expectTable(eq, 0x56455135, rows, int(std::size(rows)));  // 'VEQ5'
  for (int i : {E::kGainLo, E::kGainHi}) {
    const Parameter_c* p = eq.getParameter(0, i);
    // The bottom of these ranges stands for minus infinity while the top stays a finite level.
    // Setting -96 therefore shows as "-oo" and gives a linear gain of exactly 0.
    EXPECT_EQ(p->desc->flags & (ParaDesc_c::FlagMinusInfinity | ParaDesc_c::FlagInfinity),
              ParaDesc_c::FlagMinusInfinity);
    eq.setValue(0, i, -96);
    std::string text;
    eq.getDisplayText(0, i, text);
    EXPECT_EQ(text, "-oo");
    EXPECT_EQ(eq.getParameter(0, i)->gain, 0.0f);
  }
}

// What the settings and inputs give the two bands.
TEST(ParametricEq, SettingsAndInputs) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int32_t>> values;
    // Indexed by input: 0 moves the wet level, 1 the frequency, 2 the gain and 3 the Q of band 1.
    // Values left out are zero and change nothing.
    float input[7];
    float hz, gainDb, q, wet;  // band 1, and "Wet"
  };
  // A gain input of +1 adds 18 dB, and the sum is held at the end of the range: 12 dB with an
  // input of 3 still gives 18 dB. The expected frequencies are those the effect arrives at, not
  // the knob's figures: 1000 Hz becomes 994.4 and the default 400 becomes 399.
  const Case cases[] = {
      {"knob at 1000 Hz", {{E::kFreq1, 1000}}, {}, 994.4f, 0.0f, 1.0f, 1.0f},
      {"18 dB at wet 50 %", {{E::kGain1, 180}, {E::kWet, 50}}, {}, 399.0f, 18.0f, 1.0f, 0.5f},
      {"gain input +1 on 0 dB", {}, {0, 0, 1}, 399.0f, 18.0f, 1.0f, 1.0f},
      {"gain input beyond", {{E::kGain1, 120}}, {0, 0, 3}, 399.0f, 18.0f, 1.0f, 1.0f},
      {"Q at its top", {{E::kQ1, 1250}}, {}, 399.0f, 0.0f, 12.48f, 1.0f},
      {"Q input past the top", {{E::kQ1, 1250}}, {0, 0, 0, 2}, 399.0f, 0.0f, 12.48f, 1.0f},
      {"Q input past the bottom", {{E::kQ1, 8}}, {0, 0, 0, -2}, 399.0f, 0.0f, 0.0801f, 1.0f},
      {"frequency input to the top", {}, {0, 1}, 20535.0f, 0.0f, 1.0f, 1.0f},
      {"frequency input to the bottom", {}, {0, -1}, 20.1f, 0.0f, 1.0f, 1.0f},
      {"wet input -2", {}, {-2}, 399.0f, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Probe<EQ6_c> p(44100.0f);
    for (auto [i, v] : c.values) p.set(i, v);
    // Static because p is declared first: a local array would be gone before the probe connected
    // to it.
    static float blocks[7][64];
    for (int i = 0; i < 7; ++i) {
      std::fill(std::begin(blocks[i]), std::end(blocks[i]), c.input[i]);
      p.effect->connectModInput(i, blocks[i]);
    }
    // Parameters and inputs are in place before the reset and the idle block, so the settings read
    // afterwards reflect them.
    p.effect->resetState();
    p.idle(64);
    const auto& s = p.effect->setting(0);
    // The tolerance of 0.2 % is narrow enough to see the offset from the knob: around 994.4 Hz it
    // allows about 2 Hz, so a plain 1000 would fail.
    EXPECT_NEAR(s.hz, c.hz, c.hz * 0.002) << c.what;
    EXPECT_NEAR(s.gainDb, c.gainDb, 1e-4) << c.what;
    EXPECT_NEAR(s.q, c.q, c.q * 0.002) << c.what;
    EXPECT_NEAR(p.effect->wetScale(), c.wet, 1e-6) << c.what;
  }
}

// "Wet" 0 leaves the signal as it came; the shelf rows change nothing.
TEST(ParametricEq, FlatAtWetZeroAndDeafToTheShelves) {
  std::mt19937 rng(4);
  std::vector<float> x(4096);
  for (float& v : x) v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
  Probe<EQ6_c> flat(44100.0f), shelves(44100.0f), plain(44100.0f);
  // All three get the same strong band gains, so flat differs from the others just in its wet
  // setting and shelves just in its shelf rows.
  for (auto* p : {&flat, &shelves, &plain}) {
    p->set(E::kGain1, 120);
    p->set(E::kGain2, -90);
  }
  flat.set(E::kWet, 0);
  flat.effect->resetState();
  const auto y = flat.run(x).first;
  for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-6f) << i;
  shelves.set(E::kFreqLo, 700);
  shelves.set(E::kGainLo, -96);
  shelves.set(E::kFreqHi, 9000);
  shelves.set(E::kGainHi, 90);
  // Compares both channels exactly. The shelf gains stand at opposite ends of their range, where
  // even a slight influence on the sound would show.
  EXPECT_EQ(shelves.run(x), plain.run(x));
}

// Above the Nyquist frequency the peaking design turns unstable; the top of the range
// passes it at 32 kHz, and a frequency input does at any rate up to 44.1 kHz.
TEST(ParametricEq, CentreStaysBelowNyquist) {
  // Half these rates is 11025, 16000 and 22050 Hz, so the knob's 20480 Hz lies above the limit in
  // the first two cases.
  for (float rate : {22050.0f, 32000.0f, 44100.0f}) {
    Probe<EQ6_c> p(rate);
    p.set(E::kFreq1, 20480);
    p.set(E::kGain1, 180);
    p.set(E::kQ1, 8);
    static float up[64];
    std::fill(std::begin(up), std::end(up), 1.0f);
    // Band 1 reaches the top through its knob and band 2 through its frequency input, so the limit
    // is tested on both ways in.
    p.effect->connectModInput(E::kInFreq2, up);
    p.set(E::kGain2, -180);
    std::mt19937 rng(1);
    std::vector<float> x(size_t(rate) * 2);
    for (float& v : x) v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
    const auto y = p.run(x).first;
    // 18 dB is a factor of about 8, so 100 leaves ample room for a stable filter, while one that
    // grows without end passes it within the two seconds of noise.
    for (float v : y) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 100.0f) << rate << " " << v;
    for (int band = 0; band < 2; ++band) {
      const auto& d = p.effect->design(band);
      // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2 (normalised by a0).
      const double a1 = d.a1 * d.inverseA0, a2 = d.a2 * d.inverseA0;
      // The poles are checked as well, since a filter that grows slowly enough could stay under
      // the output limit for two seconds. With a2 = 0.5, for example, a1 has to lie between -1.5
      // and 1.5.
      EXPECT_LT(std::fabs(a2), 1.0) << rate << " " << band;
      EXPECT_LT(std::fabs(a1), 1.0 + a2) << rate << " " << band;
    }
  }
}

}  // namespace

}  // namespace eq6_test
