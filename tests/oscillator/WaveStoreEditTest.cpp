#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/ParaSet_c.h"
#include "oscillator/StockWaves.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/os/Random.h"

namespace wave_store_edit_test {

namespace {

// A copyable curve for the checks.
struct LA : LevelArray_c {
  LA(int n, bool phases) : LevelArray_c(n, phases) {}
  LA(const LA& o) : LevelArray_c(o.pointCount(), o.hasPhaseFlag()) { copyFrom(o); }
  LA& operator=(const LA& o) {
    copyFrom(o);
    return *this;
  }
};

VeltraneTmp_c* fakeEditorState() {
  static int dummy;
  return reinterpret_cast<VeltraneTmp_c*>(&dummy);
}

// Stands in for the plug-in object: records the undo calls with the curve text at the time,
// and resets the blend controls by blending with amount 0, as the editor state does.
struct Host : WaveEditHost {
  struct Undo {
    int oscillator, curve;
    bool newStep;
    std::string text;
  };
  WaveROMVeltrane_c* store = nullptr;
  std::vector<Undo> undo;
  std::mutex resetLock;  // a reset from a wrong thread must be seen, not race
  int resets = 0;
  std::vector<std::thread::id> resetThreads;
  const LevelArray_c* target = nullptr;
  bool recordLevelUndo(int oscillator, int curve, bool newStep) override {
    undo.push_back({oscillator, curve, newStep, store->curveText(curve)});
    return true;
  }
  void resetBlendAmounts() override {
    {
      std::lock_guard<std::mutex> hold(resetLock);
      ++resets;
      resetThreads.push_back(std::this_thread::get_id());
    }
    if (target) {
      EXPECT_TRUE(store->blendWaveToward(target, 0, true, true, 0.0f));
    }
  }
};

class WaveStoreEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    store = std::make_unique<WaveROMVeltrane_c>();
    store->declareParameters(&set, 1);
    store->bind(2, nullptr, fakeEditorState());
    host.store = store.get();
    store->setEditHost(&host);
    ASSERT_TRUE(store->isActive());
  }

  LA curve(int c) {
    LA w(c == CurveFilter ? 241 : 257, c != CurveFilter);
    w.fromText(store->curveText(c));
    return w;
  }
  void put(int c, const LevelArray_c& w) { store->setCurveText(c, w.textString()); }
  // A wave whose harmonic k sits at -k/4 dB with phase code k (so every point differs).
  LA rampWave() {
    LA w(257, true);
    for (int k = 0; k <= 256; ++k) {
      w.setLevelDb(k, -0.25f * k);
      w.setPhaseCode(k, static_cast<uint8_t>(1 + k % 250));
    }
    return w;
  }

  // A thread that posts Wave Mix changes until stop, as automation on the host's audio thread
  // does, counting them; `pause` between posts (zero: none).
  std::thread postWaveMix(std::atomic<bool>& stop, std::atomic<int>& changes, std::chrono::microseconds pause) {
    return std::thread([this, &stop, &changes, pause] {
      while (!stop.load()) {
        store->parameterChanged(0, WaveROMVeltrane_c::PWaveMix);
        ++changes;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
      }
    });
  }

  ParaSet_c* set = nullptr;
  std::unique_ptr<WaveROMVeltrane_c> store;
  Host host;
};

// Levels equal up to one step of the level code (a blend rewrites levels through dB),
// phases exactly.
void expectSameCurve(const LevelArray_c& a, const LevelArray_c& b) {
  ASSERT_EQ(a.pointCount(), b.pointCount());
  for (int i = 0; i < a.pointCount(); ++i) {
    ASSERT_NEAR(a.levelDb(i), b.levelDb(i), 0.0021f) << i;
    ASSERT_EQ(a.phaseCode(i), b.phaseCode(i)) << i;
  }
}

