#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "DelayEffectRig.h"
#include "effects/Reverb6_c.h"

namespace delay_effects_lifecycle_test {

namespace {

using fxtest::EffectDriver;
using fxtest::EffectKind;

std::vector<float> noise(size_t n, unsigned seed, float amplitude = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

const EffectKind& kind(const char* name) {
  for (const auto& k : fxtest::delayEffectKinds())
    if (std::string(k.name) == name) return k;
  return fxtest::delayEffectKinds().front();
}

// Times of every delay off the tempo, so that the tests do not depend on it.
void syncOff(EffectDriver& d, const char* name) {
  const std::string k = name;
  if (k == "DELAY (MOD)") d.set(DelayMd6_c::kDelaySync, 3);
  if (k == "DELAY PING PONG")
    for (int i : {DelayPP6_c::kSyncCenter, DelayPP6_c::kSyncLeft, DelayPP6_c::kSyncRight}) d.set(i, 3);
  if (k == "DELAY STEREO")
    for (int i : {DelaySt6_c::kSyncL, DelaySt6_c::kSyncR}) d.set(i, 3);
}

TEST(DelayEffectLifecycle, BypassIsAnExactCopyAndKeepsTheEchoes) {
  for (const EffectKind& k : fxtest::delayEffectKinds()) {
    SCOPED_TRACE(k.name);
    EffectDriver d;
    d.make(k.make());
    d.run(noise(4096, 1), noise(4096, 2));
    const auto l = noise(64, 3), r = noise(64, 4);
    d.in.begin(64);
    d.out.begin(64);
    d.in.write(l, r);
    d.fx->bypass(64);
    EXPECT_EQ(d.out.read(0, 64), l);
    EXPECT_EQ(d.out.read(1, 64), r);
  }
}

// A new rate reallocates and clears the lines and resets what was smoothed and filtered:
// nothing played before the change is heard after it.
TEST(DelayEffectLifecycle, RateChangeStartsAfresh) {
  for (const EffectKind& k : fxtest::delayEffectKinds()) {
    for (float rate : {48000.0f, 96000.0f, 22000.0f}) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(rate));
      EffectDriver d;
      d.make(k.make());
      syncOff(d, k.name);
      d.run(noise(22050, 5), noise(22050, 6));
      d.fx->setSampleRate(rate);
      const bool chorus = std::string(k.name).rfind("CHORUS", 0) == 0;
      EXPECT_EQ(d.fx->isActive(), !(chorus && rate <= 22000.0f));  // the chorus needs more than 22 kHz
      const auto out = d.silence(size_t(rate) * 2);
      for (size_t i = 0; i < out.first.size(); ++i) {
        ASSERT_EQ(out.first[i], 0.0f) << i;
        ASSERT_EQ(out.second[i], 0.0f) << i;
      }
    }
  }
}

// A program load restarts its effects twice: on the loading thread, then with the switch-off
// on the audio thread (a restart and a reset of the state), where the second finds the lines
// already clear. Whatever came between, nothing played before a restart is heard after it.
TEST(DelayEffectLifecycle, EveryRestartSilencesWhatCameBefore) {
  std::vector<EffectKind> kinds = fxtest::delayEffectKinds();
  kinds.push_back({"REVERB", [] { return std::make_unique<Reverb6_c>(); }});
  for (const EffectKind& k : kinds) {
    SCOPED_TRACE(k.name);
    EffectDriver d;
    d.make(k.make());
    syncOff(d, k.name);
    auto peak = [](const std::pair<std::vector<float>, std::vector<float>>& out) {
      float p = 0.0f;
      for (const auto* c : {&out.first, &out.second})
        for (float v : *c) p = std::max(p, std::fabs(v));
      return p;
    };
    unsigned seed = 20;
    auto sound = [&] {
      const auto left = noise(22050, seed++);
      d.run(left, noise(22050, seed++));
    };
    sound();
    EXPECT_GT(peak(d.silence(512)), 1e-3f);  // the lines ring on without a restart
    const struct {
      const char* what;
      std::function<void()> before;  // between the sound and the restart
      int restarts;
    } steps[] = {
        {"a restart", [] {}, 1},
        {"two restarts in a row", [] {}, 2},
        {"silent blocks first", [&] { d.silence(4096); }, 1},
        {"a silent advance first", [&] { d.fx->advanceSilent(4096); }, 2},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      sound();
      step.before();
      for (int i = 0; i < step.restarts; ++i) {
        d.fx->restart();
        d.fx->resetState();
      }
      EXPECT_EQ(peak(d.silence(88200)), 0.0f);
    }
  }
}

TEST(DelayEffectLifecycle, DelaysFollowTheHostTempo) {
  struct Case {
    const char* kind;
    std::function<std::vector<double>(VariatorInst_c&)> read;
    std::vector<double> at120, at100;
  };
  const Case cases[] = {
      {"DELAY STEREO", [](VariatorInst_c& f) {
         auto& s = static_cast<DelaySt6_c&>(f);
         return std::vector<double>{s.delayLength(0), s.delayLength(1)};
       },
       {5512, 11025}, {6615, 13230}},
      {"DELAY (MOD)", [](VariatorInst_c& f) { return std::vector<double>{static_cast<DelayMd6_c&>(f).delayLength()}; },
       {5512}, {6615}},
      {"DELAY PING PONG", [](VariatorInst_c& f) {
         auto& p = static_cast<DelayPP6_c&>(f);
         return std::vector<double>{p.delayLength(0), p.delayLength(1), p.delayLength(2)};
       },
       {5512, 22050, 11025}, {6615, 26460, 13230}},
      {"FLANGER", [](VariatorInst_c& f) {
         return std::vector<double>{static_cast<Flanger6_c&>(f).lfoBaseIncrement() * 44100.0};
       },
       {2.0}, {100.0 / 60.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CurrentTempo::set(120.0);
    EffectDriver d;
    d.make(kind(c.kind).make());
    auto v = c.read(*d.fx);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.at120[i], 1e-4) << i;
    CurrentTempo::set(100.0);
    d.fx->refresh();
    v = c.read(*d.fx);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.at100[i], 1e-4) << i;
  }
  CurrentTempo::set(120.0);
  // And it is heard there: the stereo delay's default left echo at 1/16 of 100 BPM.
  CurrentTempo::set(100.0);
  EffectDriver d;
  d.make(std::make_unique<DelaySt6_c>());
  d.set(DelaySt6_c::kWet, 100);
  d.set(DelaySt6_c::kFeedback, 0);
  d.fx->reset();
  d.silence(8192);
  std::vector<float> x(8000, 0.0f);
  x[0] = 1.0f;
  const auto out = d.run(x, std::vector<float>(8000, 0.0f));
  EXPECT_NEAR(out.first[6615], 0.967, 0.001);
  CurrentTempo::set(120.0);
}

// Switching a delay on puts its heads where they belong: the first echo comes at the delay,
// and nothing is read from the lines before it.
TEST(DelayEffectLifecycle, SwitchedOnHeadsStartInPlace) {
  const struct {
    const char* kind;
    std::vector<std::pair<int, int32_t>> settings;
    size_t delay;
  } cases[] = {
      {"DELAY (MOD)", {{DelayMd6_c::kTime, 1000}, {DelayMd6_c::kDelaySync, 3}, {DelayMd6_c::kWet, 100}}, 4410},
      {"DELAY STEREO",
       {{DelaySt6_c::kTimeL, 100}, {DelaySt6_c::kSyncL, 3}, {DelaySt6_c::kWet, 100}, {DelaySt6_c::kFeedback, 0}},
       4410},
      {"DELAY PING PONG",
       {{DelayPP6_c::kTimeCenter, 100}, {DelayPP6_c::kSyncCenter, 3}, {DelayPP6_c::kBalance, 0},
        {DelayPP6_c::kWet, 100}},
       4410},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EffectDriver d;
    d.make(kind(c.kind).make());
    for (auto [i, v] : c.settings) d.set(i, v);
    std::vector<float> x(65536, 0.0f);
    x[0] = 1.0f;
    const auto out = d.run(x, std::vector<float>(x.size(), 0.0f));
    for (size_t i = 1; i < c.delay; ++i) ASSERT_EQ(out.first[i], 0.0f) << i;
    size_t peak = 1;
    for (size_t i = 1; i < out.first.size(); ++i)
      if (std::fabs(out.first[i]) > std::fabs(out.first[peak])) peak = i;
    EXPECT_EQ(peak, c.delay);
  }
}

// Delays that hold their lines only as a slot's effect free them when switched off and come
// back silent; the stereo delay keeps its lines and clears them.
TEST(DelayEffectLifecycle, LinesFollowTheSlot) {
  for (const char* name : {"DELAY (MOD)", "DELAY PING PONG", "FLANGER", "DELAY STEREO"}) {
    SCOPED_TRACE(name);
    EffectDriver d;
    d.make(kind(name).make());
    syncOff(d, name);
    d.run(noise(8192, 7), noise(8192, 8));
    d.fx->disable();
    const bool keeps = std::string(name) == "DELAY STEREO";
    EXPECT_EQ(d.fx->isActive(), keeps);
    if (!keeps) {
      const auto off = d.silence(256);
      for (float y : off.first) ASSERT_EQ(y, 0.0f);
    }
    d.fx->enable();
    EXPECT_TRUE(d.fx->isActive());
    const auto out = d.silence(44100 * 2);
    // Only the filters' memories decay (far below the echoes of the noise, which would be ~0.3).
    for (size_t i = 0; i < out.first.size(); ++i) ASSERT_LT(std::fabs(out.first[i]), 0.01f) << i;
  }
}

// Host and matrix changes of the wet level glide: with a steady input the output never steps
// by more than the 0.01 per sample of the wet and dry smoothing.
TEST(DelayEffectLifecycle, WetChangesGlide) {
  const struct {
    const char* kind;
    int wet;
    std::vector<std::pair<int, int32_t>> settings;  // long delays: no echo within the test
  } cases[] = {
      {"CHORUS 1", Chorus6_c::kWet, {}},
      {"CHORUS 2", Chorus6_c::k2Wet, {}},
      {"DELAY (MOD)", DelayMd6_c::kWet, {{DelayMd6_c::kTime, 12000}, {DelayMd6_c::kDelaySync, 3}}},
      {"DELAY PING PONG", DelayPP6_c::kWet,
       {{DelayPP6_c::kTimeCenter, 1200}, {DelayPP6_c::kSyncCenter, 3}, {DelayPP6_c::kTimeLeft, 1200},
        {DelayPP6_c::kSyncLeft, 3}, {DelayPP6_c::kTimeRight, 1200}, {DelayPP6_c::kSyncRight, 3}}},
      {"DELAY STEREO", DelaySt6_c::kWet,
       {{DelaySt6_c::kTimeL, 1200}, {DelaySt6_c::kSyncL, 3}, {DelaySt6_c::kTimeR, 1200}, {DelaySt6_c::kSyncR, 3}}},
      {"FLANGER", Flanger6_c::kWet, {{Flanger6_c::kFeed, 0}}},
  };
  static float jump[64];
  for (const auto& c : cases) {
    for (bool fromMatrix : {false, true}) {
      SCOPED_TRACE(std::string(c.kind) + (fromMatrix ? " matrix" : " host"));
      EffectDriver d;
      d.make(kind(c.kind).make());
      for (auto [i, v] : c.settings) d.set(i, v);
      d.set(c.wet, 0);
      d.fx->reset();
      std::vector<float> one(44100 / 2, 1.0f);
      d.run(one, one);
      if (fromMatrix) {
        for (float& x : jump) x = 2.0f;
        d.fx->connectModInput(0, jump);
      } else {
        d.set(c.wet, 100);
      }
      const auto out = d.run(one, one);
      float step = 0.0f;
      for (size_t i = 1; i < out.first.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.first[i]));
        step = std::max(step, std::fabs(out.first[i] - out.first[i - 1]));
      }
      EXPECT_LE(step, 0.0101f);
      EXPECT_GT(std::fabs(out.first.back() - out.first.front()), 0.02f);  // and the level did move
    }
  }
}

