// Wave frames shared between the wave stores of the process: stores with the same wave and
// Filter texts read one block; a store whose curves change gets a block of its own and no
// other store hears it; a rebuild of unchanged curves sums nothing; and whatever is shared,
// every sample equals what a store building all its frames itself would hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "oscillator/render/GenVeltraneRig.h"
#include "framework/ParaSet_c.h"
#include "oscillator/HarmonicSineBank.h"
#include "oscillator/WaveFrameCache.h"
#include "oscillator/WaveROMVeltrane_c.h"

namespace wave_frame_sharing_test {

namespace {

using bankrig::Rig;

VeltraneTmp_c* fakeEditorState() {
  static int dummy;
  return reinterpret_cast<VeltraneTmp_c*>(&dummy);
}

// The four stores of one plug-in, bound and sharing one read gate as the plug-in has them.
struct Plugin {
  ParaSet_c* sets[4] = {};
  std::unique_ptr<WaveROMVeltrane_c> stores[4];
  WaveROMVeltrane_c* table[4] = {};
  Plugin() {
    for (int k = 0; k < 4; ++k) {
      stores[k] = std::make_unique<WaveROMVeltrane_c>();
      stores[k]->declareParameters(&sets[k], 1);
      stores[k]->bind(k, nullptr, fakeEditorState());
      stores[k]->shareReadGate(*stores[0]);
      table[k] = stores[k].get();
    }
  }
  WaveROMVeltrane_c& operator[](int k) { return *stores[k]; }
  // A program load: curve texts written, then the full change.
  void load(int k, const std::string& filter, const std::string& a, const std::string& b) {
    stores[k]->setCurveText(CurveFilter, filter);
    stores[k]->setCurveText(CurveWaveA, a);
    stores[k]->setCurveText(CurveWaveB, b);
    stores[k]->parameterChanged(0, -1);
  }
  long summed() const {
    long n = 0;
    for (const auto& s : stores) n += s->framesSummed();
    return n;
  }
};

// Curves whose frames all differ (every harmonic, a sloping Filter); `variant` moves them.
std::string denseWave(int variant) {
  LevelArray_c w(257, true);
  for (int k = 1; k <= 256; ++k) {
    w.setLevelDb(k, -0.2f * k - (k % 3 == variant % 3 ? 6.0f : 0.0f));
    w.setPhase(k, 0.013f * k * (variant + 1));
  }
  return w.textString();
}
std::string slopedFilter(int variant) {
  LevelArray_c f(241, false);
  for (int i = 0; i < 241; ++i) f.setLevelDb(i, -0.3f * std::abs(i - 100 - 10 * variant));
  return f.textString();
}
std::string sparseWave(int harmonic) {
  LevelArray_c w(257, true);
  w.setLevelDb(harmonic, 0.0f);
  return w.textString();
}

// What a voice does before reading: chooses the band level of its increment and takes the
// six frame pointers at `pos`; returns the level's index mask.
int readFrames(WaveROMVeltrane_c& s, double increment, double pos, const float* (&t)[6]) {
  double up, lo;
  float step;
  int mask;
  s.selectBandLevel(increment, up, lo, step, mask);
  s.getFramePointers(pos, t);
  return mask;
}

// Every sample of every frame the voices can read: 217 frames of both waves and the mix.
std::vector<float> framesOf(const WaveROMVeltrane_c& s) {
  std::vector<float> all;
  for (int w = 0; w < 3; ++w)
    for (int f = 0; f <= (w == 2 ? 0 : frames::kLastFrame); ++f) {
      const float* p = s.frameStore(w)->frame(f);
      all.insert(all.end(), p, p + frames::kFrameFloats);
    }
  return all;
}

// One note through the oscillator bank reading these stores: the sound of every bus.
std::vector<float> noteThrough(WaveROMVeltrane_c* const* stores) {
  Rig r(44100.0f, true, stores);
  r.noteOn(57);
  r.render(2048);
  std::vector<float> all;
  for (auto& bus : r.out)
    for (auto& ch : bus) all.insert(all.end(), ch.begin(), ch.end());
  return all;
}

// Stores that build every frame themselves (the result sharing must reproduce).
struct Unshared {
  Unshared() { WaveFrameCache::setSharingForTesting(false); }
  ~Unshared() { WaveFrameCache::setSharingForTesting(true); }
};

TEST(WaveFrameSharing, StoresWithTheSameCurvesReadOneBlock) {
  const int listedBefore = WaveFrameCache::listedCount();
  Plugin one;
  for (int k = 0; k < 4; ++k) one.load(k, slopedFilter(k % 2), denseWave(k % 2), denseWave(k % 2 + 10));
  // Oscillators 0 and 2 have the same curves, and so have 1 and 3.
  EXPECT_EQ(one[0].sharedFrames(0), one[2].sharedFrames(0));
  EXPECT_NE(one[0].sharedFrames(0), one[1].sharedFrames(0));
  const long built = one.summed();
  EXPECT_GT(built, 0);

  Plugin two;  // a second plug-in with the same program builds nothing
  for (int k = 0; k < 4; ++k) two.load(k, slopedFilter(k % 2), denseWave(k % 2), denseWave(k % 2 + 10));
  EXPECT_EQ(two.summed(), 0);
  for (int k = 0; k < 4; ++k)
    for (int w = 0; w < 2; ++w) EXPECT_EQ(two[k].sharedFrames(w), one[k].sharedFrames(w)) << k << w;
  // Wave A and Wave B alike share too, and the Filter is part of what must be equal.
  two.load(3, slopedFilter(0), sparseWave(2), sparseWave(2));
  EXPECT_EQ(two[3].sharedFrames(0), two[3].sharedFrames(1));
  two.load(1, slopedFilter(1), sparseWave(2), sparseWave(2));
  EXPECT_NE(two[1].sharedFrames(0), two[3].sharedFrames(0));
  // Listed: 2 x 2 dense blocks and the two sparse ones.
  EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 6);
}

TEST(WaveFrameSharing, TheLastStoreToLetGoFreesTheBlock) {
  const int listedBefore = WaveFrameCache::listedCount();
  const size_t bytesBefore = WaveFrameCache::listedBytes();
  {
    Plugin one, two;
    one.load(0, slopedFilter(3), denseWave(3), denseWave(3));
    two.load(0, slopedFilter(3), denseWave(3), denseWave(3));
    EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 1);
    // Dense curves under a sloping Filter: nearly every frame is a frame of its own.
    EXPECT_GT(WaveFrameCache::listedBytes() - bytesBefore, 200u * frames::kFrameBytes);
    two.load(0, slopedFilter(3), denseWave(4), denseWave(4));  // two lets go, one keeps it
    EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 2);
    one.load(0, slopedFilter(3), denseWave(4), denseWave(4));  // now nobody holds the first
    EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 1);
    EXPECT_EQ(one[0].sharedFrames(0), two[0].sharedFrames(0));
  }
  EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore);
  EXPECT_EQ(WaveFrameCache::listedBytes(), bytesBefore);
  // A sine under a flat Filter holds two frames: frame 0 and one for all the filtered ones.
  Plugin sine;
  sine[0].rebuildAll();
  EXPECT_EQ(sine[0].frameStore(0)->slotCount(), 2);
}