bool sameFrames(const WaveROMVeltrane_c& a, const WaveROMVeltrane_c& b) {
  for (int s = 0; s < 3; ++s)
    for (int f = 0; f <= (s == 2 ? 0 : frames::kLastFrame); ++f)  // the mix holds frame 0 only
      if (std::memcmp(a.frameStore(s)->frame(f), b.frameStore(s)->frame(f), frames::kFrameBytes) != 0) return false;
  return true;
}

}  // namespace

// ------------------------------------------------------------------ shifts

TEST_F(WaveStoreEditTest, ShiftFilterFillsFromTheEdges) {
  LA f(241, false);
  f.setLevelDb(0, 0.0f);
  for (int i = 1; i < 241; ++i) f.setLevelDb(i, -20.0f - 0.1f * i);
  put(CurveFilter, f);
  EXPECT_TRUE(store->shiftFilter(1));
  LA g = curve(CurveFilter);
  EXPECT_EQ(g.levelDb(0), 0.0f);
  EXPECT_EQ(g.levelDb(1), 0.0f);
  EXPECT_EQ(g.levelDb(2), f.levelDb(1));
  EXPECT_EQ(g.levelDb(240), f.levelDb(239));

  put(CurveFilter, f);
  EXPECT_TRUE(store->shiftFilter(-240));
  g = curve(CurveFilter);
  for (int i = 0; i < 241; ++i) ASSERT_EQ(g.levelDb(i), f.levelDb(240)) << i;
  EXPECT_TRUE(store->transposeOctaves(CurveFilter, 30));  // 360 bands: the whole curve is band 0's
  g = curve(CurveFilter);
  EXPECT_EQ(g.levelDb(240), f.levelDb(240));
}

TEST_F(WaveStoreEditTest, OctaveDownThenUpRestoresEvenHarmonics) {
  const LA w = rampWave();
  put(CurveWaveA, w);
  EXPECT_TRUE(store->transposeOctaves(CurveWaveA, -1));
  LA d = curve(CurveWaveA);
  EXPECT_EQ(d.levelDb(0), w.levelDb(1));
  EXPECT_EQ(d.levelDb(1), w.levelDb(2));
  EXPECT_EQ(d.phaseCode(5), w.phaseCode(10));
  EXPECT_EQ(d.levelLinear(129), 0.0f);
  EXPECT_EQ(d.phaseCode(200), 1);
  EXPECT_TRUE(store->transposeOctaves(CurveWaveA, 1));
  LA u = curve(CurveWaveA);
  EXPECT_EQ(u.levelDb(1), w.levelDb(1));
  EXPECT_EQ(u.phaseCode(1), w.phaseCode(2));  // harmonic 1 keeps harmonic 2's phase
  EXPECT_EQ(u.levelLinear(0), 0.0f);
  for (int k = 2; k <= 256; k += 2) {
    ASSERT_EQ(u.levelDb(k), w.levelDb(k)) << k;
    ASSERT_EQ(u.phaseCode(k), w.phaseCode(k)) << k;
  }
  for (int k = 3; k <= 255; k += 2) ASSERT_EQ(u.levelLinear(k), 0.0f) << k;
}

// ------------------------------------------------------------------ tools

TEST_F(WaveStoreEditTest, SwapPairsAndResetPhases) {
  const LA w = rampWave();
  put(CurveWaveA, w);
  EXPECT_TRUE(store->swapHarmonicPairs(CurveWaveA, 2, 6, HarmonicMask::all()));
  LA s = curve(CurveWaveA);
  EXPECT_EQ(s.levelDb(2), w.levelDb(3));
  EXPECT_EQ(s.levelDb(3), w.levelDb(2));
  EXPECT_EQ(s.phaseCode(4), w.phaseCode(5));
  EXPECT_EQ(s.levelDb(5), w.levelDb(4));
  EXPECT_EQ(s.levelDb(6), w.levelDb(6));
  EXPECT_EQ(s.levelDb(7), w.levelDb(7));
  EXPECT_EQ(s.levelLinear(0), 0.0f);

  put(CurveWaveB, w);
  HarmonicMask odd;
  odd.mode = HarmonicMask::Odd;
  EXPECT_TRUE(store->resetPhases(CurveWaveB, 5, 10, odd));
  LA r = curve(CurveWaveB);
  for (int k = 0; k <= 12; ++k) {
    const bool reset = k == 5 || k == 7 || k == 9;
    EXPECT_EQ(r.phaseCode(k), reset ? 1 : w.phaseCode(k)) << k;
  }
  put(CurveWaveB, w);
  EXPECT_TRUE(store->resetPhases(CurveWaveB, 0, 3, odd));
  r = curve(CurveWaveB);
  EXPECT_EQ(r.phaseCode(0), 1);
  EXPECT_EQ(r.phaseCode(1), 1);
  EXPECT_EQ(r.phaseCode(2), w.phaseCode(2));
  EXPECT_EQ(r.phaseCode(3), 1);
}