// The chorus's ring holds its farthest tap at every rate: with the longest time and the widest
// spread, swept by the LFOs, no tap reaches round the ring.
TEST(DelayEffectLifecycle, ChorusRingHoldsTheFarthestTap) {
  for (bool two : {false, true}) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
      SCOPED_TRACE(std::string(two ? "CHORUS 2 " : "CHORUS 1 ") + std::to_string(rate));
      EffectDriver d;
      d.make(std::make_unique<Chorus6_c>(two), rate);
      auto* ch = static_cast<Chorus6_c*>(d.fx.get());
      EXPECT_GE(double(ch->ringSize()), ch->longestTap());
      if (two) {
        d.set(Chorus6_c::k2Time, 555);
        d.set(Chorus6_c::k2Speed, 8000);
      } else {
        d.set(Chorus6_c::kTime, 800);
        d.set(Chorus6_c::kTimeSpread, 100);
        d.set(Chorus6_c::kSpeed, 4000);
      }
      d.fx->reset();
      double farthest = 0.0;
      const std::vector<float> x(64, 0.25f);
      for (int b = 0; b < int(rate) * 2 / 64; ++b) {
        d.run(x, x);
        for (int t = 0; t < 4; ++t) farthest = std::max(farthest, ch->tapDistance(t));
      }
      EXPECT_LT(farthest + 1.0, double(ch->ringSize()));
      EXPECT_GT(farthest, (two ? 3.3 : 3.6) * ch->maximumDelay());  // the sweep did reach out
    }
  }
}

}  // namespace

