#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

#include "EffectRig.h"
#include "TestEffect.h"

namespace variator_inst_test {

namespace {

using fxtest::Bus;
using fxtest::RigSynth;
using fxtest::TestEffect;

std::vector<float> noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = d(rng);
  return v;
}

class EffectBase : public ::testing::Test {
protected:
  void SetUp() override { fxtest::setUp(fx, &in, &out, 44100.0f, &synth); }
  // One block of n frames of input (left, right) through the effect; returns the output.
  std::vector<float> run(const std::vector<float>& left, const std::vector<float>& right, int channel = 0) {
    const int n = static_cast<int>(left.size());
    in.begin(n);
    out.begin(n);
    in.write(left, right);
    fx.processBlock(n);
    return out.read(channel, n);
  }
  RigSynth synth;
  Bus in, out;
  TestEffect fx;
};

TEST_F(EffectBase, ControlTickRunsOncePerEightSamplesFromTheFirst) {
  const struct {
    int n;
    std::vector<int32_t> ticks;
  } cases[] = {
      {1, {0}}, {7, {0}}, {8, {0}}, {9, {0, 8}}, {17, {0, 8, 16}}, {64, {0, 8, 16, 24, 32, 40, 48, 56}},
  };
  for (const auto& c : cases) {
    fx.clearTrace();
    run(std::vector<float>(size_t(c.n), 0.5f), std::vector<float>(size_t(c.n), 0.5f));
    EXPECT_EQ(fx.tickSamples, c.ticks) << c.n;
    EXPECT_EQ(fx.controlCounter(), c.n);
  }
}

TEST_F(EffectBase, UnconnectedInputsLeaveTheParametersAlone) {
  fx.setWet(0.5f);
  const auto x = noise(64, 1);
  const auto y = run(x, x);
  ASSERT_EQ(y.size(), x.size());
  for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], x[i] * 0.5f) << i;  // 0 added, 1 multiplied
  EXPECT_EQ(fx.modInputStart(0), SharedZeroBlock);
  EXPECT_EQ(fx.modInputStart(1), SharedOneBlock);
}

TEST_F(EffectBase, ConnectedInputGivesOneValuePerControlTick) {
  float values[64];
  for (int i = 0; i < 64; ++i) values[i] = float(i) * 0.125f;
  fx.connectModInput(0, values);
  EXPECT_EQ(fx.modInputStart(0), values);
  run(std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f));
  EXPECT_EQ(fx.modSeen, (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f}));
  // Every block starts again at the first value.
  fx.clearTrace();
  run(std::vector<float>(9, 0.0f), std::vector<float>(9, 0.0f));
  EXPECT_EQ(fx.modSeen, (std::vector<float>{0.0f, 0.125f}));
}

TEST_F(EffectBase, ConnectingOutsideTheInputsOrUnattachedChangesNothing) {
  float values[64] = {};
  fx.connectModInput(2, values);  // the test effect has two inputs
  fx.connectModInput(8, values);
  fx.connectModInput(-1, values);
  EXPECT_EQ(fx.modInputStart(2), SharedZeroBlock);
  TestEffect loose;  // never attached to a synth
  loose.connectModInput(0, values);
  EXPECT_EQ(loose.modInputStart(0), SharedZeroBlock);
  // Disconnecting restores the default of the input's kind.
  fx.connectModInput(0, values);
  fx.connectModInput(1, values);
  fx.disconnectModInput(0);
  fx.disconnectModInput(1);
  EXPECT_EQ(fx.modInputStart(0), SharedZeroBlock);
  EXPECT_EQ(fx.modInputStart(1), SharedOneBlock);
}

TEST_F(EffectBase, BypassAddsTheInputUnchanged) {
  const auto l = noise(64, 2), r = noise(64, 3), prior = noise(64, 4);
  in.begin(64);
  out.begin(64);
  in.write(l, r);
  out.write(prior, prior);
  fx.bypass(64);
  const auto yl = out.read(0, 64), yr = out.read(1, 64);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(yl[i], prior[i] + l[i]);
    EXPECT_EQ(yr[i], prior[i] + r[i]);
  }
  // Onto an empty bus it is an exact copy.
  in.begin(64);
  out.begin(64);
  in.write(l, r);
  fx.bypass(64);
  EXPECT_EQ(0, std::memcmp(out.read(0, 64).data(), l.data(), 64 * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(out.read(1, 64).data(), r.data(), 64 * sizeof(float)));
  EXPECT_FALSE(fx.isProcessing());
}

TEST_F(EffectBase, SmoothingPerBlockAndPerSample) {
  fx.setWet(0.0f);
  fx.setValue(0, TestEffect::kWet, 100);  // target 1.0
  EXPECT_FLOAT_EQ(fx.targetWet(), 1.0f);
  run(std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f));
  // The block value moves 1 % of the way; the sample value follows it in at most 8 samples.
  EXPECT_FLOAT_EQ(fx.wetPerBlock(), 0.01f);
  EXPECT_NEAR(fx.wetLevel(), 0.01f, 1e-7);
  // A jump of the block value larger than 8 x 0.01 is slewed by 0.01 per sample.
  fx.setWet(0.0f);
  fx.setValue(0, TestEffect::kWet, 100);
  for (int b = 0; b < 100; ++b) run(std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f));
  EXPECT_NEAR(fx.wetPerBlock(), 1.0f - std::pow(0.99f, 100.0f), 1e-4);
}