TEST_F(WaveStoreEditTest, FlattenNormaliseInvertAndClear) {
  LA f(241, false);
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, -30.0f);
  put(CurveFilter, f);
  EXPECT_TRUE(store->flattenFilterRange(60, 100));
  LA g = curve(CurveFilter);
  EXPECT_EQ(g.levelDb(0), 0.0f);
  EXPECT_EQ(g.levelDb(100), 0.0f);
  EXPECT_EQ(g.levelDb(101), f.levelDb(101));
  put(CurveFilter, f);
  EXPECT_TRUE(store->flattenFilterRange(61, 179));
  g = curve(CurveFilter);
  EXPECT_EQ(g.levelDb(60), f.levelDb(60));
  EXPECT_EQ(g.levelDb(61), 0.0f);
  EXPECT_EQ(g.levelDb(179), 0.0f);
  EXPECT_EQ(g.levelDb(180), f.levelDb(180));

  // Normalise works inside bands 60..180 and rebuilds at once.
  put(CurveFilter, f);
  EXPECT_TRUE(store->filterTool(3, 0, 240));
  g = curve(CurveFilter);
  EXPECT_EQ(g.levelDb(60), 0.0f);
  EXPECT_EQ(g.levelDb(180), 0.0f);
  EXPECT_EQ(g.levelDb(59), f.levelDb(59));
  EXPECT_EQ(g.levelDb(181), f.levelDb(181));
  // Invert then normalise.
  f.setLevelDb(100, -10.0f);
  put(CurveFilter, f);
  EXPECT_TRUE(store->filterTool(5, 60, 180));
  g = curve(CurveFilter);
  EXPECT_EQ(g.levelDb(61), 0.0f);
  EXPECT_NEAR(g.levelDb(100), -20.0f, 0.005f);
  // A text of the wrong length: normalise changes nothing.
  store->setCurveText(CurveWaveA, std::string(100, '\x05'));
  EXPECT_TRUE(store->normalizeRange(CurveWaveA, 1, 256, HarmonicMask::all()));
  EXPECT_EQ(store->curveText(CurveWaveA), std::string(100, '\x05'));

  // Clear: the selected harmonics go silent with phase 0; a selected harmonic 1 is 0 dB.
  const LA w = rampWave();
  put(CurveWaveA, w);
  EXPECT_TRUE(store->waveTool(CurveWaveA, 2, 1, 10, HarmonicMask::all()));
  LA c = curve(CurveWaveA);
  EXPECT_EQ(c.levelDb(1), 0.0f);
  EXPECT_EQ(c.phaseCode(1), 1);
  for (int k = 2; k <= 10; ++k) {
    EXPECT_EQ(c.levelLinear(k), 0.0f) << k;
    EXPECT_EQ(c.phaseCode(k), 1) << k;
  }
  EXPECT_EQ(c.levelDb(11), w.levelDb(11));
  EXPECT_EQ(c.levelDb(0), w.levelDb(0));
}