namespace {

// While the instrument is silent the delays move their heads with the write index without
// touching the lines, so the next echo still comes at the delay; chorus and flanger stand still.
TEST(DelayEffectLifecycle, SilentAdvanceKeepsTheDelay) {
  const struct {
    const char* kind;
    std::vector<std::pair<int, int32_t>> settings;
    size_t delay;
  } cases[] = {
      {"DELAY (MOD)", {{DelayMd6_c::kTime, 1000}, {DelayMd6_c::kDelaySync, 3}, {DelayMd6_c::kWet, 100}}, 4410},
      {"DELAY STEREO",
       {{DelaySt6_c::kTimeL, 100}, {DelaySt6_c::kSyncL, 3}, {DelaySt6_c::kWet, 100}, {DelaySt6_c::kFeedback, 0}},
       4410},
      {"DELAY PING PONG",
       {{DelayPP6_c::kTimeCenter, 100}, {DelayPP6_c::kSyncCenter, 3}, {DelayPP6_c::kBalance, 0},
        {DelayPP6_c::kWet, 100}},
       4410},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EffectDriver d;
    d.make(kind(c.kind).make());
    for (auto [i, v] : c.settings) d.set(i, v);
    d.fx->reset();
    d.silence(8192);
    for (int b = 0; b < 1000; ++b) d.fx->advanceSilent(64);
    std::vector<float> x(8192, 0.0f);
    x[0] = 1.0f;
    const auto out = d.run(x, std::vector<float>(x.size(), 0.0f));
    size_t peak = 1;
    for (size_t i = 1; i < out.first.size(); ++i)
      if (std::fabs(out.first[i]) > std::fabs(out.first[peak])) peak = i;
    EXPECT_EQ(peak, c.delay);
    EXPECT_GT(std::fabs(out.first[peak]), 0.9f);
  }
  for (const char* name : {"CHORUS 1", "FLANGER"}) {
    EffectDriver d;
    d.make(kind(name).make());
    d.run(noise(4096, 9), noise(4096, 10));
    const auto a = d.run(noise(64, 11), noise(64, 12));
    EffectDriver e;
    e.make(kind(name).make());
    e.run(noise(4096, 9), noise(4096, 10));
    for (int b = 0; b < 100; ++b) e.fx->advanceSilent(64);
    const auto b = e.run(noise(64, 11), noise(64, 12));
    EXPECT_EQ(a.first, b.first) << name;
  }
}

}  // namespace

