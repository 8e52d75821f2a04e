#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>

#include "oscillator/render/GenVeltraneRig.h"
#include "framework/ParaSet_c.h"
#include "oscillator/HarmonicSineBank.h"
#include "oscillator/StockWaves.h"
#include "oscillator/WaveROMVeltrane_c.h"

namespace wave_store_test {

namespace {

// bind() needs an editor-state object; the store only keeps the pointer.
VeltraneTmp_c* fakeEditorState() {
  static int dummy;
  return reinterpret_cast<VeltraneTmp_c*>(&dummy);
}

class WaveStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    store = std::make_unique<WaveROMVeltrane_c>();
    store->declareParameters(&set, 1);
    store->bind(0, nullptr, fakeEditorState());
    ASSERT_TRUE(store->isActive());
  }

  const float* frame(int wave, int f) { return store->frameStore(wave)->frame(f); }
  float peak(int wave, int f, int level) {
    const BandLevel& b = frames::bandLevels()[level];
    float p = 0;
    for (int j = 0; j < b.length; ++j) p = std::max(p, std::fabs(frame(wave, f)[b.offset + j]));
    return p;
  }
  // Magnitude of harmonic h in one BandLevel (one period), relative to its amplitude.
  double harmonicAmplitude(int wave, int f, int level, int h) {
    const BandLevel& b = frames::bandLevels()[level];
    std::complex<double> acc = 0;
    for (int j = 0; j < b.length; ++j)
      acc += static_cast<double>(frame(wave, f)[b.offset + j]) *
             std::polar(1.0, -2.0 * std::numbers::pi * h * j / b.length);
    return 2.0 * std::abs(acc) / b.length;
  }
  void setWave(int curve, const LevelArray_c& w) { store->setCurveText(curve, w.textString()); }
  void setValue(int index, int v) { set->setValue(0, index, v); }

  ParaSet_c* set = nullptr;
  std::unique_ptr<WaveROMVeltrane_c> store;
};

TEST_F(WaveStoreTest, DeclaresParametersAndDefaultCurves) {
  EXPECT_EQ(store->getId(), 0x48415731);
  std::string name;
  const char* names[7] = {"Version", "Filter", "Wave A", "Wave B", "", "", "Wave Mix"};
  for (int i : {0, 1, 2, 3, 6}) {
    store->getName(0, i, name);
    EXPECT_EQ(name, names[i]);
  }
  EXPECT_EQ(store->getValue(0, 0), 300);
  EXPECT_EQ(store->getValue(0, 6), 50);
  std::string unit;
  store->getUnit(0, 6, unit);
  EXPECT_EQ(unit, "% B");
  const std::string a = store->curveText(CurveWaveA);
  ASSERT_EQ(a.size(), 771u);
  EXPECT_EQ(static_cast<uint8_t>(a[0]), 1);
  EXPECT_EQ(static_cast<uint8_t>(a[2]), 195);
  EXPECT_EQ(static_cast<uint8_t>(a[3]), 1);
  for (int i = 4; i < 771; ++i) ASSERT_EQ(static_cast<uint8_t>(a[i]), 1) << i;
  EXPECT_EQ(store->curveText(CurveWaveB), a);
  const std::string f = store->curveText(CurveFilter);
  ASSERT_EQ(f.size(), 482u);
  for (int i = 0; i < 482; i += 2) {
    ASSERT_EQ(static_cast<uint8_t>(f[i]), 195);
    ASSERT_EQ(static_cast<uint8_t>(f[i + 1]), 1);
  }
  EXPECT_EQ(peak(0, 0, 0), 0.0f);  // nothing is built by the declaration
}