TEST_F(WaveStoreEditTest, AddWaveBToAAndReadOuts) {
  LA a(257, true), b(257, true);
  a.setLevelDb(1, 0.0f);
  a.setPhaseCode(1, 100);
  b.setLevelDb(1, 0.0f);
  b.setLevelDb(2, -6.0206f);
  put(CurveWaveA, a);
  put(CurveWaveB, b);
  EXPECT_TRUE(store->addWaveBToA());
  LA s = curve(CurveWaveA);
  EXPECT_NEAR(s.levelDb(1), 0.0f, 0.003f);
  EXPECT_NEAR(s.levelDb(2), -12.04f, 0.01f);  // 0.5 of a sum of 2
  EXPECT_EQ(s.phaseCode(1), 100);
  EXPECT_NEAR(store->levelAt(CurveWaveA, 2), -12.04f, 0.01f);
  EXPECT_NEAR(store->levelAt(CurveWaveA, 999), s.levelDb(256), 1e-6);
  EXPECT_NEAR(store->phaseAt(0, 1), 99 * 0.004f, 1e-6);
  EXPECT_EQ(store->levelAt(CurveFilter, 120), 0.0f);
  store->setCurveText(CurveWaveB, "short");
  EXPECT_FLOAT_EQ(store->levelAt(CurveWaveB, 1), -97.0f);
  EXPECT_EQ(store->phaseAt(5, 1), 0.0f);
}

TEST_F(WaveStoreEditTest, ClipboardCopiesAWindowAndPastesItStretched) {
  const LA w = rampWave();
  put(CurveWaveA, w);
  LA clip(257, true);
  store->getCurve(CurveWaveA, 20, 10, &clip);  // start is limited to the end
  EXPECT_EQ(clip.selectionStart(), 10);
  EXPECT_EQ(clip.selectionEnd(), 10);
  store->getCurve(CurveWaveA, 10, 20, &clip);
  EXPECT_EQ(clip.textString(), w.textString());
  EXPECT_TRUE(store->putCurve(CurveWaveB, 30, 50, &clip, HarmonicMask::all()));
  LA b = curve(CurveWaveB);
  EXPECT_NEAR(b.levelDb(30), w.levelDb(10), 0.003f);
  EXPECT_NEAR(b.levelDb(40), w.levelDb(15), 0.003f);
  EXPECT_NEAR(b.levelDb(41), 0.5f * (w.levelDb(15) + w.levelDb(16)), 0.003f);
  EXPECT_NEAR(b.levelDb(50), w.levelDb(20), 0.003f);
  EXPECT_EQ(b.levelDb(1), 0.0f);  // outside the paste
  EXPECT_EQ(b.levelLinear(51), 0.0f);
  // A Filter-sized clipboard takes no wave text.
  LA small(241, false);
  store->getCurve(CurveWaveA, 0, 10, &small);
  EXPECT_EQ(small.levelLinear(5), 0.0f);
}

TEST_F(WaveStoreEditTest, RandomiseKeepsItsBounds) {
  plat::seedRand15(7);
  const LA w = rampWave();
  put(CurveWaveA, w);
  HarmonicMask even;
  even.mode = HarmonicMask::Even;  // mask index m stands for point m + 1: even indices, odd points
  EXPECT_TRUE(store->randomizeHarmonics(CurveWaveA, 10, 100, HarmonicMask::all()));
  LA r = curve(CurveWaveA);
  EXPECT_EQ(r.levelLinear(0), 0.0f);
  EXPECT_EQ(r.levelDb(1), 0.0f);
  for (int k = 2; k < 10; ++k) EXPECT_EQ(r.levelDb(k), w.levelDb(k)) << k;  // below the range
  for (int k = 101; k <= 256; ++k) ASSERT_EQ(r.levelDb(k), w.levelDb(k)) << k;
  int changed = 0;
  for (int k = 10; k <= 100; ++k) {
    EXPECT_LE(r.levelDb(k), 0.0f);
    EXPECT_EQ(r.phaseCode(k), w.phaseCode(k));
    changed += r.levelDb(k) != w.levelDb(k);
  }
  EXPECT_GT(changed, 80);
}

