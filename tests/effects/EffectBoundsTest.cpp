/*
 * Runs the stages of the signal path through a grid of sample rates, input signals and parameter
 * draws and requires finite output throughout. Two tables drive it: one says how to build and run
 * a stage, the other how to make an input sample. Each combination gets new buses and a new stage,
 * which is wired, enabled and given its parameters before blocks of changing size pass through it,
 * so state carries over from block to block but not between combinations. A separate test runs the
 * delay position arithmetic past 2^31 samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "EffectRig.h"
#include "TestEffect.h"
#include "effects/Chorus6_c.h"
#include "effects/Compressor6_c.h"
#include "effects/Crush6_c.h"
#include "effects/DelayMd6_c.h"
#include "effects/DelayPP6_c.h"
#include "effects/DelaySt6_c.h"
#include "effects/Downsample_c.h"
#include "effects/EQ4_c.h"
#include "effects/EQ6_c.h"
#include "effects/Gator6_c.h"
#include "effects/GloFil6_c.h"
#include "effects/Flanger6_c.h"
#include "effects/Limiter_c.h"
#include "effects/Phaser6_c.h"
#include "effects/Reverb6_c.h"
#include "effects/WahWah6_c.h"

namespace effect_bounds_test {

namespace {

using fxtest::Bus;
using fxtest::RigSynth;

// One stage of the signal path as the bounds test drives it. A new stage is one more row.
struct StageKind {
  const char* name;
  int inputFrames;  // input frames per output frame
  // Builds a new stage for each combination, so a state spoilt by huge input cannot leak into the
  // next one.
  std::function<std::unique_ptr<VariatorInst_c>()> make;
  std::function<void(VariatorInst_c&, int n, float gain)> run;
};

// Fits the ordinary block call to the run signature; the gain matters just to the limiter row.
void processBlock(VariatorInst_c& s, int n, float) { s.processBlock(n); }

// The limiter's cast is unchecked and holds because make in the same row builds a LimiterR_c. Keep
// the two functions of a row in step.
const StageKind kStages[] = {
    {"downsampler", 2, [] { return std::make_unique<Downsample_c>(); }, processBlock},
    {"master equaliser", 1, [] { return std::make_unique<EQ4R_c>(); }, processBlock},
    {"limiter", 1, [] { return std::make_unique<LimiterR_c>(); },
     [](VariatorInst_c& s, int n, float gain) { static_cast<Limiter_c&>(s).processMaster(n, gain); }},
    {"effect base", 1, [] { return std::make_unique<fxtest::TestEffect>(true); }, processBlock},
    {"phaser", 1, [] { return std::make_unique<Phaser6_c>(); }, processBlock},
    {"effect filter", 1, [] { return std::make_unique<GloFil6_c>(); }, processBlock},
    {"wah-wah", 1, [] { return std::make_unique<WahWah6_c>(); }, processBlock},
    {"parametric equaliser", 1, [] { return std::make_unique<EQ6_c>(); }, processBlock},
    {"chorus 1", 1, [] { return std::make_unique<Chorus6_c>(false); }, processBlock},
    {"chorus 2", 1, [] { return std::make_unique<Chorus6_c>(true); }, processBlock},
    {"modulated delay", 1, [] { return std::make_unique<DelayMd6_c>(); }, processBlock},
    {"ping-pong delay", 1, [] { return std::make_unique<DelayPP6_c>(); }, processBlock},
    {"stereo delay", 1, [] { return std::make_unique<DelaySt6_c>(); }, processBlock},
    {"flanger", 1, [] { return std::make_unique<Flanger6_c>(); }, processBlock},
    {"compressor", 1, [] { return std::make_unique<Compressor6_c>(); }, processBlock},
    {"crusher", 1, [] { return std::make_unique<Crush6_c>(); }, processBlock},
    {"gator", 1, [] { return std::make_unique<Gator6_c>(); }, processBlock},
    {"reverb", 1, [] { return std::make_unique<Reverb6_c>(); }, processBlock},
};

struct Input {
  const char* name;
  // The integer is a sample number that runs on over the blocks, so alternating patterns do not
  // restart at block borders.
  std::function<float(std::mt19937&, int)> sample;
};

const Input kInputs[] = {
    {"silence", [](std::mt19937&, int) { return 0.0f; }},
    {"huge", [](std::mt19937&, int i) { return (i & 1) ? 1e30f : -1e30f; }},
    {"huge constant", [](std::mt19937&, int) { return 1e30f; }},
    {"negative", [](std::mt19937&, int) { return -1.0f; }},
    {"denormal", [](std::mt19937&, int i) { return (i % 3) ? 1e-40f : -3e-39f; }},
    {"random", [](std::mt19937& r, int) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(r); }},
    {"random wide", [](std::mt19937& r, int) {
       // Scales each sample by a power of ten from -30 to 29, so tiny and huge values follow each
       // other directly.
       return std::uniform_real_distribution<float>(-1.0f, 1.0f)(r) * std::pow(10.0f, float(r() % 60) - 30.0f);
     }},
};

// The master equaliser is inactive at 22000 Hz and below, so 11025 Hz takes it through its
// pass-through path.
const float kRates[] = {11025.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};

TEST(EffectBounds, EveryStageGivesFiniteOutput) {
  RigSynth synth;
  // One seeded generator serves the whole grid. Runs repeat exactly, but a new row in a table
  // changes the draws of all combinations after it.
  std::mt19937 rng(11);
  // Odd sizes between full blocks catch code that counts on a multiple of some block length, and
  // the single frame is the smallest block with any sound.
  const int blockSizes[] = {64, 1, 7, 64, 33, 64};
  for (const StageKind& kind : kStages) {
    for (float rate : kRates) {
      for (const Input& input : kInputs) {
        for (int paramRound = 0; paramRound < 3; ++paramRound) {
          const std::string where = std::string(kind.name) + " at " + std::to_string(int(rate)) + " Hz, " +
                                    input.name + ", parameters " + std::to_string(paramRound);
          // 128 input frames are what a full block of 64 needs at two input frames per output
          // frame.
          Bus in(128), out(64);
          auto stage = kind.make();
          fxtest::setUp(*stage, &in, &out, rate, &synth);
          stage->enable();
          // Round 0 keeps the defaults; the others draw every parameter at random, with
          // the ends of the ranges drawn often.
          const int count = stage->getParaSet() ? stage->getParaSet()->getCount() : 0;
          for (int i = 0; paramRound > 0 && i < count; ++i) {
            // A quarter of the draws gives the bottom of the range, a quarter the top and half a
            // value in between, since the ends are where filters and feedback are most strained.
            const int pick = int(rng() % 4);
            const float x = pick == 0 ? 0.0f : pick == 1 ? 1.0f : std::uniform_real_distribution<float>(0, 1)(rng);
            stage->setNormalizedValue(0, i, x);
          }
          const float gain = paramRound == 0 ? 1.0f : std::uniform_real_distribution<float>(0.0f, 4.0f)(rng);
          int k = 0;
          for (int round = 0; round < 4; ++round) {
            for (int n : blockSizes) {
              const int frames = n * kind.inputFrames;
              std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
              for (int i = 0; i < frames; ++i, ++k) {
                l[size_t(i)] = input.sample(rng, k);
                // The right channel runs one sample ahead, so the alternating huge input has
                // opposite signs on the two channels.
                r[size_t(i)] = input.sample(rng, k + 1);
              }
              in.begin(frames);
              out.begin(n);
              in.write(l, r);
              kind.run(*stage, n, gain);
              // An empty bus means that the stage gave silence, so there are no samples to check.
              if (out.bus.content() == InBuffer2_c::Content::Empty) continue;
              for (int c = 0; c < 2; ++c)
                for (float y : out.read(c, n)) ASSERT_TRUE(std::isfinite(y)) << where << ": " << y;
            }
          }
        }
      }
    }
  }
}

// A write index and two read positions kept by the rebase run on past 2^31 samples (13.5
// hours at 44.1 kHz) with the distances exact and the index far inside 32 bits.
TEST(EffectBounds, DelayPositionsNeverOutgrowThirtyTwoBits) {
  const int64_t ring = 131072;
  int64_t write = ring;
  // The fractions .5 and .25 are exact in binary, which is what allows the final distances to be
  // compared for equality.
  double a = double(write) - 100.5, b = double(write) - 65000.25;
  int64_t maxWrite = 0;
  for (int64_t played = 0; played < (int64_t(1) << 31) + (int64_t(1) << 20); played += 64) {
    // Write index and read positions advance by the same block of 64, so the distances can change
    // just through the rebase.
    write += 64;
    a += 64.0;
    b += 64.0;
    // Takes the index and both positions by reference and may lower them; the peak is recorded
    // afterwards.
    rebaseReadPositions(ring, write, a, b);
    maxWrite = std::max(maxWrite, write);
  }
  // 128 rings are 2^24 = 16777216 samples, and the extra 64 allow for one block. The peak
  // therefore stays at about 1/128 of the signed 32-bit limit.
  EXPECT_LE(maxWrite, 128 * ring + 64);
  EXPECT_LT(maxWrite, int64_t(INT32_MAX));
  EXPECT_EQ(double(write) - a, 100.5);
  EXPECT_EQ(double(write) - b, 65000.25);
}

}  // namespace

}  // namespace effect_bounds_test