TEST_F(WaveStoreTest, FundamentalAloneBuildsASineOfPeakOne) {
  store->rebuildAll();
  const float* f0 = frame(0, 0);
  EXPECT_FLOAT_EQ(peak(0, 0, 0), 1.0f);
  for (int n = 0; n < 2048; n += 16) ASSERT_NEAR(f0[n], std::sin(2 * std::numbers::pi * n / 2048), 2e-6) << n;
  const BandLevel& top = frames::bandLevels()[20];
  for (int j = 0; j < 64; ++j) ASSERT_EQ(f0[top.offset + j], f0[32 * j]);
  // Flat filter: every filtered frame holds the same sine.
  EXPECT_FLOAT_EQ(peak(1, 100, 0), 1.0f);
  EXPECT_FLOAT_EQ(peak(0, 216, 7), 1.0f);
}

TEST_F(WaveStoreTest, EachBandLevelHoldsOnlyItsHarmonics) {
  store->loadStockWave(CurveWaveA, 2);  // saw: 1/k up to 255
  for (int level : {0, 3, 9, 15, 19}) {
    const int top = frames::bandLevels()[level].harmonics;
    const double a1 = harmonicAmplitude(0, 0, level, 1);
    EXPECT_NEAR(harmonicAmplitude(0, 0, level, top - 1) / a1, 1.0 / (top - 1), 2e-3) << level;
    if (top < 255 && top + 1 < frames::bandLevels()[level].length / 2) {
      EXPECT_LT(harmonicAmplitude(0, 0, level, top + 1) / a1, 1e-5) << level;
    }
  }
  LevelArray_c w(257, true);
  w.setLevelDb(256, 0.0f);
  setWave(CurveWaveA, w);
  store->rebuildWave(0);
  EXPECT_FLOAT_EQ(peak(0, 0, 0), 1.0f);
  for (int b = 1; b <= 20; ++b) EXPECT_EQ(peak(0, 0, b), 0.0f) << b;
}

TEST_F(WaveStoreTest, FilterBandFollowsTheFundamental) {
  LevelArray_c f(241, false);
  f.setLevelDb(120, 0.0f);
  store->setCurveText(CurveFilter, f.textString());
  store->rebuildAll();
  EXPECT_FLOAT_EQ(peak(0, 156, 0), 1.0f);
  EXPECT_EQ(peak(0, 157, 0), 0.0f);
  EXPECT_EQ(peak(0, 155, 0), 0.0f);
  EXPECT_FLOAT_EQ(peak(0, 0, 0), 1.0f);  // frame 0 is never filtered
  // A low-pass shape: the fundamental's level falls with the frame once past the corner.
  store->setFilterPreset(2);
  store->rebuildAll();
  const double below = harmonicAmplitude(0, 100, 0, 1), at = harmonicAmplitude(0, 156, 0, 1),
               above = harmonicAmplitude(0, 168, 0, 1);
  EXPECT_NEAR(20 * std::log10(at / below), -12.0, 0.05);
  EXPECT_NEAR(20 * std::log10(above / below), -24.0, 0.05);
}

TEST_F(WaveStoreTest, SelectBandLevelClamps) {
  struct Case {
    double in;
    int level;
    double out;
  } cases[] = {{0.0, 0, 0.0}, {1.98, 0, 1.98}, {1.99, 1, 1.99}, {-4.0, 0, 0.0},
               {600.0, 20, 600.0}, {3000.0, 20, 750.0}, {506.9, 20, 506.9}};
  for (const Case& c : cases) {
    double inc = c.in, up = 0, lo = 0;
    float step = 0;
    int mask = 0;
    EXPECT_EQ(store->selectBandLevel(inc, up, lo, step, mask), c.level) << c.in;
    EXPECT_EQ(inc, c.out) << c.in;
    const BandLevel& b = frames::bandLevels()[c.level];
    EXPECT_EQ(up, b.upperBound);
    EXPECT_EQ(lo, c.level == 0 ? 0.0 : frames::bandLevels()[c.level - 1].upperBound);
    EXPECT_EQ(step, b.stepFactor);
    EXPECT_EQ(mask, b.length - 1);
    EXPECT_EQ(store->currentLevelOffset(), b.offset);
  }
}

