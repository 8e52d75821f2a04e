// The instrument's effect chain on an object made in the test: empty slots pass their signal
// on to the master section, and the chain rests after 3 s of silence.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/Veltrane_c.h"
#include "tests/shell/QuietHost.h"

namespace {

constexpr int kBlock = 64;
constexpr float kRate = 44100.0f;

class Chain : public ::testing::Test {
 protected:
  void SetUp() override {
    synth = std::make_unique<Veltrane_c>(&quietHost);
    synth->open();
    ASSERT_TRUE(synth->isOpened());
    // The test calls the synth as a host's dispatcher would: timer ticks stay out.
    dispatch.emplace(*synth);
    synth->setSampleRate(kRate);
    synth->setBlockSize(kBlock);
    outs[0] = left.data();
    outs[1] = right.data();
    synth->bindOutputBuffers(outs);
  }
  // One sub-block of the chain with `input` (per sample) in effect bus `bus`.
  void runSubBlock(int bus, const std::vector<float>& input) {
    for (int k = 0; k < 7; ++k) synth->effectBus(k).beginBlock(kBlock);
    for (int k = 0; k < 7; ++k) synth->downsampleBus(k).beginBlock(2 * kBlock);
    float* l = nullptr;
    float* r = nullptr;
    ASSERT_TRUE(synth->effectBus(bus).stereoWritePointers(&l, &r));
    for (int i = 0; i < kBlock; ++i) l[i] = r[i] = input[static_cast<size_t>(i)];
    synth->effectBus(bus).commitStereo();
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    synth->hostOutputBus().setExternalSamples(kBlock);
    synth->hostOutputBus().beginBlock(kBlock);
    synth->instrument().runEffectChain(kBlock);
  }
  std::unique_ptr<Veltrane_c> synth;
  std::optional<Synth::DispatchScope> dispatch;
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
  float* outs[2] = {};
};

}  // namespace

// No slot has an effect yet: every slot's bus reaches the output through the later buses and
// the master section, scaled by the main volume.
TEST_F(Chain, EmptySlotsPassTheirBusOnToTheOutput) {
  const float gain = synth->globals().getGain(0, VeltraneGlo_c::MainVol);
  ASSERT_GT(gain, 0.1f);
  for (int bus = 0; bus < 7; ++bus) {
    std::vector<float> in(kBlock);
    for (int i = 0; i < kBlock; ++i) in[static_cast<size_t>(i)] = 0.4f * std::sin(0.14f * static_cast<float>(i));
    for (int rep = 0; rep < 4; ++rep) runSubBlock(bus, in);
    for (int i = 0; i < kBlock; ++i) {
      ASSERT_NEAR(left[static_cast<size_t>(i)], in[static_cast<size_t>(i)] * gain, 1e-4f) << "bus " << bus << " at " << i;
      ASSERT_NEAR(right[static_cast<size_t>(i)], in[static_cast<size_t>(i)] * gain, 1e-4f);
    }
  }
}

// The limiter's level falls 60 dB in 0.1 s from where it starts; 3 s of silence later the
// chain rests.
TEST_F(Chain, RestsAfterThreeSecondsOfSilence) {
  const std::vector<float> zeros(kBlock, 0.0f);
  int blocks = 0;
  while (synth->instrument().isSounding() && blocks < 10000) {
    runSubBlock(0, zeros);
    ++blocks;
    for (float v : left) ASSERT_EQ(v, 0.0f);
  }
  const double seconds = blocks * kBlock / kRate;
  EXPECT_GE(seconds, 3.0);
  EXPECT_LE(seconds, 3.15);
  EXPECT_FALSE(synth->instrument().effectsRunning());
}
