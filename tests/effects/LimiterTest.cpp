#include <gtest/gtest.h>

#include <cmath>

#include "EffectRig.h"
#include "effects/Limiter_c.h"

namespace limiter_test {

namespace {

using fxtest::Bus;

class LimiterRig : public ::testing::Test {
protected:
  void SetUp() override { fxtest::setUp(lim, &in, &out, 44100.0f, nullptr); }
  // One block of n frames of constant input x on both channels; returns the left output.
  std::vector<float> block(int n, float x, float gain) {
    in.begin(n);
    out.begin(n);
    in.write(std::vector<float>(size_t(n), x), std::vector<float>(size_t(n), x));
    lim.processMaster(n, gain);
    return out.read(0, n);
  }
  Bus in, out;
  LimiterR_c lim;
};

TEST_F(LimiterRig, ParameterTableIsTheVersionRow) {
  ASSERT_EQ(lim.getParaSet()->getCount(), 1);
  std::string name, text;
  lim.getName(0, 0, name);
  lim.getDisplayText(0, 0, text);
  EXPECT_EQ(name, "Version");
  EXPECT_EQ(text, "2.00");
  EXPECT_EQ(lim.getId(), 0x564C3031);  // 'VL01'
}

TEST_F(LimiterRig, ConstantTwoComesOutAtOneAndAHalf) {
  const auto y = block(64, 2.0f, 1.0f);
  for (float v : y) EXPECT_FLOAT_EQ(v, 1.5f);  // e = 2, k = 0.5, gain k (2 - k) = 0.75
  EXPECT_DOUBLE_EQ(lim.envelope(), 2.0);
  EXPECT_EQ(out.read(1, 64), y);
}

TEST_F(LimiterRig, PeaksAtOrBelowOnePassUnchanged) {
  std::vector<float> x(64);
  for (int i = 0; i < 64; ++i) x[size_t(i)] = std::sin(0.3f * float(i));
  in.begin(64);
  out.begin(64);
  in.write(x, x);
  lim.processMaster(64, 1.0f);
  EXPECT_EQ(out.read(0, 64), x);
}

TEST_F(LimiterRig, GainFollowsItsTargetByATenthOfAPercentPerFrame) {
  block(64, 0.5f, 1.0f);
  ASSERT_EQ(lim.masterGain(), 1.0f);
  const auto y = block(64, 0.5f, 0.0f);
  float g = 1.0f;
  for (int i = 0; i < 64; ++i) {
    EXPECT_FLOAT_EQ(y[size_t(i)], 0.5f * g) << i;
    g += (0.0f - g) * 0.001f;
  }
  // After 1000 frames the gain is at 1/e of the step, after 64 + 936 more frames.
  for (int b = 0; b < 15; ++b) block(64, 0.5f, 0.0f);
  EXPECT_NEAR(lim.masterGain(), std::pow(0.999, 1024.0), 1e-4);
}

TEST_F(LimiterRig, FirstBlockAfterANoteStartsAtItsTarget) {
  block(64, 0.5f, 1.0f);
  lim.startNote(0, Note_c(), false);
  EXPECT_LT(lim.masterGain(), 0.0f);
  const auto y = block(64, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(y[0], 0.25f);
  EXPECT_FLOAT_EQ(y[63], 0.25f);
}

TEST_F(LimiterRig, SilenceTimeCountsAfterTheEnvelopeHasDecayed) {
  EXPECT_NEAR(std::pow(lim.releaseFactor(), 4410.0), 0.001, 1e-6);  // -60 dB in 0.1 s
  block(64, 1.0f, 1.0f);
  int blocks = 0;
  while (lim.silenceTime() == 0.0f && blocks < 1000) {
    block(64, 0.0f, 1.0f);
    ++blocks;
  }
  // From 1.0 to 1e-4 is 80 dB: 0.133 s, 92 blocks of 64.
  EXPECT_EQ(blocks, 92);
  EXPECT_FLOAT_EQ(lim.silenceTime(), 64.0f / 44100.0f);
  block(64, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(lim.silenceTime(), 128.0f / 44100.0f);
  block(64, 0.01f, 1.0f);
  EXPECT_EQ(lim.silenceTime(), 0.0f);
}

TEST_F(LimiterRig, AnInfinitePeakDoesNotSilenceItForEver) {
  block(64, INFINITY, 1.0f);
  const auto y = block(64, 0.5f, 1.0f);
  EXPECT_TRUE(std::isfinite(lim.envelope()));
  // The envelope, held at 1e30, falls back by 600 dB in about a second and the signal returns.
  for (int b = 0; b < 700; ++b) block(64, 0.5f, 1.0f);
  EXPECT_FLOAT_EQ(block(64, 0.5f, 1.0f)[0], 0.5f);
  // A gain that is not a number is taken as 0.
  block(64, 0.5f, NAN);
  EXPECT_TRUE(std::isfinite(lim.masterGain()));
}

TEST_F(LimiterRig, MissingBusWritesNothingAndKeepsTheSilenceTime) {
  block(64, 0.0f, 1.0f);
  lim.setInputBus(nullptr);
  const float before = lim.silenceTime();
  out.begin(64);
  lim.processMaster(64, 1.0f);
  EXPECT_EQ(out.bus.content(), InBuffer2_c::Content::Empty);
  EXPECT_EQ(lim.silenceTime(), before);
  EXPECT_FALSE(lim.isProcessing());
}

}  // namespace

}  // namespace limiter_test