TEST_F(WaveStoreEditTest, MorphTowardTheBasicProfile) {
  const LA w = rampWave();
  put(CurveWaveA, w);
  put(CurveWaveB, w);
  EXPECT_TRUE(store->morphToBasicProfile(1.0f));
  LA basic(257, true);
  basicHarmonics(basic);
  LA a = curve(CurveWaveA), b = curve(CurveWaveB);
  for (int k = 1; k <= 256; ++k) {
    ASSERT_NEAR(a.levelDb(k), basic.levelDb(k), 0.003f) << k;
    ASSERT_EQ(a.phaseCode(k), w.phaseCode(k)) << k;
  }
  EXPECT_EQ(b.textString(), a.textString());
  put(CurveWaveA, w);
  EXPECT_TRUE(store->morphToBasicProfile(0.5f));
  EXPECT_NEAR(curve(CurveWaveA).levelDb(3), 0.5f * (w.levelDb(3) + basic.levelDb(3)), 0.003f);
}

// A curve text of another length morphs from the silent default; only a zero byte stops.
TEST_F(WaveStoreEditTest, MorphGoesOnFromTheDefaultForATextOfAnotherLength) {
  LA basic(257, true);
  basicHarmonics(basic);
  const LA w = rampWave();
  store->setCurveText(CurveWaveA, std::string(770, '\x05'));
  put(CurveWaveB, w);
  EXPECT_TRUE(store->morphToBasicProfile(1.0f));
  ASSERT_EQ(store->curveText(CurveWaveA).size(), 771u);
  LA a = curve(CurveWaveA), b = curve(CurveWaveB);
  for (int k = 1; k <= 256; ++k) {
    ASSERT_NEAR(a.levelDb(k), basic.levelDb(k), 0.003f) << k;
    ASSERT_EQ(a.phaseCode(k), 1) << k;
    ASSERT_NEAR(b.levelDb(k), basic.levelDb(k), 0.003f) << k;  // and the operation went on
  }
  std::string zero = w.textString();
  zero[40] = '\0';
  store->setCurveText(CurveWaveA, zero);
  put(CurveWaveB, w);
  EXPECT_TRUE(store->morphToBasicProfile(1.0f));
  EXPECT_EQ(store->curveText(CurveWaveA), zero);
  EXPECT_EQ(store->curveText(CurveWaveB), w.textString());
}

// ------------------------------------------------------------------ blends

TEST_F(WaveStoreEditTest, WaveBlendsStartFromTheSnapshotEachTime) {
  const LA w = rampWave();
  put(CurveWaveA, w);
  LA target(257, true);
  for (int k = 0; k <= 256; ++k) {
    target.setLevelDb(k, -10.0f);
    target.setPhaseCode(k, 126);  // half a cycle
  }
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 0.5f));
  EXPECT_TRUE(store->editInProgress());
  LA half = curve(CurveWaveA);
  const double l = w.levelLinear(100), m = target.levelLinear(100);
  EXPECT_NEAR(half.levelDb(100), 20.0 * std::log10(0.5 * (l + m)), 0.003);
  EXPECT_EQ(half.phaseCode(100), static_cast<int>((0.5 * (0.5 + 0.396)) * 250 + 0.25) + 1);
  EXPECT_TRUE(store->isPending(CurveWaveA));
  ASSERT_EQ(host.undo.size(), 2u);
  EXPECT_EQ(host.undo[0].text, w.textString());  // before the write
  EXPECT_EQ(host.undo[1].text, half.textString());
  EXPECT_EQ(host.undo[0].oscillator, 2);
  EXPECT_FALSE(host.undo[0].newStep);

  // Back to 0: the snapshot again, not a blend of a blend.
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 0.0f));
  LA zero = curve(CurveWaveA);
  for (int k = 1; k <= 256; ++k) {
    ASSERT_NEAR(zero.levelDb(k), w.levelDb(k), 0.003f) << k;
    ASSERT_EQ(zero.phaseCode(k), w.phaseCode(k)) << k;
  }
  // Raise only: points above the target keep their level.
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, false, 1.0f));
  LA raised = curve(CurveWaveA);
  EXPECT_EQ(raised.levelDb(10), w.levelDb(10));    // -2.5 dB stays above -10
  EXPECT_NEAR(raised.levelDb(100), -10.0f, 0.005f);  // -25 dB is raised

  // Keep: the edit ends, the blend stays, the controls are reset (their blend is ignored).
  host.target = &target;
  EXPECT_TRUE(store->endCurveEdit(CurveWaveA, true));
  EXPECT_FALSE(store->editInProgress());
  EXPECT_EQ(host.resets, 1);
  EXPECT_EQ(curve(CurveWaveA).textString(), raised.textString());
  EXPECT_FALSE(store->editInProgress());
}