TEST_F(WaveStoreTest, FramePointersClamp) {
  double inc = 3.5, up, lo;
  float step;
  int mask;
  store->selectBandLevel(inc, up, lo, step, mask);  // level 3, offset 6144
  struct Case {
    double x;
    int lo, hi;
  } cases[] = {{-3.7, 1, 1}, {0.2, 1, 1}, {100.9, 100, 101}, {216.5, 216, 216}, {1e12, 216, 216}};
  for (const Case& c : cases) {
    const float* t[6];
    EXPECT_EQ(store->getFramePointers(c.x, t), 6144);
    EXPECT_EQ(t[0], frame(0, 0) + 6144);
    EXPECT_EQ(t[1], frame(1, 0) + 6144);
    EXPECT_EQ(t[2], frame(0, c.lo) + 6144) << c.x;
    EXPECT_EQ(t[3], frame(0, c.hi) + 6144) << c.x;
    EXPECT_EQ(t[4], frame(1, c.lo) + 6144) << c.x;
    EXPECT_EQ(t[5], frame(1, c.hi) + 6144) << c.x;
  }
}

// The fetches of a run in one call: every sample that fetches reads the tables
// getFramePointers gives for its position (clamped, a NaN taken as 0), and a fetch is dropped
// exactly where those are the tables of the set before it (the run's own set before the first
// kept one), so each kept set differs from the one before it. With frames nearly all distinct,
// with frames that share their slots in runs (a sine under a low-pass) in both waves or in one,
// with every frame one (a flat filter), and from a store that reads no frames (every table
// null).
TEST_F(WaveStoreTest, FramePointersAtGiveWhatEachFetchGives) {
  // Positions of many frames, beyond the ends among them, some within a run of frames of one
  // slot.
  const double x[] = {-3.7, 0.2, 1.0, 40.5, 41.5, 42.9, 100.9, 150.0, std::nan(""), 216.5, 1e12, -1e12, 7.25,
                      8.5, 205.3, 215.999};
  constexpr int n = static_cast<int>(sizeof x / sizeof x[0]);
  static_assert(n == 16);
  struct Case {
    const char* name;
    int waveA, waveB, filter;
    bool bound;
    int minKept, maxKept;  // of the fetches of every sample
  } cases[] = {
      {"frames nearly all distinct", 2, 3, 2, true, 10, 16},
      {"frames in runs", 0, 0, 1, true, 3, 8},
      {"Wave A's frames in runs, Wave B's not", 0, 2, 1, true, 10, 16},
      {"one frame", 2, 3, 0, true, 1, 1},
      {"no frames", 0, 0, 0, false, 1, 1},
  };
  WaveROMVeltrane_c unbound;  // reads no frames
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveROMVeltrane_c* s = c.bound ? store.get() : &unbound;
    if (c.bound) {
      store->loadStockWave(0, c.waveA);
      store->loadStockWave(1, c.waveB);
      store->setFilterPreset(c.filter);
      store->rebuildAll();
    }
    double inc = 3.5, up, lo;
    float step;
    int mask;
    s->selectBandLevel(inc, up, lo, step, mask);
    const float* want[n][6];
    for (int i = 0; i < n; ++i) s->getFramePointers(x[i], want[i]);
    auto same = [](const float* const* p, const float* const* q) { return std::equal(p, p + 6, q); };
    // Every sample fetches; all but the first, whose set the run holds already; all but the
    // first, the run holding another set; every other sample.
    const float* other[6] = {frame(0, 0), frame(0, 0), frame(0, 0), frame(0, 0), frame(0, 0), frame(0, 0)};
    struct Run {
      uint32_t fetches;
      const float* const* before;
    } runs[] = {{0xFFFFu, other}, {0xFFFEu, want[0]}, {0xFFFEu, other}, {0x5555u, other}};
    for (const Run& r : runs) {
      SCOPED_TRACE(r.fetches);
      const float* sets[n + 1][6];
      std::copy(r.before, r.before + 6, sets[0]);
      const FrameStore* oneSet[2];
      const uint32_t kept = s->framePointersAt(x, r.fetches, sets, oneSet);
      uint32_t expected = 0;
      const float* const* last = r.before;
      for (int i = 0; i < n; ++i) {
        if ((r.fetches >> i & 1) == 0) continue;
        if (i == 0 || !same(want[i], last)) expected |= 1u << i;
        last = want[i];
      }
      EXPECT_EQ(kept, expected);
      for (int i = 0; i < n; ++i) {
        if ((r.fetches >> i & 1) == 0) continue;
        const int set = __builtin_popcount(kept & ~1u & ((2u << i) - 1));
        EXPECT_TRUE(same(sets[set], want[i])) << "sample " << i << ", set " << set;
      }
      const int sets_ = __builtin_popcount(kept & ~1u);
      for (int k = 1; k <= sets_; ++k) EXPECT_FALSE(same(sets[k], sets[k - 1])) << "set " << k;
      // The frames of a flat filter give the one set whatever the frame.
      EXPECT_EQ(oneSet[0] != nullptr, c.minKept == 1 && c.bound);
      EXPECT_EQ(oneSet[1] != nullptr, oneSet[0] != nullptr);
      if (r.fetches == 0xFFFFu) {
        EXPECT_GE(__builtin_popcount(kept), c.minKept);
        EXPECT_LE(__builtin_popcount(kept), c.maxKept);
      }
    }
  }
}