TEST(WaveFrameSharing, ARebuildOfUnchangedCurvesSumsNothing) {
  Plugin p;
  p.load(0, slopedFilter(5), denseWave(5), denseWave(6));
  const long first = p.summed();
  ASSERT_GT(first, 2 * 200);  // both waves, nearly every frame
  const SharedFrames* a = p[0].sharedFrames(0);
  p[0].parameterChanged(0, -1);  // the same program again
  p[0].rebuildAll();
  p[0].rebuildWave(1);
  EXPECT_EQ(p.summed(), first);
  EXPECT_EQ(p[0].sharedFrames(0), a);
  // A changed Filter rebuilds both waves; a changed wave only itself.
  p.load(0, slopedFilter(6), denseWave(5), denseWave(6));
  const long afterFilter = p.summed();
  EXPECT_GT(afterFilter - first, 2 * 200);
  p.load(0, slopedFilter(6), denseWave(7), denseWave(6));
  EXPECT_GT(p.summed() - afterFilter, 200);
  EXPECT_LT(p.summed() - afterFilter, 218);
  // A stepped rebuild of a curve that was changed and changed back sums nothing either.
  const long before = p.summed();
  p[0].setCurveText(CurveWaveB, denseWave(8));
  p[0].setCurveText(CurveWaveB, denseWave(6));
  p[0].parameterChanged(0, WaveROMVeltrane_c::PWaveB);
  p[0].finishPendingRebuilds();
  EXPECT_EQ(p.summed(), before);
}