TEST_F(EffectBase, SilentAdvanceMovesTheSmoothingWithoutAudio) {
  fx.setWet(0.0f);
  fx.setValue(0, TestEffect::kWet, 100);
  in.begin(64);
  out.begin(64);
  fx.clearTrace();
  fx.advanceSilent(64);  // nothing in the base
  EXPECT_TRUE(fx.tickSamples.empty());
  EXPECT_EQ(fx.wetPerBlock(), 0.0f);
  // The skeleton an effect's silent advance uses: ticks and smoothing, no bus touched.
  struct Silent : TestEffect {
    void advanceSilent(int n) override { advanceSkeleton(n); }
  } silent;
  fxtest::setUp(silent, &in, &out, 44100.0f, &synth);
  silent.setWet(0.0f);
  silent.setValue(0, TestEffect::kWet, 100);
  silent.advanceSilent(20);
  EXPECT_EQ(silent.tickSamples, (std::vector<int32_t>{0, 8, 16}));
  EXPECT_FLOAT_EQ(silent.wetPerBlock(), 0.01f);
  EXPECT_GT(silent.wetLevel(), 0.0f);
  EXPECT_EQ(out.bus.content(), InBuffer2_c::Content::Empty);
}

TEST_F(EffectBase, InactiveOrWithoutBusesItWritesNothing) {
  TestEffect lines(true);  // holds lines: inactive until enabled
  Bus a, b;
  fxtest::setUp(lines, &a, &b, 44100.0f, &synth);
  EXPECT_FALSE(lines.isEnabled());
  EXPECT_EQ(lines.lines(), nullptr);
  a.begin(16);
  b.begin(16);
  a.write(std::vector<float>(16, 1.0f), std::vector<float>(16, 1.0f));
  lines.processBlock(16);
  EXPECT_EQ(b.bus.content(), InBuffer2_c::Content::Empty);
  EXPECT_FALSE(lines.isProcessing());
  fx.setOutputBuses(nullptr, nullptr);
  in.begin(16);
  fx.processBlock(16);
  EXPECT_FALSE(fx.isProcessing());
}

TEST(EffectLines, HeldFromEnableToDisableAndReallocatedWithTheRate) {
  RigSynth synth;
  Bus in, out;
  TestEffect fx(true);
  fxtest::setUp(fx, &in, &out, 44100.0f, &synth);
  EXPECT_EQ(fx.allocations, 0);
  fx.enable();
  EXPECT_NE(fx.lines(), nullptr);
  EXPECT_TRUE(fx.isActive());
  fx.lines()[5] = 1.0f;
  fx.setSampleRate(48000.0f);
  EXPECT_EQ(fx.allocations, 2);
  EXPECT_EQ(fx.lines()[5], 0.0f);  // new lines start cleared
  EXPECT_TRUE(fx.isActive());
  fx.disable();
  EXPECT_EQ(fx.lines(), nullptr);
  EXPECT_FALSE(fx.isActive());
  // Not enabled: a rate change allocates nothing.
  fx.setSampleRate(44100.0f);
  EXPECT_EQ(fx.allocations, 2);
  // At 11000 Hz and below enabling allocates nothing either.
  fx.setSampleRate(11000.0f);
  fx.enable();
  EXPECT_EQ(fx.lines(), nullptr);
  EXPECT_FALSE(fx.isActive());
}

TEST(EffectLines, RestartClearsTheLinesAndAsksForAReset) {
  RigSynth synth;
  Bus in, out;
  TestEffect fx(true);
  fxtest::setUp(fx, &in, &out, 44100.0f, &synth);
  fx.enable();
  fx.lines()[3] = 2.0f;
  fx.clearResetPending();
  fx.restart();
  EXPECT_EQ(fx.lines()[3], 0.0f);
  EXPECT_TRUE(fx.isResetPending());
}

// The audio thread runs blocks that read and write the delay line while the GUI thread
// changes the rate (reallocating the line) and switches the effect off and on (freeing and
// allocating it). A freed line is filled with NaN first: a block that still read it would
// put NaN into its output.
TEST(EffectLinesRace, NoBlockReadsLinesBeingReplaced) {
  RigSynth synth;
  Bus in, out;
  TestEffect fx(true);
  fx.trace = false;
  fxtest::setUp(fx, &in, &out, 44100.0f, &synth);
  fx.enable();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    const std::vector<float> x(64, 0.25f);
    while (!stop.load()) {
      in.begin(64);
      out.begin(64);
      in.write(x, x);
      fx.processBlock(64);
      float *l = nullptr, *r = nullptr;
      if (out.bus.stereoReadPointers(&l, &r) && out.bus.content() != InBuffer2_c::Content::Empty)
        for (int i = 0; i < 64; ++i)
          if (!std::isfinite(l[i])) bad.fetch_add(1);
      blocks.fetch_add(1);
    }
  });
  for (int k = 0; k < 40; ++k) {
    fx.setSampleRate(k % 2 ? 48000.0f : 44100.0f);
    if (k % 5 == 4) {
      fx.disable();
      fx.enable();
    }
    const int seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
  }
  stop = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(EffectLines, OnePoleCoefficientFollowsTheRate) {
  TestEffect fx;
  fx.setSampleRate(44100.0f);
  EXPECT_NEAR(fx.onePoleCoefficient(1.0), 0.968, 0.001);
  EXPECT_NEAR(fx.onePoleCoefficient(0.0), 0.00095, 0.00001);
  fx.setSampleRate(88200.0f);
  EXPECT_NEAR(fx.onePoleCoefficient(1.0), 0.968 * std::pow(0.5, 0.93), 0.001);
}

}  // namespace

}  // namespace variator_inst_test