TEST_F(WaveStoreTest, WaveMixAndDisplayStore) {
  store->loadStockWave(CurveWaveA, 3);  // square
  store->loadStockWave(CurveWaveB, 0);  // sine
  store->enable();
  setValue(6, 0);
  store->parameterChanged(0, 6);
  EXPECT_EQ(store->getOutputValue(0), -1.0f);
  store->selectDisplayStore(2);
  const float* mix = store->displayStore();
  ASSERT_EQ(mix, frame(2, 0));
  for (int n = 0; n < frames::kFrameFloats; n += 7) ASSERT_FLOAT_EQ(mix[n], frame(0, 0)[n]);
  setValue(6, 100);
  store->parameterChanged(0, 6);
  EXPECT_EQ(store->getOutputValue(0), 1.0f);
  for (int n = 0; n < frames::kFrameFloats; n += 7) ASSERT_FLOAT_EQ(mix[n], frame(1, 0)[n]);
  setValue(6, 25);
  store->update(UpdateParameterChanged, 0, 6);
  EXPECT_FLOAT_EQ(store->getOutputValue(0), -0.5f);
  // The editor shows a wave's frame 0 from a copy of its own (the frames themselves may be
  // swapped and freed under it).
  store->selectDisplayStore(-3);
  EXPECT_EQ(std::memcmp(store->displayStore(), frame(0, 0), frames::kFrameBytes), 0);
  store->selectDisplayStore(1);
  EXPECT_EQ(std::memcmp(store->displayStore(), frame(1, 0), frames::kFrameBytes), 0);
  store->loadStockWave(CurveWaveB, 2);  // the copy follows a rebuild
  EXPECT_EQ(std::memcmp(store->displayStore(), frame(1, 0), frames::kFrameBytes), 0);
}

TEST_F(WaveStoreTest, FullParameterChangeRepairsBadTexts) {
  store->setCurveText(CurveWaveA, std::string(770, '\x05'));
  store->setCurveText(CurveFilter, std::string(10, '\x05'));
  store->parameterChanged(0, -1);
  EXPECT_EQ(store->curveText(CurveWaveA), WaveROMVeltrane_c::defaultWaveText());
  EXPECT_EQ(store->curveText(CurveFilter).size(), 482u);
  EXPECT_FLOAT_EQ(peak(0, 0, 0), 1.0f);  // and rebuilt
  // A disabled store ignores a full change (the plug-in applies all parameters then).
  store->disable();
  store->setCurveText(CurveWaveA, std::string(770, '\x05'));
  store->parameterChanged(0, -1);
  EXPECT_EQ(store->curveText(CurveWaveA).size(), 770u);
}