// A store whose curves change takes a block of its own: the store it shared with keeps its
// frames to the bit, and so does its sound; the changed store sounds as one that never shared.
TEST(WaveFrameSharing, ChangingOneStoreLeavesTheOtherUnchanged) {
  Plugin one, two, own;  // own: the same history as two, every frame built by itself
  auto load = [](Plugin& p) {
    for (int k = 0; k < 4; ++k) p.load(k, slopedFilter(k), denseWave(k), denseWave(k + 4));
  };
  load(one);
  load(two);
  {
    Unshared alone;
    load(own);
  }
  const std::vector<float> oneFrames = framesOf(one[0]);
  const std::vector<float> oneSound = noteThrough(one.table);
  ASSERT_EQ(noteThrough(two.table), oneSound);
  ASSERT_EQ(noteThrough(own.table), oneSound);

  struct Change {
    const char* name;
    void (*apply)(Plugin&);
  };
  const Change changes[] = {
      {"program load", [](Plugin& p) { p.load(0, slopedFilter(0), denseWave(9), denseWave(4)); }},
      {"stock wave", [](Plugin& p) { p[0].loadStockWave(CurveWaveB, 2); }},
      {"stepped Filter edit",
       [](Plugin& p) {
         p[0].setCurveText(CurveFilter, slopedFilter(7));
         p[0].parameterChanged(0, WaveROMVeltrane_c::PFilter);
         p[0].finishPendingRebuilds();
       }},
      {"tool", [](Plugin& p) { EXPECT_TRUE(p[0].transposeOctaves(CurveWaveA, -1)); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply(two);
    {
      Unshared alone;
      c.apply(own);
    }
    EXPECT_EQ(framesOf(one[0]), oneFrames);
    EXPECT_EQ(noteThrough(one.table), oneSound);
    const std::vector<float> twoSound = noteThrough(two.table);
    EXPECT_NE(twoSound, oneSound);
    EXPECT_EQ(framesOf(own[0]), framesOf(two[0]));
    EXPECT_EQ(noteThrough(own.table), twoSound);
  }
}

// A stepped rebuild makes its block aside: until the last step the voices of the store
// hear the frames they had (shared or not), then the finished ones; never a part of both.
TEST(WaveFrameSharing, ASteppedRebuildIsHeardOnlyWhenFinished) {
  Plugin one, two;
  one.load(0, slopedFilter(1), denseWave(1), denseWave(2));
  two.load(0, slopedFilter(1), denseWave(1), denseWave(2));
  const std::vector<float> before = framesOf(two[0]);
  for (int curve : {CurveWaveA, CurveFilter}) {
    SCOPED_TRACE(curve == CurveFilter ? "Filter" : "Wave A");
    const std::vector<float> old = framesOf(two[0]);
    two[0].setCurveText(curve, curve == CurveFilter ? slopedFilter(4) : denseWave(11));
    two[0].parameterChanged(0, curve == CurveFilter ? WaveROMVeltrane_c::PFilter : WaveROMVeltrane_c::PWaveA);
    const SharedFrames* oldBlocks[2] = {two[0].sharedFrames(0), two[0].sharedFrames(1)};
    for (int step = 1; step < 7; ++step) {
      two[0].idleRebuild();
      for (int w = 0; w < 2; ++w) ASSERT_EQ(two[0].sharedFrames(w), oldBlocks[w]) << "after step " << step;
      ASSERT_EQ(framesOf(two[0]), old) << "after step " << step;
      ASSERT_EQ(framesOf(one[0]), before) << "after step " << step;
    }
    two[0].idleRebuild();
    EXPECT_FALSE(two[0].hasPendingRebuild());
    EXPECT_NE(framesOf(two[0]), old);
    Unshared alone;
    Plugin own;
    own.load(0, two[0].curveText(CurveFilter), two[0].curveText(CurveWaveA), two[0].curveText(CurveWaveB));
    EXPECT_EQ(framesOf(own[0]), framesOf(two[0]));
  }
  EXPECT_EQ(framesOf(one[0]), before);
}

// A block swapped out stays whole while a voice may still read it: the store frees it only
// once the voices have left the read gate.
TEST(WaveFrameSharing, ASwappedOutBlockLivesUntilTheVoicesLeave) {
  const int listedBefore = WaveFrameCache::listedCount();
  Plugin p;
  p.load(1, slopedFilter(2), denseWave(20), denseWave(20));
  const std::vector<float> first(p[1].frameStore(0)->frame(150), p[1].frameStore(0)->frame(150) + 2048);
  FrameReadGate* gate[1] = {p[1].readGate()};
  FrameReadScope voice;
  voice.enter(gate, 1);
  const float* t[6];
  readFrames(p[1], 1.0, 150.0, t);
  p.load(1, slopedFilter(2), denseWave(21), denseWave(21));  // swapped while the voice reads
  EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 2);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(FrameStore::read(t[2] + i), first[i]) << i;  // still whole
  p[1].onIdle();
  EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 2);  // the voice is still inside
  voice.leave();
  p[1].onIdle();
  EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 1);
}

