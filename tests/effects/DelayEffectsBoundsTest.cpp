#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "DelayEffectRig.h"

namespace delay_effects_bounds_test {

namespace {

using fxtest::EffectDriver;
using fxtest::EffectKind;

struct Loud {
  const char* kind;
  std::vector<std::pair<int, int32_t>> settings;  // feedback at its top, fully wet
  float bound;                                    // peak for unit noise in
};

// Feedback at its maximum for 60 s of unit noise: the loops stay bounded.
TEST(DelayEffectBounds, MaximumFeedbackForAMinuteStaysBounded) {
  const Loud cases[] = {
      {"CHORUS 1", {{Chorus6_c::kWet, 100}, {Chorus6_c::kTimeSpread, 100}}, 10.0f},
      {"CHORUS 2", {{Chorus6_c::k2Wet, 100}}, 10.0f},
      {"DELAY (MOD)", {{DelayMd6_c::kFeed, 99}, {DelayMd6_c::kWet, 100}, {DelayMd6_c::kModDepth, 999}}, 500.0f},
      // The high-pass in the loop at its top cutoff lifts the upper band above the feedback's loss.
      {"DELAY (MOD)", {{DelayMd6_c::kFeed, 99}, {DelayMd6_c::kWet, 100}, {DelayMd6_c::kCutHi, 2750},
        {DelayMd6_c::kTime, 100}, {DelayMd6_c::kDelaySync, 3}}, 500.0f},
      {"DELAY PING PONG",
       {{DelayPP6_c::kFeedback, 99}, {DelayPP6_c::kWet, 100}, {DelayPP6_c::kSyncLeft, 3}, {DelayPP6_c::kTimeLeft, 1}},
       500.0f},
      {"DELAY STEREO",
       {{DelaySt6_c::kFeedback, 99}, {DelaySt6_c::kWet, 100}, {DelaySt6_c::kFeedbackLink, 0},
        {DelaySt6_c::kFiltersInFeedback, 1}, {DelaySt6_c::kCutHi, 8}},
       500.0f},
      {"FLANGER", {{Flanger6_c::kFeed, 999}, {Flanger6_c::kWet, 100}, {Flanger6_c::kPanDepth, 999}}, 100.0f},
  };
  for (const Loud& c : cases) {
    SCOPED_TRACE(c.kind);
    EffectDriver d;
    for (const auto& k : fxtest::delayEffectKinds())
      if (std::string(k.name) == c.kind) d.make(k.make());
    for (auto [i, v] : c.settings) d.set(i, v);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float peak = 0.0f;
    std::vector<float> l(44100), r(44100);
    for (int second = 0; second < 60; ++second) {
      for (size_t i = 0; i < l.size(); ++i) {
        l[i] = u(rng);
        r[i] = u(rng);
      }
      const auto out = d.run(l, r);
      for (size_t i = 0; i < out.first.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.first[i]) && std::isfinite(out.second[i])) << second << " s";
        peak = std::max({peak, std::fabs(out.first[i]), std::fabs(out.second[i])});
      }
    }
    EXPECT_LT(peak, c.bound);
  }
}

// Every parameter at its ends and beyond them (as a damaged program could store it), time
// parameters and modulation inputs changed every block, block sizes of 1..64, at 11025 to
// 192000 Hz: the output stays finite and bounded (loops whose filters and times jump every
// block can pump well above the input, up to the loop limit).
TEST(DelayEffectBounds, ParametersAndModulationAtAndBeyondTheirEnds) {
  std::mt19937 rng(17);
  static float mod[8][64];
  for (const EffectKind& k : fxtest::delayEffectKinds()) {
    for (float rate : {11025.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
      for (int ends = 0; ends < 4; ++ends) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(int(rate)) + " ends " + std::to_string(ends));
        EffectDriver d;
        d.make(k.make(), rate);
        const int count = d.fx->getParaSet()->getCount();
        auto place = [&](int i, int how) {
          Parameter_c* p = d.fx->getParameter(0, i);
          const int32_t lo = p->desc->min, hi = p->desc->max;
          const int32_t v = how == 0 ? lo : how == 1 ? hi : how == 2 ? lo - 1000 : hi + 100000;
          p->setValue(v);  // unchecked, as a damaged chunk could leave it
        };
        for (int i = 1; i < count; ++i) place(i, ends == 3 ? int(rng() % 4) : ends);
        d.fx->update(UpdateParameterChanged, 0, -1);
        for (int i = 0; i < d.fx->modInputCount(); ++i) d.fx->connectModInput(i, mod[i]);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        d.beforeBlock = [&](int) {
          // A time (or any) parameter and every modulation input change each block.
          const int i = 1 + int(rng() % unsigned(count - 1));
          place(i, int(rng() % 4));
          d.fx->update(UpdateParameterChanged, 0, i);
          for (auto& m : mod)
            for (float& x : m) x = (rng() % 5 == 0) ? (rng() % 2 ? 50.0f : -50.0f) : u(rng) * 3.0f;
        };
        std::vector<float> l(size_t(rate) / 4), r(l.size());
        for (size_t i = 0; i < l.size(); ++i) {
          l[i] = u(rng);
          r[i] = u(rng);
        }
        const int block = 1 + int(rng() % 64);
        const auto out = d.run(l, r, block);
        for (size_t i = 0; i < out.first.size(); ++i) {
          ASSERT_TRUE(std::isfinite(out.first[i]) && std::isfinite(out.second[i])) << i;
          ASSERT_LT(std::fabs(out.first[i]) + std::fabs(out.second[i]), 1e4f) << i;
        }
      }
    }
  }
}

}  // namespace

}  // namespace delay_effects_bounds_test