TEST_F(WaveStoreTest, CurveChangeTakesSevenRebuildSteps) {
  store->rebuildAll();
  LevelArray_c w(257, true);
  w.setLevelDb(2, 0.0f);
  setWave(CurveWaveA, w);
  store->parameterChanged(0, 2);
  EXPECT_TRUE(store->isPending(CurveWaveA));
  EXPECT_FALSE(store->isUpToDate(CurveWaveA));
  int steps = 0;
  while (store->isPending(CurveWaveA) && steps < 20) {
    store->idleRebuild();
    ++steps;
  }
  EXPECT_EQ(steps, 7);
  EXPECT_TRUE(store->isUpToDate(CurveWaveA));
  EXPECT_NEAR(harmonicAmplitude(0, 0, 0, 2), 1.0, 1e-4);
  EXPECT_NEAR(harmonicAmplitude(0, 216, 0, 2), 1.0, 1e-4);
  EXPECT_LT(harmonicAmplitude(0, 0, 0, 1), 1e-6);
  // Filter first when both are pending.
  store->parameterChanged(0, 1);
  store->parameterChanged(0, 3);
  store->idleRebuild();
  EXPECT_TRUE(store->isPending(CurveFilter));
  EXPECT_EQ(store->changeCounter(CurveWaveB), 1);
}

// A stepped rebuild overtaken, part done, by something that normalises the same frames at
// once: every frame still ends at the level a full rebuild of the same curves gives.
TEST(WaveStoreSteps, InterruptedRebuildEndsAtTheFullRebuildLevel) {
  using Interrupt = void (*)(WaveROMVeltrane_c&);
  struct Case {
    const char* name;
    int edited;  // the curve changed first
    Interrupt interrupt;
  };
  const Case cases[] = {
      {"wave, then a Filter change", CurveWaveA,
       [](WaveROMVeltrane_c& s) { s.parameterChanged(0, WaveROMVeltrane_c::PFilter); }},
      {"wave, then a tool", CurveWaveA, [](WaveROMVeltrane_c& s) { EXPECT_TRUE(s.transposeOctaves(CurveWaveA, 0)); }},
      {"wave, then a program load", CurveWaveA, [](WaveROMVeltrane_c& s) { s.parameterChanged(0, -1); }},
      {"wave, then a stock wave", CurveWaveA, [](WaveROMVeltrane_c& s) { s.loadStockWave(CurveWaveA, 2); }},
      {"Filter, then a tool", CurveFilter, [](WaveROMVeltrane_c& s) { EXPECT_TRUE(s.transposeOctaves(CurveWaveB, 0)); }},
      {"Filter, then a program load", CurveFilter, [](WaveROMVeltrane_c& s) { s.parameterChanged(0, -1); }},
  };
  LevelArray_c w(257, true), f(241, false);
  w.setLevelDb(1, 0.0f);
  w.setLevelDb(2, -6.0f);
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, i > 120 ? -30.0f : 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParaSet_c* set = nullptr;
    WaveROMVeltrane_c s;
    s.declareParameters(&set, 1);
    s.bind(0, nullptr, fakeEditorState());
    s.rebuildAll();
    s.setCurveText(c.edited, c.edited == CurveFilter ? f.textString() : w.textString());
    s.parameterChanged(0, c.edited == CurveFilter ? WaveROMVeltrane_c::PFilter : WaveROMVeltrane_c::PWaveA);
    for (int i = 0; i < 3; ++i) s.idleRebuild();  // three chunks built, not normalised
    c.interrupt(s);
    s.finishPendingRebuilds();
    ASSERT_FALSE(s.hasPendingRebuild());

    ParaSet_c* set2 = nullptr;
    WaveROMVeltrane_c full;
    full.declareParameters(&set2, 1);
    full.bind(0, nullptr, fakeEditorState());
    for (int curve : {CurveFilter, CurveWaveA, CurveWaveB}) full.setCurveText(curve, s.curveText(curve));
    full.rebuildAll();
    int off = 0;  // frames whose BandLevel-0 peak is more than 1 % away
    std::string first;
    for (int wave = 0; wave < 2; ++wave)
      for (int i = 0; i <= frames::kLastFrame; ++i) {
        const float got = FrameStore::peakOf(s.frameStore(wave)->frame(i), frames::kPeriod);
        const float want = FrameStore::peakOf(full.frameStore(wave)->frame(i), frames::kPeriod);
        if (!(std::fabs(got - want) <= 0.01f * want) && off++ == 0)
          first = "wave " + std::to_string(wave) + " frame " + std::to_string(i) + ": " + std::to_string(got) +
                  " instead of " + std::to_string(want);
      }
    EXPECT_EQ(off, 0) << first;
  }
}