// Two plug-ins' audio threads read shared frames while a third thread switches one of them
// between programs: every value stays within the normalised range, and under
// ThreadSanitizer nothing races.
TEST(WaveFrameSharing, NoRaceWhileVoicesReadAndAnotherPluginSwitchesPrograms) {
  Plugin one, two;
  one.load(0, slopedFilter(0), denseWave(30), denseWave(31));
  two.load(0, slopedFilter(0), denseWave(30), denseWave(31));
  std::atomic<bool> stop{false}, bad{false};
  std::atomic<long> blocks{0};
  auto voice = [&](Plugin& p) {
    FrameReadGate* gate[1] = {p[0].readGate()};
    FrameReadScope reading;
    double pos = 1.0;
    while (!stop.load()) {
      reading.enter(gate, 1);
      const float* t[6];
      const int mask = readFrames(p[0], 2.5, pos, t);
      for (int i = 0; i <= mask; i += 5)
        for (const float* table : t)
          if (!(std::fabs(FrameStore::read(table + i)) <= 1.0f)) bad = true;
      reading.leave();
      pos = pos > 215 ? 0.5 : pos + 3.7;
      ++blocks;
    }
  };
  std::thread a(voice, std::ref(one)), b(voice, std::ref(two));
  for (int r = 0; r < 6; ++r) {
    two.load(0, slopedFilter(r % 2), denseWave(30 + r % 3), denseWave(31));
    two[0].onIdle();
  }
  while (blocks.load() < 20) std::this_thread::yield();
  stop = true;
  a.join();
  b.join();
  EXPECT_FALSE(bad.load());
}

// Without memory for a second block, a store that alone holds its frames lets them go first
// and builds the new ones in their place (the wave is silent meanwhile); one that shares
// them keeps them (they are not its to free). Either way it never reads a half-built block.
TEST(WaveFrameSharing, NoMemoryForANewBlock) {
  Plugin one, two;
  one.load(0, slopedFilter(0), denseWave(40), denseWave(45));
  WaveFrameCache::failCreatesForTesting(1);
  one.load(0, slopedFilter(0), denseWave(41), denseWave(45));  // alone: its old block goes first
  WaveFrameCache::failCreatesForTesting(0);
  Plugin own;
  {
    Unshared alone;
    own.load(0, slopedFilter(0), denseWave(41), denseWave(45));
  }
  EXPECT_EQ(framesOf(one[0]), framesOf(own[0]));

  two.load(0, slopedFilter(0), denseWave(41), denseWave(45));  // shares one's blocks
  const std::vector<float> shared = framesOf(two[0]);
  WaveFrameCache::failCreatesForTesting(2);
  two.load(0, slopedFilter(0), denseWave(42), denseWave(42));
  WaveFrameCache::failCreatesForTesting(0);
  EXPECT_EQ(framesOf(two[0]), shared);  // kept what it had
  EXPECT_EQ(framesOf(one[0]), shared);
  two[0].parameterChanged(0, -1);  // with memory again, the next load builds
  EXPECT_NE(framesOf(two[0]), shared);
}

}  // namespace

}  // namespace wave_frame_sharing_test
