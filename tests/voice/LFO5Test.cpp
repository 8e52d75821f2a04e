#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ModTestSupport.h"
#include "voice/EnvLFOA_c.h"
#include "voice/LFO5_c.h"

namespace lfo5_test {

namespace {

using P = LFO5_c::Param;

// The instrument's random start pair, as a fixture.
struct PairSource : LfoStartSource {
  float r0 = 0.0f, r1 = 0.0f;
  int calls = 0;
  int reuseCalls = 0;
  int lastIndex = -99;
  void getLfoStartValues(int32_t index, bool reuse, float& a, float& b) override {
    ++calls;
    if (reuse) ++reuseCalls;
    lastIndex = index;
    a = r0;
    b = r1;
  }
};

struct LfoFixture {
  ParaSet_c* ps = nullptr;  // owned by the LFO
  LFO5_c lfo;
  ModOwner owner;
  explicit LfoFixture(float ownerRate) {
    lfo.declareParameters(&ps, 1);
    lfo.setSampleRate(ownerRate);
    owner.bind(lfo);
  }
  void set(int index, int32_t v) { lfo.setValue(0, index, v); }
  void start() { lfo.noteOn(0, Note_c(60, 100), false, false); }
  // Counts of the next n segments (running through them).
  std::vector<int32_t> segmentCounts(int n) {
    std::vector<int32_t> c;
    for (int i = 0; i < n; ++i) {
      c.push_back(owner.out.count);
      owner.run(owner.out.count);
    }
    return c;
  }
};

TEST(LFO5, ParameterTableIsExact) {
  LfoFixture f(48000.0f);
  EXPECT_EQ(f.lfo.getId(), 0x4d4c3035);  // 'ML05'
  struct Row {
    const char* name;
    const char* unit;
    int32_t min, max, def;
  } rows[] = {{"Version", "", 200, 9900, 200}, {"Waveform", "", 0, 8, 1},     {"Frequency", "Hz", 1, 32000, 100},
              {"Frequency", "Notes", -13, 26, -13}, {"Delay", "sec", 0, 8000, 0}, {"Attack", "sec", 0, 8000, 0},
              {"Symmetry", "%", 1, 99, 50},    {"Phase", "%", 0, 999, 0},    {"Polar", "", 0, 4, 0},
              {"Former Free Run", "", 0, 1, 0}, {"Smooth", "%", 1, 50, 1},   {"FreeRun", "", 0, 2, 0}};
  ASSERT_EQ(f.ps->getCount(), 12);
  for (int i = 0; i < 12; ++i) {
    const ParaDesc_c* d = f.ps->getDesc(i);
    EXPECT_STREQ(d->name, rows[i].name);
    EXPECT_STREQ(d->unit, rows[i].unit) << rows[i].name;
    EXPECT_EQ(d->min, rows[i].min) << rows[i].name;
    EXPECT_EQ(d->max, rows[i].max) << rows[i].name;
    EXPECT_EQ(d->defaultValue, rows[i].def) << rows[i].name;
  }
  EXPECT_STREQ(f.ps->getDesc(P::kWaveform)->entryTexts,
               "Sine       Triangle   Sawtooth   Pulse      Impuls     Peak       Noise      Sample&HoldRandomPulse");
  EXPECT_STREQ(f.ps->getDesc(P::kPolar)->entryTexts, "NORMALUNI + UNI - CUT + CUT - ");
  EXPECT_STREQ(f.ps->getDesc(P::kFreeRun)->entryTexts, "PhaseFree Pha/M");
  std::string shown;
  f.set(P::kWaveform, 7);
  f.lfo.getDisplayText(0, P::kWaveform, shown);
  EXPECT_EQ(shown.substr(0, 11), "Sample&Hold");
  f.set(P::kFrequencySync, 7);
  f.lfo.getDisplayText(0, P::kFrequencySync, shown);
  EXPECT_NE(shown.find("1/4"), std::string::npos);
}

TEST(LFO5, TriangleRunsFourSegmentsPerCycle) {
  for (const RateCase& rc : kRates) {
    LfoFixture f(rc.ownerRate);
    f.set(P::kFrequency, 100);  // 1 Hz
    f.start();
    // Quarter cycles of rate / 4 samples; fractions carry into later segments.
    const double q = rc.modRate / 4.0;
    const float levels[] = {1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
    double t = 0.0;
    int64_t done = 0;
    for (float level : levels) {
      EXPECT_EQ(f.owner.out.count, static_cast<int32_t>(t + q) - static_cast<int32_t>(t));
      t += q;
      const int64_t end = static_cast<int64_t>(t);
      f.owner.run(end - done - 1);
      done = end - 1;
      EXPECT_NEAR(f.owner.out.value, level, 2.0f / q) << rc.ownerRate << " " << t;
      f.owner.step();
      ++done;
      EXPECT_FLOAT_EQ(f.owner.out.value, level);  // each segment starts at its exact level
    }
  }
}

TEST(LFO5, SymmetrySkewsTheHalves) {
  LfoFixture f(48000.0f);
  f.set(P::kFrequency, 100);
  f.set(P::kSymmetry, 25);
  f.start();
  EXPECT_EQ(f.segmentCounts(4), (std::vector<int32_t>{750, 750, 2250, 2250}));
}

TEST(LFO5, SawtoothJumpTakesSmoothSamplesAndIsPaidBack) {
  struct Case {
    int32_t smooth;
    std::vector<int32_t> counts;
  } cases[] = {{1, {1, 2999, 3000, 1, 2999}}, {20, {20, 2980, 3000, 20, 2980}}};
  for (const Case& c : cases) {
    LfoFixture f(48000.0f);
    f.set(P::kWaveform, LFO5_c::kSawtooth);
    f.set(P::kFrequency, 100);
    f.set(P::kSmooth, c.smooth);
    f.start();
    EXPECT_EQ(f.owner.out.count, c.smooth);
    f.owner.run(c.smooth);
    EXPECT_FLOAT_EQ(f.owner.out.value, 1.0f);
    LfoFixture g(48000.0f);
    g.set(P::kWaveform, LFO5_c::kSawtooth);
    g.set(P::kFrequency, 100);
    g.set(P::kSmooth, c.smooth);
    g.start();
    EXPECT_EQ(g.segmentCounts(5), c.counts);
  }
}

TEST(LFO5, PolarityModes) {
  struct Case {
    int32_t polar;
    float peak;    // target of the sine's point 5 (level 1.0)
    float trough;  // target of point 17 (level -1.0)
  } cases[] = {{LFO5_c::kNormal, 1.0f, -1.0f},
               {LFO5_c::kUniPlus, 1.0f, 0.0f},
               {LFO5_c::kUniMinus, 0.0f, -1.0f},
               {LFO5_c::kCutPlus, 1.0f, 0.0f},
               {LFO5_c::kCutMinus, 0.0f, -1.0f}};
  for (const Case& c : cases) {
    LfoFixture f(48000.0f);
    f.set(P::kWaveform, LFO5_c::kSine);
    f.set(P::kPolar, c.polar);
    f.start();
    EXPECT_FLOAT_EQ(f.lfo.pointLevel(5), c.peak) << c.polar;
    EXPECT_FLOAT_EQ(f.lfo.pointLevel(17), c.trough) << c.polar;
  }
  // UNI + maps the sine's -1..1 to 0..1 along the whole cycle.
  LfoFixture f(48000.0f);
  f.set(P::kWaveform, LFO5_c::kSine);
  f.set(P::kPolar, LFO5_c::kUniPlus);
  f.start();
  float lo = 2.0f, hi = -2.0f;
  for (int i = 0; i < 6000; ++i) {
    f.owner.step();
    lo = std::min(lo, f.owner.out.value);
    hi = std::max(hi, f.owner.out.value);
  }
  EXPECT_NEAR(lo, 0.0f, 1e-3);
  EXPECT_NEAR(hi, 1.0f, 1e-3);
}

TEST(LFO5, RandomWaveformsTakeTheInstrumentPair) {
  PairSource src;
  src.r0 = 0.0f;
  src.r1 = 0.5f;
  LfoFixture f(48000.0f);
  f.lfo.bindShared(3, &src);
  f.set(P::kWaveform, LFO5_c::kRandomPulse);
  f.set(P::kFrequency, 100);
  f.start();
  EXPECT_EQ(src.lastIndex, 3);
  EXPECT_EQ(src.reuseCalls, 1);  // note on asks to reuse the pair
  EXPECT_FLOAT_EQ(f.lfo.pointLevel(0), -1.0f);  // exactly 0 counts as negative
  EXPECT_FLOAT_EQ(f.lfo.pointLevel(2), 1.0f);
  f.owner.run(3500);
  EXPECT_FLOAT_EQ(f.owner.out.value, 1.0f);
  // A new cycle refreshes the pair without reuse.
  src.r0 = 0.25f;
  src.r1 = -0.75f;
  f.owner.run(2500);
  EXPECT_EQ(src.calls, 2);
  EXPECT_EQ(src.reuseCalls, 1);
  EXPECT_FLOAT_EQ(f.lfo.getWave(LFO5_c::kNoise).level[0], 0.25f);
  EXPECT_FLOAT_EQ(f.lfo.getWave(LFO5_c::kNoise).level[1], -0.75f);
  EXPECT_FLOAT_EQ(f.lfo.getWave(LFO5_c::kSampleHold).level[1], 0.25f);
  EXPECT_FLOAT_EQ(f.lfo.getWave(LFO5_c::kSampleHold).level[2], -0.75f);
  // Without a source the random levels stay 0.
  LfoFixture g(48000.0f);
  g.set(P::kWaveform, LFO5_c::kNoise);
  g.start();
  EXPECT_FLOAT_EQ(g.lfo.getWave(LFO5_c::kNoise).level[0], 0.0f);
}

TEST(LFO5, DelayHoldsZeroThenAttackGrowsTheLevels) {
  LfoFixture f(48000.0f);  // 6000 Hz
  f.set(P::kFrequency, 1000);  // 10 Hz triangle: 150-sample quarters
  f.set(P::kDelay, 1000);
  f.set(P::kAttack, 500);
  f.start();
  EXPECT_EQ(f.lfo.getPhaseState(), LFO5_c::kStateDelay);
  EXPECT_EQ(f.owner.out.count, 6000);
  f.owner.run(5999);
  EXPECT_EQ(f.owner.out.value, 0.0f);
  f.owner.step();
  EXPECT_EQ(f.lfo.getPhaseState(), LFO5_c::kStateAttack);
  // Peaks at quarter 1 + 4k: level 1 x elapsed / 3000 at the start of each rising segment.
  std::vector<float> peaks;
  for (int cycle = 0; cycle < 7; ++cycle) {
    f.owner.run(150);
    peaks.push_back(f.owner.out.value);
    f.owner.run(450);
  }
  EXPECT_NEAR(peaks[0], 0.0f, 1e-6);
  EXPECT_NEAR(peaks[1], 600.0f / 3000.0f, 1e-4);
  EXPECT_NEAR(peaks[2], 1200.0f / 3000.0f, 1e-4);
  EXPECT_NEAR(peaks[4], 2400.0f / 3000.0f, 1e-4);
  EXPECT_NEAR(peaks[5], 1.0f, 1e-4);
  EXPECT_NEAR(peaks[6], 1.0f, 1e-4);
  EXPECT_EQ(f.lfo.getPhaseState(), LFO5_c::kStateRunning);
  // Every stored delay that is a whole number of samples gives exactly that count.
  LfoFixture g(96000.0f);  // 12 samples per millisecond
  for (int32_t v = 1; v <= 8000; ++v) {
    g.set(P::kDelay, v);
    g.start();
    ASSERT_EQ(g.owner.out.count, v * 12) << v;
  }
}

TEST(LFO5, FadeInIsResetToFullOrStartedAfterTheDelay) {
  ParaSet_c* fadeSet = nullptr;
  EnvLFOA_c fade;
  fade.declareParameters(&fadeSet, 1);
  fade.setSampleRate(48000.0f);
  ModOwner fadeOut;
  fadeOut.bind(fade);
  LfoFixture f(48000.0f);
  f.lfo.bindFadeIn(&fade);
  f.set(P::kAttack, 250);
  f.lfo.update(UpdateParameterChanged, 0, P::kAttack);
  EXPECT_EQ(fade.getValue(0, EnvLFOA_c::kAttack), 250);
  // Default instance index: the fade-in goes to full at every note on.
  fade.noteOn(0, Note_c(60, 100), false, false);
  f.start();
  EXPECT_EQ(fadeOut.out.value, 1.0f);
  EXPECT_TRUE(fade.isFinished());
  // With the index at 5 or above the fade-in starts when the delay ends.
  f.lfo.setInstanceIndex(5);
  fade.noteOn(0, Note_c(60, 100), false, false);
  f.start();
  EXPECT_EQ(fadeOut.out.count, 1500);
  EXPECT_FALSE(fade.isFinished());
  f.lfo.setFadeInReset(true);
  f.start();
  EXPECT_TRUE(fade.isFinished());
}

TEST(LFO5, JumpToPhase) {
  struct Case {
    double phase;
    int32_t stage;
    float value;
    int32_t count;
  } cases[] = {{0.125, 0, 0.5f, 750}, {0.5, 2, 0.0f, 1500}, {0.6, 2, -0.4f, 900}, {0.0, 0, 0.0f, 1500}, {1.0, 0, 0.0f, 1500}};
  for (const Case& c : cases) {
    LfoFixture f(48000.0f);
    f.set(P::kFrequency, 100);
    f.start();
    f.lfo.jumpToPhase(c.phase);
    EXPECT_EQ(f.lfo.getStage(), c.stage) << c.phase;
    EXPECT_NEAR(f.owner.out.value, c.value, 1e-5) << c.phase;
    EXPECT_EQ(f.owner.out.count, c.count) << c.phase;
    EXPECT_EQ(f.lfo.getPhaseState(), LFO5_c::kStateRunning);
  }
  // A start phase from the parameters.
  LfoFixture g(48000.0f);
  g.set(P::kFrequency, 100);
  g.set(P::kPhase, 250);  // 25 %
  g.start();
  EXPECT_EQ(g.lfo.getStage(), 1);
  EXPECT_NEAR(g.owner.out.value, 1.0f, 1e-5);
}

// A start phase inside the attack holds 0 for the rest of the jumped-to segment; the LFO then
// fades in from there, never stepping to the unfaded level of that segment.
TEST(LFO5, StartPhaseDuringTheAttackFadesInWithoutAStep) {
  LfoFixture f(48000.0f);  // 6000 Hz
  f.set(P::kWaveform, LFO5_c::kTriangle);
  f.set(P::kFrequency, 100);  // 1 Hz
  f.set(P::kAttack, 1000);    // 6000 samples
  f.set(P::kPhase, 100);      // 10 %
  f.start();
  ASSERT_EQ(f.lfo.getPhaseState(), LFO5_c::kStateAttack);
  EXPECT_EQ(f.owner.out.value, 0.0f);
  EXPECT_EQ(f.owner.out.increment, 0.0f);
  EXPECT_EQ(f.owner.out.count, 900);
  float previous = 0.0f;
  float largestStep = 0.0f;
  float largest = 0.0f;
  float aboveFade = -1.0f;  // largest |value| - elapsed / attack length during the attack
  for (int i = 1; i <= 12000; ++i) {
    f.owner.step();
    const float v = f.owner.out.value;
    largestStep = std::max(largestStep, std::fabs(v - previous));
    if (i <= 6000) aboveFade = std::max(aboveFade, std::fabs(v) - static_cast<float>(i) / 6000.0f);
    largest = std::max(largest, std::fabs(v));
    previous = v;
  }
  EXPECT_LE(aboveFade, 1e-5f);
  EXPECT_LT(largestStep, 0.01f);     // a 1 Hz triangle moves 1/1500 per sample
  EXPECT_NEAR(largest, 1.0f, 1e-3);  // faded in to full depth
  // A rate change on the held segment keeps it held at 0.
  LfoFixture g(48000.0f);
  g.set(P::kFrequency, 100);
  g.set(P::kAttack, 1000);
  g.set(P::kPhase, 100);
  g.start();
  g.lfo.setRateModulation(1.0f);
  EXPECT_EQ(g.owner.out.count, 1800);
  EXPECT_EQ(g.owner.out.increment, 0.0f);
}

TEST(LFO5, RateModulationPlusOneHalvesTheRate) {
  LfoFixture f(48000.0f);
  f.set(P::kFrequency, 100);
  f.start();
  f.owner.run(1400);  // 100 samples left of the first quarter
  ASSERT_EQ(f.owner.out.count, 100);
  const float v = f.owner.out.value;
  f.lfo.setRateModulation(1.0f);
  EXPECT_EQ(f.owner.out.count, 200);
  EXPECT_FLOAT_EQ(f.owner.out.increment, (1.0f - v) / 200.0f);
  f.owner.run(200);
  EXPECT_FLOAT_EQ(f.owner.out.value, 1.0f);
  EXPECT_EQ(f.owner.out.count, 3000);  // following quarters take twice as long
  f.lfo.setRateModulation(-1.0f);
  EXPECT_EQ(f.owner.out.count, 750);
  f.owner.run(750);
  EXPECT_EQ(f.owner.out.count, 750);
  // Same exponent again: nothing changes.
  f.lfo.setRateModulation(-1.0f);
  EXPECT_EQ(f.owner.out.count, 750);
}

// Above the rate the LFO can show every point still takes one sample. The time owed for that is
// bounded, so once the rate comes back down the LFO runs at its own rate, not faster for seconds.
TEST(LFO5, TimeOwedByOneSamplePointsIsBounded) {
  LfoFixture f(88200.0f);  // 11025 Hz
  f.set(P::kWaveform, LFO5_c::kSine);
  f.set(P::kFrequency, 32000);  // 320 Hz: 24 points of 1.4355 samples
  f.start();
  f.lfo.setRateModulation(-1.0f);  // 640 Hz: points of 0.72 samples
  f.owner.run(11025 * 10);
  EXPECT_GE(f.lfo.getRemainder(), -24.0);
  f.lfo.setRateModulation(0.0f);
  const int64_t before = f.owner.segmentCalls;
  f.owner.run(11025);
  EXPECT_NEAR(static_cast<double>(f.owner.segmentCalls - before), 320.0 * 24.0, 24.0);
}

TEST(LFO5, FrequencySourcesAndSyncInfo) {
  TempoGuard tempo;
  CurrentTempo::set(120.0);
  LfoFixture f(48000.0f);
  f.set(P::kFrequency, 250);
  EXPECT_DOUBLE_EQ(f.lfo.frequency(), 2.5);
  f.set(P::kFrequencySync, 7);  // 1/4 at 120 BPM
  EXPECT_DOUBLE_EQ(f.lfo.frequency(), 2.0);
  f.set(P::kPhase, 300);
  LfoSyncInfo info;
  f.lfo.syncInfo(info);
  EXPECT_DOUBLE_EQ(info.rate, 2.0 / 48000.0);
  EXPECT_DOUBLE_EQ(info.startPhase, 0.3);
  EXPECT_EQ(info.songPosition, 0);
  f.set(P::kFreeRun, LFO5_c::kRunSongPosition);
  f.lfo.syncInfo(info);
  EXPECT_EQ(info.songPosition, 1);
  f.set(P::kFreeRun, LFO5_c::kRunFree);
  f.lfo.syncInfo(info);
  EXPECT_EQ(info.startPhase, 0.0);
}

TEST(LFO5, FormerFreeRunBecomesFree) {
  LfoFixture f(48000.0f);  // the sample rate makes the part active
  f.set(P::kFormerFreeRun, 1);
  EXPECT_EQ(f.lfo.getValue(0, P::kFormerFreeRun), 0);
  EXPECT_EQ(f.lfo.getValue(0, P::kFreeRun), LFO5_c::kRunFree);
}

TEST(LFO5, LegatoKeepContinuesAFreeRunningPhase) {
  LfoFixture f(48000.0f);
  f.set(P::kFrequency, 100);
  f.set(P::kFreeRun, LFO5_c::kRunSongPosition);
  f.start();
  f.owner.run(1000);
  const float v = f.owner.out.value;
  f.lfo.setLegatoKeep(true);
  f.lfo.noteOn(0, Note_c(62, 100), true, true);
  EXPECT_FLOAT_EQ(f.owner.out.value, v);
  f.lfo.setLegatoKeep(false);
  f.lfo.noteOn(0, Note_c(62, 100), true, true);
  EXPECT_EQ(f.owner.out.value, 0.0f);
}

TEST(LFO5, CopyStateAndOneShot) {
  LfoFixture a(48000.0f), b(48000.0f);
  a.set(P::kFrequency, 100);
  b.set(P::kFrequency, 100);
  a.start();
  b.start();
  a.owner.run(2000);
  a.lfo.setRateModulation(0.5f);
  b.lfo.copyStateFrom(a.lfo);
  EXPECT_EQ(b.owner.out.value, a.owner.out.value);
  EXPECT_EQ(b.owner.out.count, a.owner.out.count);
  EXPECT_EQ(b.lfo.getStage(), a.lfo.getStage());
  EXPECT_DOUBLE_EQ(b.lfo.getLengthFactor(), a.lfo.getLengthFactor());
  EXPECT_DOUBLE_EQ(b.lfo.addPhaseOffset(0.25), a.lfo.getRemainder() + 0.25);

  LfoFixture o(48000.0f);
  o.set(P::kWaveform, LFO5_c::kSawtooth);
  o.set(P::kFrequency, 100);
  o.lfo.setOneShot(true);
  o.start();
  o.owner.run(6000);
  EXPECT_NEAR(o.owner.out.value, -1.0f, 1e-5);
  EXPECT_EQ(o.owner.out.increment, 0.0f);
  EXPECT_EQ(o.owner.out.count, kEndlessCount);
}

}  // namespace

}  // namespace lfo5_test