TEST_F(WaveStoreTest, FilterDisplay) {
  store->buildFilterDisplay();
  for (int j = 0; j < 396; ++j) ASSERT_NEAR(store->filterDisplay()[j], 0.756f, 1e-6) << j;
  LevelArray_c f(241, false);
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, i >= 120 ? -42.0f : 0.0f);
  store->setCurveText(CurveFilter, f.textString());
  store->buildFilterDisplay();
  EXPECT_NEAR(store->filterDisplay()[0], 0.756f, 1e-6);
  EXPECT_NEAR(store->filterDisplay()[395], 0.0f, 1e-4);  // -42 dB is stored as -41.998
  // Band 120 (display index ~197.5) sits between the two halves.
  EXPECT_NEAR(store->filterDisplay()[198], 0.0f, 0.01f);
  EXPECT_NEAR(store->filterDisplay()[196], 0.756f * 0.6, 0.2f);
}

TEST_F(WaveStoreTest, StockWavesLoadIntoTheirWave) {
  store->setFilterPreset(2);
  store->loadStockWave(CurveWaveA, 1);  // triangle
  EXPECT_EQ(store->curveText(CurveFilter), [] {
    LevelArray_c flat(241, false);
    filterShapePreset(0, flat);
    return flat.textString();
  }());
  LevelArray_c w(257, true);
  ASSERT_TRUE(w.fromText(store->curveText(CurveWaveA)));
  EXPECT_NEAR(w.levelDb(3), -19.08f, 0.01f);
  EXPECT_EQ(w.phaseCode(3), 126);
  EXPECT_NEAR(w.levelDb(5), -27.96f, 0.01f);
  EXPECT_EQ(w.phaseCode(5), 1);
  EXPECT_EQ(w.phaseCode(7), 126);
  EXPECT_NEAR(w.levelDb(2), -97.0f, 1e-3);
  EXPECT_NEAR(w.levelDb(0), -97.0f, 1e-3);
  // The built triangle: a corner at a quarter period, straight flanks.
  const float* f0 = frame(0, 0);
  EXPECT_NEAR(f0[512], 1.0f, 1e-6);
  EXPECT_NEAR(f0[256], 0.5f, 0.01f);
  EXPECT_NEAR(f0[1536], -1.0f, 1e-3);
  // Index and wave limits.
  store->loadStockWave(7, 101);
  ASSERT_TRUE(w.fromText(store->curveText(CurveWaveB)));
  LevelArray_c e100(257, true);
  StockWave::buildCurve(100, e100);
  EXPECT_EQ(w.textString(), e100.textString());
  store->loadStockWave(-1, -5);
  EXPECT_EQ(store->curveText(CurveWaveA), WaveROMVeltrane_c::defaultWaveText());
}

