/*
 * Checks the four-section equaliser: a low cut, two peaking bands and a high cut, with a section
 * running only when its setting departs from neutral. The fixture builds a new equaliser per case
 * and wires one bus as both input and output, so the processing happens in place; make has to come
 * before set or any measurement. Gains are measured with sines, and the section mask tells which
 * sections are on. The later tests compare whole equalisers with chains of single sections, and
 * the adding variant with the overwriting one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "EffectProbe.h"
#include "EffectRig.h"
#include "effects/EQ4_c.h"

namespace eq4_test {

namespace {

using fxtest::Bus;
using fxtest::RigSynth;

TEST(MasterEq, ParameterTable) {
  // Integer rows store scaled values: a gain of 180 with one decimal means 18.0 dB, and a Q of 33
  // with two decimals means 0.33.
  const fxtest::TableRow rows[] = {
      {"Version", "", ParamType::Integer, 200, 9900, 200, 2, 0.0f, nullptr, "2.00"},
      {"Freq Lo", "Hz", ParamType::Integer, 0, 640, 0, 0, 4.0f, nullptr, "0"},
      {"Stages Lo", "", ParamType::Integer, 1, 8, 4, 0, 0.0f, nullptr, "4"},
      {"Freq", "Hz", ParamType::Integer, 20, 11000, 400, 0, 4.0f, nullptr, "400"},
      {"Gain", "dB", ParamType::Integer, -180, 180, 0, 1, 0.0f, nullptr, "0.0"},
      {"Q", "Q", ParamType::Integer, 33, 800, 100, 2, 4.0f, nullptr, "1.00"},
      {"Freq", "Hz", ParamType::Integer, 20, 11000, 4000, 0, 4.0f, nullptr, "4.000"},  // thousands shown with a dot
      {"Gain", "dB", ParamType::Integer, -180, 180, 0, 1, 0.0f, nullptr, "0.0"},
      {"Q", "Q", ParamType::Integer, 33, 800, 100, 2, 4.0f, nullptr, "1.00"},
      {"Freq Hi", "Hz", ParamType::Integer, 320, 22050, 22050, 0, 4.0f, nullptr, "22.050"},
      {"Stages Hi", "", ParamType::Integer, 1, 8, 1, 0, 0.0f, nullptr, "1"},
  };
  EQ4R_c eq;
  fxtest::expectTable(eq, 0x56455134, rows, int(std::size(rows)));  // 'VEQ4'
}

class EqFixture : public ::testing::Test {
protected:
  // Replaces the equaliser, so settings and filter states of an earlier case are gone and the
  // values have to be set again.
  void make(float rate) {
    eq = std::make_unique<EQ4R_c>();
    fxtest::setUp(*eq, &bus, &bus, rate, &synth);
  }
  void set(std::initializer_list<std::pair<int, int32_t>> values) {
    for (auto [i, v] : values) eq->setValue(0, i, v);
  }
  // Level in dB of a sine at hz through the equaliser, measured after it has settled.
  double sineGainDb(double hz, float rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    // Half a second, filled up to whole blocks: at 44100 Hz the 22050 frames become 345 blocks, or
    // 22080 samples.
    const int frames = int(rate) / 2;
    std::vector<float> y;
    for (int done = 0; done < frames; done += 64) {
      std::vector<float> x(64);
      // The phase comes from the running frame number, so the sine has no jump at block borders
      // that would add other frequencies.
      for (int i = 0; i < 64; ++i) x[size_t(i)] = float(std::sin(w * double(done + i)));
      bus.begin(64);
      bus.write(x, x);
      eq->processBlock(64);
      // Both channels carry the same sine; the right one is measured.
      const auto b = bus.read(1, 64);
      y.insert(y.end(), b.begin(), b.end());
    }
    // The first half of the output is skipped as settling time. Dividing by sqrt(0.5), the RMS of
    // the input sine, turns the level into a gain.
    return fxtest::toDb(fxtest::rms(y, y.size() / 2) / std::sqrt(0.5));
  }
  // The synth and the bus are declared before the equaliser that is wired to them, so they outlive
  // it.
  RigSynth synth;
  Bus bus;
  std::unique_ptr<EQ4R_c> eq;
};

TEST_F(EqFixture, SectionMaskFollowsTheSettings) {
  using E = EQ4_c;
  // The mask adds 8 for the low cut, 4 for band 1, 2 for band 2 and 1 for the high cut, so band 1
  // with the high cut gives 4 + 1 = 5. The cases sit on the switching points: 0 and 1 Hz for the
  // low cut, 22048 and 22049 Hz for the high cut, and one tenth of a decibel either way for the
  // bands.
  const struct {
    const char* what;
    std::vector<std::pair<int, int32_t>> values;
    int32_t mask;
  } cases[] = {
      {"defaults", {}, 0},
      {"low cut at 1 Hz", {{E::kFreqLo, 1}}, 8},
      {"high cut at 22048 Hz", {{E::kFreqHi, 22048}}, 1},
      {"high cut at 22049 Hz", {{E::kFreqHi, 22049}}, 0},
      {"band 1 +0.1 dB", {{E::kGain1, 1}}, 4},
      {"band 1 -0.1 dB", {{E::kGain1, -1}}, 4},
      {"band 2 +0.1 dB", {{E::kGain2, 1}}, 2},
      {"band 1 and high cut", {{E::kGain1, 60}, {E::kFreqHi, 8000}}, 5},
      {"low cut and band 2", {{E::kFreqLo, 80}, {E::kGain2, -30}}, 10},
      {"all four", {{E::kFreqLo, 80}, {E::kGain1, 30}, {E::kGain2, -30}, {E::kFreqHi, 8000}}, 15},
  };
  for (const auto& c : cases) {
    make(44100.0f);
    for (auto [i, v] : c.values) eq->setValue(0, i, v);
    EXPECT_EQ(eq->sectionMask(), c.mask) << c.what;
  }
  make(44100.0f);
  set({{E::kFreqLo, 1}});
  EXPECT_EQ(eq->lowCutStages(), 4);
}

TEST_F(EqFixture, GainAtTheCentreIsTheSetGain) {
  for (float rate : {44100.0f, 96000.0f}) {
    // Gains are stored in tenths: 120 asks for 12.0 dB, and the measured gain is compared with
    // tenths / 10.0.
    for (int32_t tenths : {120, -120, 60}) {
      make(rate);
      set({{EQ4_c::kFreq1, 1000}, {EQ4_c::kGain1, tenths}, {EQ4_c::kQ1, 200}});
      EXPECT_NEAR(sineGainDb(1000.0, rate), tenths / 10.0, 0.05) << rate << " " << tenths;
    }
    make(rate);
    set({{EQ4_c::kFreq2, 4000}, {EQ4_c::kGain2, -90}});
    EXPECT_NEAR(sineGainDb(4000.0, rate), -9.0, 0.05) << rate;
  }
}

TEST_F(EqFixture, NeutralEqualiserDoesNotTouchTheBus) {
  make(44100.0f);
  Bus mono(64);
  mono.bus.configure("master", 64, 2, SharedZeroBlock, false, true);
  // Moves the equaliser from the fixture's bus to this one, again as input and output at once,
  // because the test needs a bus holding mono content.
  eq->setInputBus(&mono.bus);
  eq->setOutputBuses(&mono.bus, nullptr);
  mono.begin(64);
  float* p = nullptr;
  ASSERT_TRUE(mono.bus.monoWritePointer(&p, false));
  for (int i = 0; i < 64; ++i) p[i] = float(i);
  mono.bus.commitMono();
  eq->processBlock(64);
  EXPECT_EQ(mono.bus.content(), InBuffer2_c::Content::Mono);  // not even widened to stereo
  // With one band on, the same bus is taken as stereo and processed.
  set({{EQ4_c::kGain1, 30}});
  eq->processBlock(64);
  EXPECT_EQ(mono.bus.content(), InBuffer2_c::Content::Stereo);
}

TEST_F(EqFixture, InactiveAtAndBelow22000Hz) {
  // The gain is set so that a section would be on; the untouched signal then comes from the low
  // rate and not from neutral settings.
  make(22000.0f);
  set({{EQ4_c::kGain1, 60}});
  EXPECT_FALSE(eq->isActive());
  bus.begin(64);
  bus.write(std::vector<float>(64, 1.0f), std::vector<float>(64, 1.0f));
  eq->processBlock(64);
  for (float v : bus.read(0, 64)) EXPECT_EQ(v, 1.0f);
  make(22050.0f);
  EXPECT_TRUE(eq->isActive());
}

TEST_F(EqFixture, CutCoefficientsDoNotDependOnTheRate) {
  make(44100.0f);
  set({{EQ4_c::kFreqLo, 120}, {EQ4_c::kFreqHi, 9000}});
  // Copied before the next make, which destroys the equaliser they are read from.
  const double lo = eq->lowCutCoefficient(), hi = eq->highCutCoefficient();
  make(96000.0f);
  set({{EQ4_c::kFreqLo, 120}, {EQ4_c::kFreqHi, 9000}});
  EXPECT_EQ(eq->lowCutCoefficient(), lo);
  EXPECT_EQ(eq->highCutCoefficient(), hi);
}

// Every one of the fifteen loops runs exactly its sections in order: its output equals a
// chain of equalisers that each run one of those sections.
TEST(MasterEqVariants, EachLoopIsItsChainOfSections) {
  RigSynth synth;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(64);
  for (float& v : x) v = d(rng);
  // Listed in processing order, which is also the order of the chain built below. Each section
  // also gets a second setting away from its default, so that taking the wrong section's values
  // would show.
  const std::pair<int, int32_t> sections[4][2] = {
      {{EQ4_c::kFreqLo, 150}, {EQ4_c::kStagesLo, 3}},   // 8
      {{EQ4_c::kGain1, 75}, {EQ4_c::kFreq1, 700}},      // 4
      {{EQ4_c::kGain2, -45}, {EQ4_c::kFreq2, 3000}},    // 2
      {{EQ4_c::kFreqHi, 6000}, {EQ4_c::kStagesHi, 5}},  // 1
  };
  const int32_t bits[4] = {8, 4, 2, 1};
  for (int32_t mask = 1; mask < 16; ++mask) {
    Bus whole, chained;
    EQ4R_c all;
    fxtest::setUp(all, &whole, &whole, 48000.0f, &synth);
    // Holds one equaliser for each bit in the mask: mask 5 gives two, band 1 followed by the high
    // cut.
    std::vector<std::unique_ptr<EQ4R_c>> chain;
    for (int s = 0; s < 4; ++s) {
      if (!(mask & bits[s])) continue;
      for (auto [i, v] : sections[s]) all.setValue(0, i, v);
      auto one = std::make_unique<EQ4R_c>();
      fxtest::setUp(*one, &chained, &chained, 48000.0f, &synth);
      for (auto [i, v] : sections[s]) one->setValue(0, i, v);
      ASSERT_EQ(one->sectionMask(), bits[s]);
      chain.push_back(std::move(one));
    }
    ASSERT_EQ(all.sectionMask(), mask);
    // Three blocks, because the filter states have to carry over the block borders in the same way
    // too.
    for (int b = 0; b < 3; ++b) {
      whole.begin(64);
      chained.begin(64);
      whole.write(x, x);
      chained.write(x, x);
      all.processBlock(64);
      // The links share one bus in place, so the output of one is the input of the next and the
      // order in the vector is the signal order.
      for (auto& e : chain) e->processBlock(64);
      // The vectors are compared for exact equality, so a loop must do the same arithmetic as its
      // separate sections, not just come close.
      EXPECT_EQ(whole.read(0, 64), chained.read(0, 64)) << mask;
    }
  }
}

TEST(MasterEqVariants, PlainEqualiserAddsTheMasterOverwrites) {
  RigSynth synth;
  Bus in, outAdd, outPut;
  EQ4_c adds;
  EQ4R_c puts;
  fxtest::setUp(adds, &in, &outAdd, 44100.0f, &synth);
  fxtest::setUp(puts, &in, &outPut, 44100.0f, &synth);
  adds.setValue(0, EQ4_c::kGain1, 60);
  puts.setValue(0, EQ4_c::kGain1, 60);
  in.begin(64);
  outAdd.begin(64);
  outPut.begin(64);
  // Both outputs start at 1.0. The adding equaliser keeps that 1.0 under its result, while the
  // overwriting one loses it, so the two differ by exactly that amount.
  const std::vector<float> one(64, 1.0f), half(64, 0.5f);
  in.write(half, half);
  outAdd.write(one, one);
  outPut.write(one, one);
  // Both equalisers read the same input block, so the first must leave it unchanged for the
  // second.
  adds.processBlock(64);
  puts.processBlock(64);
  const auto a = outAdd.read(0, 64), p = outPut.read(0, 64);
  for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(a[size_t(i)], 1.0f + p[size_t(i)]) << i;
}

}  // namespace

}  // namespace eq4_test