TEST_F(WaveStoreEditTest, RevertRestoresTheSnapshotAsOneUndoStep) {
  const LA w = rampWave();
  put(CurveWaveB, w);
  LA target(257, false);  // no phases: phase -1 everywhere
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveB, true, true, 1.0f));
  EXPECT_EQ(curve(CurveWaveB).phaseCode(50), 1);
  const int counter = store->changeCounter(CurveWaveB);
  host.undo.clear();
  EXPECT_TRUE(store->endCurveEdit(CurveWaveB, false));
  EXPECT_EQ(curve(CurveWaveB).textString(), w.textString());
  EXPECT_EQ(store->changeCounter(CurveWaveB), counter + 1);
  ASSERT_EQ(host.undo.size(), 2u);
  EXPECT_TRUE(host.undo[0].newStep);
  EXPECT_FALSE(host.undo[1].newStep);
  EXPECT_EQ(host.undo[1].text, w.textString());
  EXPECT_EQ(host.resets, 1);
  // No edit in progress: nothing happens.
  EXPECT_TRUE(store->endCurveEdit(CurveWaveB, false));
  EXPECT_EQ(host.resets, 1);
}

TEST_F(WaveStoreEditTest, EachCurveBlendsFromItsOwnSnapshot) {
  const LA wa = rampWave();
  LA wb(257, true);
  wb.setLevelDb(1, 0.0f);
  wb.setLevelDb(7, -3.0f);
  put(CurveWaveA, wa);
  put(CurveWaveB, wb);
  LA f(241, false);
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, -0.1f * i);
  put(CurveFilter, f);
  LA target(257, true), ftarget(241, false);
  // One amount change blends a wave and the Filter: the Filter must start from itself.
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 0.0f));
  EXPECT_TRUE(store->blendFilterToward(&ftarget, true, 0.0f, 0));
  expectSameCurve(curve(CurveFilter), f);
  // A blend of the other wave in the same edit starts from that wave.
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveB, true, true, 0.0f));
  expectSameCurve(curve(CurveWaveB), wb);
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveB, true, true, 1.0f));
  EXPECT_TRUE(store->endCurveEdit(CurveWaveB, false));
  EXPECT_EQ(curve(CurveWaveB).textString(), wb.textString());  // the snapshot itself
  expectSameCurve(curve(CurveWaveA), wa);

  // Filter blends: dB mode adds x times the target's level at the shifted band.
  LA t(241, false);
  for (int i = 0; i < 241; ++i) t.setLevelDb(i, i == 100 ? -20.0f : 0.0f);
  put(CurveFilter, f);
  EXPECT_TRUE(store->blendFilterToward(&t, true, 0.5f, 10));
  LA g = curve(CurveFilter);
  EXPECT_NEAR(g.levelDb(110), f.levelDb(110) - 10.0f, 0.003f);
  EXPECT_NEAR(g.levelDb(100), f.levelDb(100), 0.003f);
  EXPECT_TRUE(store->blendFilterToward(&t, false, 1.0f, 0));  // linear: gains add
  g = curve(CurveFilter);
  EXPECT_NEAR(g.levelLinear(0), 2.0f, 1e-3f);
  EXPECT_TRUE(store->endCurveEdit(CurveFilter, false));
  EXPECT_EQ(curve(CurveFilter).textString(), f.textString());
}