TEST_F(WaveStoreTest, VoicesReadWhileFramesAreRebuilt) {
  // A reader that behaves like a voice: picks a level, takes frame pointers and reads
  // through FrameStore::read while another thread rebuilds. Under ThreadSanitizer this
  // must report no race; in any build the values stay finite and within the peak.
  store->rebuildAll();
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::atomic<bool> bad{false};
  std::thread voice([&] {
    double pos = 1.0;
    FrameReadGate* gate[1] = {store->readGate()};
    FrameReadScope reading;
    while (!stop.load()) {
      reading.enter(gate, 1);  // as a voice does for each block
      double inc = 3.0, up, lo;
      float step;
      int mask;
      store->selectBandLevel(inc, up, lo, step, mask);
      const float* t[6];
      store->getFramePointers(pos, t);
      for (int i = 0; i <= mask; i += 3) {
        float v = FrameStore::read(t[2] + i) + FrameStore::read(t[5] + i);
        if (!(std::fabs(v) <= 2.0f)) bad = true;
      }
      reading.leave();
      store->getOutputValue(0);
      pos = pos > 215 ? 1.0 : pos + 7.3;
      ++reads;
    }
  });
  for (int r = 0; r < 3; ++r) {
    store->loadStockWave(r % 2, r == 1 ? 2 : 3);
    setValue(6, 20 * r);
    store->parameterChanged(0, 6);
  }
  while (reads.load() < 10) std::this_thread::yield();
  stop = true;
  voice.join();
  EXPECT_FALSE(bad.load());
}

TEST_F(WaveStoreTest, ArbitraryCurveTextsAreSafe) {
  // Curve texts come from chunks, files and the clipboard: any length, any byte.
  std::mt19937 rng(11);
  const int lengths[] = {0, 1, 481, 482, 483, 770, 771, 772, 2000};
  store->enable();
  for (int round = 0; round < 40; ++round) {
    for (int curve : {CurveFilter, CurveWaveA, CurveWaveB}) {
      std::string t(lengths[rng() % 9], '\0');
      for (char& c : t) c = static_cast<char>(rng() % 8 == 0 ? 0 : rng() % 256);
      store->setCurveText(curve, t);
    }
    if (round % 2) {
      store->parameterChanged(0, -1);
    } else {
      store->parameterChanged(0, 1 + round % 3);
      for (int i = 0; i < 8; ++i) store->idleRebuild();
      store->buildFilterDisplay();
    }
    for (int f : {0, 1, 216})
      for (int n = 0; n < frames::kFrameFloats; n += 97) ASSERT_LE(std::fabs(frame(round % 2, f)[n]), 1.0f);
    for (int j = 0; j < 396; ++j) ASSERT_LE(std::fabs(store->filterDisplay()[j]), 1.0f);
  }
}

TEST(WaveStoreFailure, NeverActiveWithoutTheSineBank) {
  bankrig::releaseSharedStores();  // the bank tests' stores would keep the sine bank alive
  ASSERT_EQ(HarmonicSineBank::ownerCount(), 0);
  HarmonicSineBank::failNextBuildsForTesting(true);
  {
    WaveROMVeltrane_c store;
    HarmonicSineBank::failNextBuildsForTesting(false);
    ParaSet_c* set = nullptr;
    store.declareParameters(&set, 1);
    store.bind(1, nullptr, fakeEditorState());
    EXPECT_FALSE(store.isActive());
    store.setSampleRate(44100.0f);  // the framework's activation must not switch it on
    store.reset();
    EXPECT_FALSE(store.isActive());
    store.rebuildAll();
    EXPECT_EQ(store.frameStore(0)->frame(0)[512], 0.0f);
    const float* t[6];
    EXPECT_EQ(store.getFramePointers(10.0, t), 0);
    for (const float* p : t) EXPECT_EQ(p, nullptr);
    double inc = 1.0, up = -1, lo = -1;
    float step = -1;
    int mask = -1;
    EXPECT_EQ(store.selectBandLevel(inc, up, lo, step, mask), -1);
    EXPECT_EQ(mask, -1);
  }
  EXPECT_EQ(HarmonicSineBank::ownerCount(), 0);
}

TEST(WaveStoreFailure, BindWithoutEditorStateDoesNothing) {
  WaveROMVeltrane_c store;
  ParaSet_c* set = nullptr;
  store.declareParameters(&set, 1);
  store.bind(2, nullptr, nullptr);
  EXPECT_FALSE(store.isActive());
  EXPECT_EQ(store.oscillatorIndex(), 0);
}

}  // namespace

}  // namespace wave_store_test
