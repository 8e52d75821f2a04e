/*
 * Plays LFOSimp_c through ModOwner, which adds the increment and counts samples down, and compares
 * what the LFO hands out with segments worked out by hand. Where a note is played, the parameters
 * are set first, so that the first segment already reflects them. The LFO runs at an eighth of the
 * owner rate, so 48000 gives 6000 samples per second, and one cycle at 1 Hz lasts 6000 samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModTestSupport.h"
#include "voice/LFOSimp_c.h"

namespace lfo_simp_test {

namespace {

using P = LFOSimp_c::Param;

struct SimpFixture {
  ParaSet_c* ps = nullptr;  // owned by the LFO
  LFOSimp_c lfo;
  ModOwner owner;
  // The set is declared first because set() writes into it. After bind() the LFO writes into this
  // fixture's owner, so a copied fixture would stay wired to the first one.
  explicit SimpFixture(float ownerRate) {
    lfo.declareParameters(&ps, 1);
    lfo.setSampleRate(ownerRate);
    owner.bind(lfo);
  }
  void set(int index, int32_t v) { lfo.setValue(0, index, v); }
  void start() { lfo.noteOn(0, Note_c(60, 100), false, false); }
  std::vector<int32_t> segmentCounts(int n) {
    std::vector<int32_t> c;
    for (int i = 0; i < n; ++i) {
      c.push_back(owner.out.count);
      owner.run(owner.out.count);
    }
    return c;
  }
};

TEST(LFOSimp, ParameterTableIsExact) {
  SimpFixture f(48000.0f);
  EXPECT_EQ(f.lfo.getId(), 0x4d4c3032);  // 'ML02'
  const char* names[] = {"Version", "S0 On/Off", "Waveform", "Frequency", "Sync", "Frequency",
                         "Unused",  "Reserve",   "Reserve",  "Unused",    "Symmetry"};
  // Two entries are called Frequency: index 3 defaults to 100, which plays at 1 Hz, and index 5 is
  // a note length whose lowest value, -13, leaves the Hz value in charge.
  const int32_t mins[] = {200, 0, 0, 1, 0, -13, 0, 0, 0, 0, 4};
  const int32_t maxs[] = {9900, 1, 5, 3200, 1, 26, 96, 1, 1, 1, 96};
  const int32_t defs[] = {200, 1, 1, 100, 1, -13, 0, 0, 0, 0, 50};
  ASSERT_EQ(f.ps->getCount(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_STREQ(f.ps->getDesc(i)->name, names[i]);
    EXPECT_EQ(f.ps->getDesc(i)->min, mins[i]) << i;
    EXPECT_EQ(f.ps->getDesc(i)->max, maxs[i]) << i;
    EXPECT_EQ(f.ps->getDesc(i)->defaultValue, defs[i]) << i;
  }
  EXPECT_STREQ(f.ps->getDesc(P::kWaveform)->entryTexts, "Sine  TriangSawtooSquareNoise Sam&Ho");
  EXPECT_STREQ(f.ps->getDesc(P::kFrequencySync)->unit, "Notes");
}

TEST(LFOSimp, SineSegmentsAtOneHertz) {
  SimpFixture f(48000.0f);
  f.set(P::kWaveform, LFOSimp_c::kSine);
  f.set(P::kFrequency, 100);
  f.start();
  // These counts add up to 3000, half of the 6000-sample cycle, and the second half repeats them.
  const std::vector<int32_t> half = {600, 480, 360, 120, 360, 480, 600};
  std::vector<int32_t> expected = half;
  expected.insert(expected.end(), half.begin(), half.end());
  EXPECT_EQ(f.segmentCounts(14), expected);
  EXPECT_NEAR(f.owner.out.value, 0.0f, 1e-5);
  // Level after the first three points: 50 fiftieths.
  SimpFixture g(48000.0f);
  g.set(P::kWaveform, LFOSimp_c::kSine);
  g.start();
  g.owner.run(1440);
  EXPECT_NEAR(g.owner.out.value, 1.0f, 1e-5);
}

TEST(LFOSimp, SegmentsAt44100CarryTheirFractions) {
  SimpFixture f(44100.0f);
  f.set(P::kWaveform, LFOSimp_c::kTriangle);
  f.start();
  // 5512.5 / 4 = 1378.125 per quarter.
  EXPECT_EQ(f.segmentCounts(8), (std::vector<int32_t>{1378, 1378, 1378, 1378, 1378, 1378, 1378, 1379}));
}

// The waveform stays at its default, the triangle. A symmetry of 25 gives the first half 25 % of
// 6000 samples, 1500 in two segments of 750; the remaining 4500 become two of 2250.
TEST(LFOSimp, SymmetryScalesTheHalves) {
  struct Case {
    int32_t symmetry;
    std::vector<int32_t> counts;
  } cases[] = {{50, {1500, 1500, 1500, 1500}}, {25, {750, 750, 2250, 2250}}, {75, {2250, 2250, 750, 750}}};
  for (const Case& c : cases) {
    SimpFixture f(48000.0f);
    f.set(P::kSymmetry, c.symmetry);
    f.start();
    EXPECT_EQ(f.segmentCounts(4), c.counts) << c.symmetry;
  }
}

TEST(LFOSimp, SawtoothJumpsInsideOneCall) {
  SimpFixture f(48000.0f);
  f.set(P::kWaveform, LFOSimp_c::kSawtooth);
  f.start();
  // The vertical edge takes no samples: the value is 1 as soon as the note starts, and the first
  // segment falls to 0 over half a cycle.
  EXPECT_FLOAT_EQ(f.owner.out.value, 1.0f);
  EXPECT_EQ(f.owner.out.count, 3000);
  EXPECT_FLOAT_EQ(f.owner.out.increment, -1.0f / 3000.0f);
  f.owner.run(6000);
  EXPECT_NEAR(f.owner.out.value, 1.0f, 1e-6);  // next cycle: from 0 straight up to 1
}

TEST(LFOSimp, NoiseAndSampleAndHoldReadTheRandomTable) {
  for (const RateCase& rc : kRates) {
    SimpFixture f(rc.ownerRate);
    f.set(P::kWaveform, LFOSimp_c::kSampleHold);
    f.start();
    // The cut to an integer matters at 44100, where 5512.5 / 8 = 689.0625; the dropped 0.0625
    // stays below one sample over the five levels checked.
    const int32_t n = static_cast<int32_t>(rc.modRate * 0.125);  // eight levels per cycle at 1 Hz
    for (int i = 0; i < 5; ++i) {
      const int pos = f.lfo.getStage();
      EXPECT_FLOAT_EQ(f.owner.out.value, f.lfo.randomByte(pos) / 255.0f * 2.0f - 1.0f);
      EXPECT_EQ(f.owner.out.increment, 0.0f);
      EXPECT_EQ(f.owner.out.count, n);
      f.owner.run(n);
      EXPECT_EQ(f.lfo.getStage(), (pos + 1) & 255);
    }
    SimpFixture g(rc.ownerRate);
    g.set(P::kWaveform, LFOSimp_c::kNoise);
    g.start();
    g.owner.run(n);
    const int pos = g.lfo.getStage();
    // Glides from one random level to the next.
    const float from = g.lfo.randomByte((pos - 1) & 255) / 255.0f * 2.0f - 1.0f;
    const float to = g.lfo.randomByte(pos) / 255.0f * 2.0f - 1.0f;
    EXPECT_NEAR(g.owner.out.value, from, 1e-4);
    g.owner.run(n / 2);
    // n / 2 is an integer division, 344 of 689 at 44100, so the expected point uses the real ratio
    // and not one half.
    EXPECT_NEAR(g.owner.out.value, from + (to - from) * static_cast<float>(n / 2) / static_cast<float>(n), 1e-4);
    // For noise the phase spans all 256 bytes, and at eight bytes per cycle one pass takes 32
    // cycles.
    EXPECT_NEAR(g.lfo.frequency(0), 1.0 / rc.modRate * 8.0 / 256.0, 1e-12);
  }
}

TEST(LFOSimp, SyncedFrequencyAndSlowTempoFallback) {
  TempoGuard tempo;
  SimpFixture f(48000.0f);
  f.set(P::kFrequencySync, 7);  // 1/4
  CurrentTempo::set(120.0);
  EXPECT_DOUBLE_EQ(f.lfo.currentFrequency(), 2.0);
  EXPECT_DOUBLE_EQ(f.lfo.frequency(0), 2.0 / 6000.0);
  CurrentTempo::set(5.0);
  EXPECT_DOUBLE_EQ(f.lfo.currentFrequency(), 1.0);  // the Hz value
  // Switching "Sync" off clears the note length and turns it back on.
  f.set(P::kSync, 0);
  EXPECT_EQ(f.lfo.getValue(0, P::kSync), 1);
  EXPECT_EQ(f.lfo.getValue(0, P::kFrequencySync), -13);
}

TEST(LFOSimp, JumpToPhase) {
  SimpFixture f(48000.0f);
  f.start();
  // 0.125 is the middle of the first quarter, so 750 of its 1500 samples remain; 0.625 is the
  // middle of the third, on the way from 0 down to -1.
  f.lfo.jumpToPhase(0.125);
  EXPECT_EQ(f.lfo.getStage(), 0);
  EXPECT_NEAR(f.owner.out.value, 0.5f, 1e-6);
  EXPECT_EQ(f.owner.out.count, 750);
  f.lfo.jumpToPhase(0.625);
  EXPECT_EQ(f.lfo.getStage(), 2);
  EXPECT_NEAR(f.owner.out.value, -0.5f, 1e-6);
  SimpFixture g(48000.0f);
  g.set(P::kWaveform, LFOSimp_c::kSampleHold);
  g.start();
  g.lfo.jumpToPhase(128.5 / 256.0);  // half way through byte 128's step
  EXPECT_EQ(g.lfo.getStage(), 129);
  EXPECT_FLOAT_EQ(g.owner.out.value, g.lfo.randomByte(129) / 255.0f * 2.0f - 1.0f);
  EXPECT_EQ(g.owner.out.count, 375);
  g.lfo.jumpToPhase(0.5);  // at the very end of byte 127's step
  EXPECT_EQ(g.lfo.getStage(), 128);
  EXPECT_EQ(g.owner.out.count, 1);
}

TEST(LFOSimp, TriangleOfPhase) {
  struct Case {
    double phase, x, result;
  } cases[] = {{0.0, 0.0, -1.0}, {0.25, 0.0, 0.0}, {0.5, 0.0, 1.0}, {0.75, 0.0, 0.0},
               {0.9, 0.2, -0.6}, {0.3, -5.0, 0.2}, {2.25, 0.0, 0.0}, {-0.25, 0.0, 0.0}};
  for (const Case& c : cases) EXPECT_NEAR(triangleOfPhase(&c.phase, c.x), c.result, 1e-12) << c.phase << " " << c.x;
}

TEST(LFOSimp, EachObjectDrawsItsOwnRandomTable) {
  LFOSimp_c a, b;
  int same = 0;
  for (int i = 0; i < 256; ++i) same += a.randomByte(i) == b.randomByte(i);
  // Independent tables would agree at about one of the 256 positions by chance, whereas a shared
  // one would agree at all of them.
  EXPECT_LT(same, 32);
}

}  // namespace

}  // namespace lfo_simp_test