namespace {

// A delay time jumping while a tone plays: the heads glide at 0.25..4 samples per sample (the
// chorus at 0.7937..1.26), so the wet tone bends in pitch instead of jumping. A 441 Hz sine
// moves by at most 0.063 per sample; at four times the speed 0.25.
TEST(DelayEffectLifecycle, TimeJumpsGlide) {
  const struct {
    const char* kind;
    std::vector<std::pair<int, int32_t>> settings;
    std::pair<int, int32_t> jump;
    float maxStep;
  } cases[] = {
      {"DELAY (MOD)", {{DelayMd6_c::kTime, 1000}, {DelayMd6_c::kDelaySync, 3}, {DelayMd6_c::kWet, 100}},
       {DelayMd6_c::kTime, 100}, 0.26f},
      {"DELAY STEREO",
       {{DelaySt6_c::kTimeL, 100}, {DelaySt6_c::kSyncL, 3}, {DelaySt6_c::kWet, 100}, {DelaySt6_c::kFeedback, 0}},
       {DelaySt6_c::kTimeL, 700}, 0.26f},
      {"DELAY PING PONG",
       {{DelayPP6_c::kTimeCenter, 100}, {DelayPP6_c::kSyncCenter, 3}, {DelayPP6_c::kBalance, 0},
        {DelayPP6_c::kWet, 100}},
       {DelayPP6_c::kTimeCenter, 900}, 0.26f},
      {"CHORUS 1", {{Chorus6_c::kWet, 100}, {Chorus6_c::kTime, 100}}, {Chorus6_c::kTime, 800}, 0.11f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EffectDriver d;
    d.make(kind(c.kind).make());
    for (auto [i, v] : c.settings) d.set(i, v);
    d.fx->reset();
    std::vector<float> x(44100 * 2);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(2.0 * 3.14159265358979 * 441.0 * double(i) / 44100.0));
    const std::vector<float> first(x.begin(), x.begin() + 44100), second(x.begin() + 44100, x.end());
    d.run(first, first);
    d.set(c.jump.first, c.jump.second);
    const auto out = d.run(second, second);
    float step = 0.0f;
    for (size_t i = 1; i < out.first.size(); ++i) step = std::max(step, std::fabs(out.first[i] - out.first[i - 1]));
    EXPECT_LE(step, c.maxStep);
  }
}

}  // namespace

}  // namespace delay_effects_lifecycle_test