TEST_F(WaveStoreEditTest, NoHostNoBlend) {
  store->setEditHost(nullptr);
  LA target(257, true);
  const std::string before = store->curveText(CurveWaveA);
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 1.0f));
  EXPECT_EQ(store->curveText(CurveWaveA), before);
  EXPECT_FALSE(store->editInProgress());
}

// ------------------------------------------------------------------ Wave Mix and edits

// A Wave Mix change may arrive on the audio thread: it remixes there at once, but the wave
// edit it ends (edit fields, the editor's blend controls) is ended on the editing thread,
// by its next idle or edit entry.
TEST_F(WaveStoreEditTest, WaveMixEndsTheEditOnTheEditingThread) {
  using Entry = void (*)(WaveROMVeltrane_c&);
  struct Case {
    const char* name;
    Entry entry;
    bool writesWaveA = false;
  };
  const Case cases[] = {
      {"idle", [](WaveROMVeltrane_c& s) { s.onIdle(); }},
      {"rebuild step", [](WaveROMVeltrane_c& s) { s.idleRebuild(); }},
      {"wave blend",
       [](WaveROMVeltrane_c& s) {
         LA t(257, true);
         EXPECT_TRUE(s.blendWaveToward(&t, CurveWaveB, true, true, 0.0f));
       }},
      {"Filter blend",
       [](WaveROMVeltrane_c& s) {
         LA t(241, false);
         EXPECT_TRUE(s.blendFilterToward(&t, true, 0.0f, 0));
       }},
      {"tool", [](WaveROMVeltrane_c& s) { EXPECT_TRUE(s.transposeOctaves(CurveWaveB, 0)); }},
      {"add B to A", [](WaveROMVeltrane_c& s) { EXPECT_TRUE(s.addWaveBToA()); }, true},
      {"revert", [](WaveROMVeltrane_c& s) { EXPECT_TRUE(s.endCurveEdit(CurveWaveA, false)); }},  // finds it kept
  };
  const LA target = rampWave();
  int mix = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 0.5f));
    const std::string blended = store->curveText(CurveWaveA);
    const int resets = host.resets;
    mix = 100 - mix;
    set->setValue(0, WaveROMVeltrane_c::PWaveMix, mix);
    std::thread audio([&] { store->parameterChanged(0, WaveROMVeltrane_c::PWaveMix); });
    audio.join();
    EXPECT_FLOAT_EQ(store->mixValue(), mix == 100 ? 1.0f : -1.0f);  // remixed at once
    EXPECT_EQ(host.resets, resets);                                 // the edit untouched there
    EXPECT_TRUE(store->editInProgress());
    c.entry(*store);
    ASSERT_GE(host.resets, resets + 1);
    EXPECT_EQ(host.resetThreads[resets], std::this_thread::get_id());
    if (!c.writesWaveA) {
      EXPECT_EQ(store->curveText(CurveWaveA), blended);  // kept
    }
    EXPECT_TRUE(store->endCurveEdit(CurveWaveA, true));  // the entry may have started an edit of its own
  }
}

// Wave Mix automation while the editor blends: nothing of the edit is touched off the
// editing thread (also run under ThreadSanitizer).
TEST_F(WaveStoreEditTest, WaveMixFromTheAudioThreadWhileBlending) {
  const LA target = rampWave();
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  // One change per block, as a host's automation comes: a thread that posted without pause
  // would hold the build lock for remixes nearly all the time (under ThreadSanitizer a remix
  // takes milliseconds) and starve the blends' bounded waits.
  std::thread audio = postWaveMix(stop, changes, std::chrono::microseconds(500));
  // On a loaded machine the changes may bunch up inside a few blends: go on (bounded) until
  // one of them has ended an edit here.
  auto resetsSoFar = [&] {
    std::lock_guard<std::mutex> hold(host.resetLock);
    return host.resets;
  };
  for (int i = 0; i < 400 || changes.load() < 100 || (resetsSoFar() == 0 && i < 100000); ++i)
    EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 0.1f * static_cast<float>(i % 10)));
  stop = true;
  audio.join();
  store->onIdle();
  EXPECT_GT(host.resets, 0);
  for (std::thread::id id : host.resetThreads) ASSERT_EQ(id, std::this_thread::get_id());
}

