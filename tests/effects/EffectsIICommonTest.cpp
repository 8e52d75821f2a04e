// What the reverb, compressor, crusher and gator share as slot effects: bypass as an exact
// copy, state that follows a sample-rate change, and wet changes that glide.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "EffectDriver.h"
#include "effects/Compressor6_c.h"
#include "effects/Crush6_c.h"
#include "effects/Gator6_c.h"
#include "effects/Reverb6_c.h"

namespace effects_ii_common_test {

namespace {

using fxtest::Driver;

struct Kind {
  const char* name;
  std::function<std::unique_ptr<VariatorInst_c>()> make;
  int wetIndex;
};

const Kind kKinds[] = {
    {"reverb", [] { return std::make_unique<Reverb6_c>(); }, Reverb6_c::kWet},
    {"compressor", [] { return std::make_unique<Compressor6_c>(); }, Compressor6_c::kWet},
    {"crusher", [] { return std::make_unique<Crush6_c>(); }, Crush6_c::kWet},
    {"gator", [] { return std::make_unique<Gator6_c>(); }, Gator6_c::kWet},
};

TEST(EffectsII, BypassIsAnExactCopy) {
  for (const Kind& k : kKinds) {
    auto fx = k.make();
    Driver d(*fx);
    d.run(640, [](int64_t i, int c) { return std::sin(float(i) * (c ? 0.05f : 0.02f)); });  // state to keep
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::vector<float> l(64), r(64);
    for (int b = 0; b < 8; ++b) {
      for (int i = 0; i < 64; ++i) {
        l[size_t(i)] = u(rng);
        r[size_t(i)] = u(rng);
      }
      d.in.begin(64);
      d.out.begin(64);
      d.in.write(l, r);
      fx->bypass(64);
      EXPECT_EQ(d.out.read(0, 64), l) << k.name;
      EXPECT_EQ(d.out.read(1, 64), r) << k.name;
    }
  }
}

// A wet change from 0 to 100 % moves the output by at most the per-sample wet limit times
// the larger of the dry and wet paths: no step.
TEST(EffectsII, WetChangesGlide) {
  for (const Kind& k : kKinds) {
    auto fx = k.make();
    Driver d(*fx);
    d.set(k.wetIndex, 0);
    fx->reset();
    d.run(1024, [](int64_t, int) { return 0.5f; });
    const float before = d.left.back();
    d.clearOutput();
    d.set(k.wetIndex, 100);
    d.run(64, [](int64_t, int) { return 0.5f; });
    EXPECT_NEAR(d.left[0], before, 0.02f) << k.name;
    for (size_t i = 1; i < d.left.size(); ++i) EXPECT_LE(std::fabs(d.left[i] - d.left[i - 1]), 0.02f) << k.name << i;
  }
}

TEST(EffectsII, StateFollowsARateChange) {
  {
    Gator6_c g;
    Driver d(g, 48000.0f);
    g.setSampleRate(96000.0f);
    EXPECT_DOUBLE_EQ(g.stepLength(), 0.25 * 0.5 * 96000.0);
    EXPECT_FLOAT_EQ(g.lookAhead(), 0.001f / std::pow(1.0f - 0.8f * 0.05f, 3.0f) * 96000.0f * 0.25f);
  }
  {
    // The follower's step halves it in 25 ms at every rate; the left and the right pass of a
    // block both step the one follower, so a frame of silence halves it in 12.5 ms.
    Crush6_c c;
    Driver d(c, 44100.0f);
    for (float rate : {22050.0f, 96000.0f}) {
      c.setSampleRate(rate);
      c.reset();
      const int64_t start = d.fed;
      d.run(64, [start](int64_t i, int ch) { return i == start && ch == 0 ? 0.8f : 0.0f; });
      d.run(int(rate * 0.025f) - 64, [](int64_t, int) { return 0.0f; });
      EXPECT_NEAR(c.follower(), 0.2f, 0.01f) << rate;
    }
  }
  {
    // The compressor's release (100 dB in 0.5 s by default) is the same time at every rate.
    for (float rate : {44100.0f, 192000.0f}) {
      Compressor6_c c;
      Driver d(c, rate);
      d.set(Compressor6_c::kAttack, 0);
      c.reset();
      d.run(64, [](int64_t i, int) { return i == 0 ? 1.0f : 0.0f; });
      d.run(int(rate * 0.25f) - 64, [](int64_t, int) { return 0.0f; });
      EXPECT_NEAR(20.0 * std::log10(c.envelope()), -50.0, 0.5) << rate;
    }
  }
}

// A stored value beyond its range (as outside data may hold) counts as the nearest end.
TEST(EffectsII, ValuesBeyondTheirRangesGiveFiniteOutput) {
  const int32_t far[] = {INT32_MIN, -100000, 100000, INT32_MAX};
  for (const Kind& k : kKinds) {
    auto fx = k.make();
    Driver d(*fx);
    Parameter_c* p = fx->getParaSet()->getCopy(0);
    for (int i = 0; i < fx->getParaSet()->getCount(); ++i) {
      if (p[i].type() == ParamType::Text) continue;
      for (int32_t v : far) {
        p[i].setValue(v);
        fx->update(UpdateParameterChanged, 0, -1);
        d.clearOutput();
        d.run(256, [](int64_t n, int c) { return std::sin(float(n) * (c ? 0.7f : 0.3f)); });
        for (size_t j = 0; j < d.left.size(); ++j)
          ASSERT_TRUE(std::isfinite(d.left[j]) && std::isfinite(d.right[j])) << k.name << " " << i << " = " << v;
        p[i].setValue(p[i].desc->defaultValue);
      }
    }
  }
}

TEST(Compressor, VolumeInputIsFollowedAtAThirtySecondPerSample) {
  Compressor6_c c;
  Driver d(c);
  c.reset();
  d.run(44100, [](int64_t, int) { return 0.0f; });
  ASSERT_NEAR(c.volume(), 1.0f, 1e-5f);
  float half[64];
  std::fill(half, half + 64, 0.5f);
  c.connectModInput(Compressor6_c::kInVolume, half);
  d.run(8, [](int64_t, int) { return 0.0f; });
  EXPECT_NEAR(c.volume(), 1.0f - 0.5f * 8.0f / 32.0f, 1e-5f);  // one tick: 8 steps of 1/32 of the gap
  d.run(44100, [](int64_t, int) { return 0.0f; });
  EXPECT_NEAR(c.volume(), 0.5f, 1e-5f);
}

}  // namespace

}  // namespace effects_ii_common_test
