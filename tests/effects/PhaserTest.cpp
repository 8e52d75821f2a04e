/*
 * Checks a phaser from its parameter table to its sound. Beyond the table test, a Probe runs the
 * effect with chosen parameters or inputs, and its levels, LFO phase, stage coefficients or output
 * are compared with values worked out in the test. Levels need time to settle, so tests that judge
 * them run thousands of samples first. The tempo is global state: the sweep test changes it and
 * sets it back to 120.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EffectProbe.h"
#include "effects/Phaser6_c.h"
#include "voice/NoteLengthTable.h"

namespace phaser_test {

namespace {

using fxtest::Probe;
using fxtest::TableRow;
using P = Phaser6_c;

TEST(Phaser, ParameterTable) {
  const TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"Mode", "", ParamType::OnOff, 0, 1, 1, 3, 0.0f, "OffOn ", "On "},
      {"Unused Wet", "%", ParamType::Integer, 0, 200, 25, 0, 0.0f, nullptr, "25"},
      {"Phaser Speed", "Hz", ParamType::Integer, 30, 10000, 400, 3, 4.0f, nullptr, "0.400"},
      {"Phaser Center", "Hz", ParamType::Integer, 100, 8000, 1000, 0, 4.0f, nullptr, "1000"},
      {"Phaser Depth", "%", ParamType::Integer, 0, 100, 50, 2, 2.0f, nullptr, "50"},
      {"Phaser Feedb", "%", ParamType::Integer, 0, 99, 50, 2, 0.0f, nullptr, "50"},
      {"Phaser FBInv", "", ParamType::OnOff, 0, 1, 0, 3, 0.0f, "OffOn ", "Off"},
      {"Phaser Stages", "", ParamType::Integer, 1, 24, 5, 0, 0.0f, nullptr, "5"},
      {"Phaser Stereo", "%", ParamType::Integer, 0, 100, 0, 2, 2.0f, nullptr, "0"},
      {"Sync", "Notes", ParamType::Enumeration, -13, 11, -13, 5, 0.0f,
       " Off 16/1*16/1 16/1T 8/1* 8/1  8/1T 4/1* 4/1  4/1T 2/1* 2/1  2/1T 1/1* 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  "
       "1/4T 1/8* 1/8  1/8T",
       " Off "},
      {"Phaser Wet", "%", ParamType::Integer, 0, 100, 25, 0, 0.0f, nullptr, "25"},
  };
  Phaser6_c phaser;
  fxtest::expectTable(phaser, 0x56504835, rows, int(std::size(rows)));  // 'VPH5'
  const ParameterLink& link = phaser.getLink(0);
  EXPECT_EQ(link.a, P::kSpeed);
  EXPECT_EQ(link.b, P::kSync);
  EXPECT_FALSE(link.inverted);
  EXPECT_FALSE(phaser.isTempoSynced());
  std::string text;
  // The Sync labels are cells of five characters, and the value minus the minimum of -13 picks the
  // cell: 11 gives cell 24, the last of 25, and the text keeps its leading space.
  phaser.setValue(0, P::kSync, 11);
  phaser.getDisplayText(0, P::kSync, text);
  EXPECT_EQ(text, " 1/8T");
}

// What each setting turns into; the levels after they have settled.
TEST(Phaser, Reactions) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int32_t>> values;
    int stages;
    float sign, feedbackLevel, wetLevel, dryLevel;
  };
  // The feedback level fits 1 - (1 - f)^2: 50 % gives 1 - 0.25 = 0.75 and 99 % gives 0.9999. Wet
  // and dry follow min(1, 2w) and min(1, 2(1 - w)), so at 75 % wet stays at 1 and dry falls to
  // 0.5.
  const Case cases[] = {
      {"defaults", {}, 5, 0.998f, 0.75f, 0.5f, 1.0f},
      {"feedback 0.99 inverted", {{P::kFeedback, 99}, {P::kFeedbackInvert, 1}}, 5, -0.998f, 0.9999f, 0.5f, 1.0f},
      {"no feedback, 24 stages", {{P::kFeedback, 0}, {P::kStages, 24}}, 24, 0.998f, 0.0f, 0.5f, 1.0f},
      {"wet 0", {{P::kWet, 0}}, 5, 0.998f, 0.75f, 0.0f, 1.0f},
      {"wet 50", {{P::kWet, 50}}, 5, 0.998f, 0.75f, 1.0f, 1.0f},
      {"wet 75", {{P::kWet, 75}}, 5, 0.998f, 0.75f, 1.0f, 0.5f},
      {"wet 100", {{P::kWet, 100}}, 5, 0.998f, 0.75f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Probe<Phaser6_c> p(44100.0f);
    for (auto [i, v] : c.values) p.set(i, v);
    p.effect->resetState();
    p.idle(8192);
    EXPECT_EQ(p.effect->stageCount(), c.stages) << c.what;
    EXPECT_EQ(p.effect->feedbackSign(), c.sign) << c.what;
    EXPECT_NEAR(p.effect->feedbackLevel(), c.feedbackLevel, 1e-5) << c.what;
    EXPECT_NEAR(p.effect->wetLevel(), c.wetLevel, 1e-5) << c.what;
    EXPECT_NEAR(p.effect->dryLevel(), c.dryLevel, 1e-5) << c.what;
  }
}

TEST(Phaser, SweepRateFreeAndAtTheTempo) {
  CurrentTempo::set(120.0);
  Probe<Phaser6_c> p(44100.0f);
  EXPECT_FLOAT_EQ(float(p.effect->lfoRateHz()), 0.4f);
  // A cycle is 4 in phase and the phase moves once per 8 samples, hence the factor 4 x 8 = 32.
  EXPECT_NEAR(p.effect->basePhaseIncrement(), 0.4 / 44100.0 * 32.0, 1e-7 * 0.4 / 44100.0 * 32.0);
  // A quarter note at 120 BPM: 2 Hz; a later tempo change waits for the next parameter change.
  p.set(P::kSync, 7);  // " 1/4 "
  EXPECT_DOUBLE_EQ(p.effect->lfoRateHz(), 2.0);
  EXPECT_NEAR(p.effect->basePhaseIncrement(), 2.0 / 44100.0 * 32.0, 1e-7 * 2.0 / 44100.0 * 32.0);
  CurrentTempo::set(60.0);
  EXPECT_NEAR(p.effect->basePhaseIncrement(), 2.0 / 44100.0 * 32.0, 1e-7 * 2.0 / 44100.0 * 32.0);
  // Depth has no part in the rate; setting it only triggers the update that reads the tempo again,
  // so the quarter note becomes 1 Hz at 60 BPM.
  p.set(P::kDepth, 40);
  EXPECT_NEAR(p.effect->basePhaseIncrement(), 1.0 / 44100.0 * 32.0, 1e-7 * 1.0 / 44100.0 * 32.0);
  CurrentTempo::set(120.0);
  // One cycle of the LFO spans 4 in phase: 2 s at 0.5 Hz... at 2 Hz, 0.5 s.
  p.set(P::kSync, NoteLengthTable::kOff);
  p.set(P::kSpeed, 2000);  // 2.000 Hz
  p.effect->resetState();
  // 5512 samples hold 689 ticks of 2 / 44100 x 32, about 0.9999 in phase; the tolerance is worth
  // 16 ticks.
  p.idle(44100 / 8);  // an eighth of a second: a quarter cycle
  EXPECT_NEAR(p.effect->lfoPhase(), 1.0, 2.0 * 32.0 * 2.0 / 44100.0 * 8.0);
}

// The rate input reaches 32 times faster or slower and no further.
TEST(Phaser, RateInputIsLimitedToOneEitherWay) {
  for (const auto& [input, factor] : std::vector<std::pair<float, double>>{
           {1.0f, pow32Approx(1.0)}, {3.0f, pow32Approx(1.0)}, {-1.0f, pow32Approx(-1.0)}, {-5.0f, pow32Approx(-1.0)}}) {
    Probe<Phaser6_c> p(44100.0f);
    // Static, so the samples outlive the probe they are connected to; the passes share the block,
    // so each one refills it.
    static float block[64];
    std::fill(std::begin(block), std::end(block), input);
    p.effect->connectModInput(P::kInRate, block);
    p.effect->resetState();
    p.idle(6400);
    // 800 ticks at 0.4 Hz move the phase by 0.232. A factor of about 32 makes that 7.43, which
    // wraps at 4 to 3.43.
    EXPECT_NEAR(p.effect->lfoPhase(), std::fmod(800.0 * factor * 0.4 / 44100.0 * 32.0, 4.0), 1e-6) << input;
  }
}

// Stereo 1 puts the right LFO half a cycle away: the right chain's break frequency mirrors
// the left's around the centre.
TEST(Phaser, FullStereoInvertsTheRightSweep) {
  Probe<Phaser6_c> p(44100.0f);
  p.set(P::kStereo, 100);
  p.set(P::kSpeed, 10000);
  for (int k = 0; k < 20; ++k) {
    p.idle(333);
    const double aL = p.effect->stageCoefficient(0, 0), aR = p.effect->stageCoefficient(1, 0);
    // w = (1 - a) / (1 + a) is 2^(10 x position) up to a constant: log2 wL + log2 wR = 2 log2 wCentre.
    const double wL = (1 - aL) / (1 + aL), wR = (1 - aR) / (1 + aR);
    const double c = p.effect->centrePosition();
    // The two positions average to c, so the offsets cancel: 10 (pL - 1) + 10 (pR - 1) = 20 (c -
    // 1), wherever the sweep stands.
    EXPECT_NEAR(std::log2(wL) + std::log2(wR), 20.0 * (c - 1.0), 0.03) << k;
  }
}

// The wet share carries the feedback's sign.
TEST(Phaser, InvertedFeedbackInvertsTheWetShare) {
  Probe<Phaser6_c> a(44100.0f), b(44100.0f);
  for (auto* p : {&a, &b}) {
    // Wet 100 removes the dry signal and feedback 0 keeps the sign out of the loop, so the outputs
    // should differ in sign alone.
    p->set(P::kWet, 100);
    p->set(P::kFeedback, 0);
    p->effect->resetState();
  }
  b.set(P::kFeedbackInvert, 1);
  const auto x = fxtest::sine(300.0, 44100.0, 8192, 0.5f);
  const auto ya = a.run(x).first, yb = b.run(x).first;
  for (size_t i = 4096; i < x.size(); ++i) ASSERT_NEAR(ya[i], -yb[i], 1e-5f) << i;
}

}  // namespace

}  // namespace phaser_test