// Wave Mix automation posted without pause while the editing thread blends: each hold of the
// build lock ends (it remixes once as it lets go; remixing until no change was left never ended
// while changes came faster than a remix ran), and once the posts stop the idle leaves the
// mix at the value posted. A blend may be refused here: the posting thread keeps the lock for
// its own remixes much of the time.
TEST_F(WaveStoreEditTest, WaveMixFloodEndsEveryHoldAndTheIdleMixesThePostedValue) {
  const LA target = rampWave();
  set->setValue(0, WaveROMVeltrane_c::PWaveMix, 100);  // Wave A alone
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread audio = postWaveMix(stop, changes, std::chrono::microseconds(0));
  for (int i = 0; i < 400 || changes.load() < 1000; ++i)
    store->blendWaveToward(&target, CurveWaveA, true, true, 0.1f * static_cast<float>(i % 10));
  stop = true;
  audio.join();
  store->onIdle();
  EXPECT_FLOAT_EQ(store->mixValue(), 1.0f);
}

// ------------------------------------------------------------------ stepped rebuild

TEST_F(WaveStoreEditTest, SecondChangeRestartsTheSteps) {
  store->rebuildAll();
  LA target(257, true);
  target.setLevelDb(3, 0.0f);
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 0.5f));
  store->idleRebuild();
  store->idleRebuild();
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveA, true, true, 1.0f));
  int steps = 0;
  while (store->isPending(CurveWaveA) && steps < 30) {
    store->idleRebuild();
    ++steps;
  }
  EXPECT_EQ(steps, 7);
  EXPECT_TRUE(store->isUpToDate(CurveWaveA));
  store->idleRebuild();  // nothing pending: nothing happens
  EXPECT_FALSE(store->hasPendingRebuild());
}

// Edits made while no editor drives the steps (undo, redo, blends through parameters) reach
// the frames through the idle path: the result equals a full rebuild of the same curves.
TEST_F(WaveStoreEditTest, PendingStepsFinishWithoutTheEditor) {
  store->rebuildAll();
  LA target(257, true);
  target.setLevelDb(5, -3.0f);
  LA ft(241, false);
  for (int i = 0; i < 241; ++i) ft.setLevelDb(i, i > 130 ? -20.0f : 0.0f);
  EXPECT_TRUE(store->blendWaveToward(&target, CurveWaveB, true, true, 0.7f));
  EXPECT_TRUE(store->blendFilterToward(&ft, true, 1.0f, 0));
  EXPECT_TRUE(store->endCurveEdit(CurveWaveB, true));
  LA a = rampWave();
  put(CurveWaveA, a);
  store->parameterChanged(0, WaveROMVeltrane_c::PWaveA);  // as an undo step writes it
  ASSERT_TRUE(store->hasPendingRebuild());
  store->finishPendingRebuilds();
  EXPECT_FALSE(store->hasPendingRebuild());
  for (int c : {CurveFilter, CurveWaveA, CurveWaveB}) EXPECT_TRUE(store->isUpToDate(c)) << c;

  ParaSet_c* set2 = nullptr;
  WaveROMVeltrane_c fresh;
  fresh.declareParameters(&set2, 1);
  fresh.bind(2, nullptr, fakeEditorState());
  for (int c : {CurveFilter, CurveWaveA, CurveWaveB}) fresh.setCurveText(c, store->curveText(c));
  fresh.rebuildAll();
  EXPECT_TRUE(sameFrames(*store, fresh));

}

}  // namespace wave_store_edit_test
