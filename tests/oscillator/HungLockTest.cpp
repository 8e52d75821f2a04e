// The process-wide locks of the frame memory, the shared frame cache and the sine bank, and a
// wave store's build lock, held by a hung thread past their bounded wait: whoever waited goes on
// without them, and nothing is lost, leaked or freed early. Operations that meet the held lock run side by side, so that
// each phase waits one bounded wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "oscillator/WaveEditHost.h"

#include "framework/Lock_c.h"
#include "framework/ParaSet_c.h"
#include "oscillator/FrameStore.h"
#include "oscillator/HarmonicSineBank.h"
#include "oscillator/StockWaves.h"
#include "oscillator/WaveFrameCache.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/render/GenVeltraneRig.h"

namespace hung_lock_test {

namespace {

// Holds a lock on a thread of its own, as a hung thread would, until the object goes.
class HungHolder {
public:
  explicit HungHolder(Lock_c& lock)
      : thread_([this, &lock] {
          held_ = lock.lock();
          taken_.store(true);
          while (!letGo_.load()) std::this_thread::yield();
          if (held_) lock.unlock();
        }) {
    while (!taken_.load()) std::this_thread::yield();
  }
  ~HungHolder() {
    letGo_.store(true);
    thread_.join();
  }
  bool held() const { return held_; }

private:
  bool held_ = false;
  std::atomic<bool> taken_{false}, letGo_{false};
  std::thread thread_;
};

// Runs the calls side by side on threads of their own and waits for them all.
void sideBySide(const std::vector<std::function<void()>>& calls) {
  std::vector<std::thread> threads;
  for (const auto& c : calls) threads.emplace_back(c);
  for (auto& t : threads) t.join();
}

TEST(HungLock, AFrameBlockIsMadeAndGivenBackWithoutTheSpare) {
  FrameStore::trimSpare(0);
  ASSERT_EQ(FrameStore::spareBytes(), 0u);
  auto kept = std::make_unique<FrameStore>();
  auto given = std::make_unique<FrameStore>();
  ASSERT_TRUE(kept->ok() && given->ok());
  given.reset();
  const size_t spare = FrameStore::spareBytes();
  ASSERT_GT(spare, kept->bytes());

  std::unique_ptr<FrameStore> made;
  {
    HungHolder hung(FrameStore::spareLockForTesting());
    ASSERT_TRUE(hung.held());
    sideBySide({[&] { made = std::make_unique<FrameStore>(); }, [&] { kept.reset(); }});
  }
  // Fresh memory for the new block, every byte of it usable; the block given back went to the
  // system; the spare is the one kept before.
  ASSERT_TRUE(made->ok());
  made->clear();
  EXPECT_EQ(FrameStore::peakOf(made->data(), made->bytes() / sizeof(float)), 0.0f);
  made->frame(frames::kLastFrame)[frames::kFrameFloats - 1] = 1.0f;
  EXPECT_EQ(FrameStore::peakOf(made->data(), made->bytes() / sizeof(float)), 1.0f);
  EXPECT_EQ(FrameStore::spareBytes(), spare);
  // With the lock free again, the next store takes the spare and the one given back replaces it.
  auto next = std::make_unique<FrameStore>();
  EXPECT_EQ(FrameStore::spareBytes(), 0u);
  made.reset();
  next.reset();
  EXPECT_GT(FrameStore::spareBytes(), 0u);
  FrameStore::trimSpare(0);
  EXPECT_EQ(FrameStore::spareBytes(), 0u);
}

TEST(HungLock, CacheReleasesWaitForTheNextHolderAndNoLookupFinds) {
  const int listedBefore = WaveFrameCache::listedCount();
  const auto keyA = SharedFrames::Key::of("hung lock wave A", "hung lock filter");
  const auto keyB = SharedFrames::Key::of("hung lock wave B", "hung lock filter");
  SharedFrames* a = WaveFrameCache::list(WaveFrameCache::create(keyA, 1, nullptr));
  SharedFrames* a2 = WaveFrameCache::find(keyA);
  SharedFrames* a3 = WaveFrameCache::find(keyA);
  SharedFrames* b = WaveFrameCache::list(WaveFrameCache::create(keyB, 1, nullptr));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a2, a);
  ASSERT_EQ(a3, a);
  ASSERT_EQ(WaveFrameCache::listedCount(), listedBefore + 2);

  SharedFrames* foundMeanwhile = a;
  SharedFrames* builtMeanwhile = nullptr;
  {
    HungHolder hung(WaveFrameCache::lockForTesting());
    ASSERT_TRUE(hung.held());
    sideBySide({
        [&] { WaveFrameCache::release(a2); },
        [&] { WaveFrameCache::release(a3); },
        [&] { WaveFrameCache::release(b); },  // the last reference of B
        [&] { foundMeanwhile = WaveFrameCache::find(keyA); },
        [&] { builtMeanwhile = WaveFrameCache::list(WaveFrameCache::create(keyA, 1, nullptr)); },
    });
  }
  EXPECT_EQ(foundMeanwhile, nullptr);  // a miss: its store builds its own
  // A block finished meanwhile stays its store's own, and goes when that store lets go.
  ASSERT_NE(builtMeanwhile, nullptr);
  EXPECT_NE(builtMeanwhile, a);
  WaveFrameCache::release(builtMeanwhile);
  // The next holder of the lock makes the waiting releases: A keeps one reference, B is gone.
  EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore + 1);
  EXPECT_TRUE(WaveFrameCache::soleHolder(a));
  EXPECT_EQ(WaveFrameCache::find(keyB), nullptr);
  WaveFrameCache::release(a);
  EXPECT_EQ(WaveFrameCache::listedCount(), listedBefore);
}

// Every test leaves the bank without owners, as the bank's own tests expect.
TEST(HungLock, SineBankOwnersJoinOrGetNoReferenceAndTheCountStaysTrue) {
  bankrig::releaseSharedStores();
  ASSERT_EQ(HarmonicSineBank::ownerCount(), 0);
  ASSERT_TRUE(HarmonicSineBank::acquire());
  ASSERT_TRUE(HarmonicSineBank::present());
  const int builds = HarmonicSineBank::buildCount();
  const float* const* tables = HarmonicSineBank::tables();
  {
    HungHolder hung(HarmonicSineBank::lockForTesting());
    ASSERT_TRUE(hung.held());
    // A bank is held: a new owner joins it.
    EXPECT_TRUE(HarmonicSineBank::acquire());
    EXPECT_EQ(HarmonicSineBank::ownerCount(), 2);
    // Both let go: the count reaches zero, the bank stays for the next owner (nobody may free
    // it without the lock).
    sideBySide({[] { HarmonicSineBank::release(); }, [] { HarmonicSineBank::release(); }});
    EXPECT_EQ(HarmonicSineBank::ownerCount(), 0);
    EXPECT_EQ(HarmonicSineBank::tables(), tables);
    // No owner to join: no reference.
    EXPECT_FALSE(HarmonicSineBank::acquire());
    EXPECT_EQ(HarmonicSineBank::ownerCount(), 0);
  }
  ASSERT_TRUE(HarmonicSineBank::acquire());
  EXPECT_EQ(HarmonicSineBank::buildCount(), builds);  // the kept bank, not a new one
  EXPECT_EQ(HarmonicSineBank::tables(), tables);
  HarmonicSineBank::release();
  EXPECT_FALSE(HarmonicSineBank::present());
  EXPECT_EQ(HarmonicSineBank::ownerCount(), 0);
}

// A store's rebuild that cannot get the build lock is made at the next idle, and an edit that
// would write a curve meanwhile is refused whole (its curve and frames stay as they were).
TEST(HungLock, AStoreRebuildsAtTheNextIdleWhatItCouldNotLockAndRefusesEdits) {
  static int editorState;  // bind() only keeps the pointer
  ParaSet_c* set = nullptr;
  auto store = std::make_unique<WaveROMVeltrane_c>();
  store->declareParameters(&set, 1);
  store->bind(0, nullptr, reinterpret_cast<VeltraneTmp_c*>(&editorState));
  ASSERT_TRUE(store->isActive());
  store->rebuildAll();
  ASSERT_FALSE(store->hasPendingRebuild());
  auto keyOf = [&](int wave) {
    return SharedFrames::Key::of(store->curveText(wave), store->curveText(CurveFilter));
  };
  ASSERT_TRUE(store->sharedFrames(0)->key() == keyOf(CurveWaveA));
  const SharedFrames::Key before = keyOf(CurveWaveA);
  const std::string waveB = store->curveText(CurveWaveB);

  LevelArray_c saw(WaveROMVeltrane_c::kWavePoints, true);
  StockWave::buildCurve(2, saw);
  store->setCurveText(CurveWaveA, saw.textString());
  ASSERT_FALSE(keyOf(CurveWaveA) == before);
  {
    HungHolder hung(store->buildLockForTesting());
    ASSERT_TRUE(hung.held());
    bool transposed = true;
    sideBySide({[&] { store->rebuildWave(CurveWaveA); }, [&] { transposed = store->transposeOctaves(CurveWaveB, 1); }});
    EXPECT_FALSE(transposed);
    // The voices still read the frames of the old curve, and the rebuild waits for the idle.
    EXPECT_TRUE(store->sharedFrames(0)->key() == before);
    EXPECT_TRUE(store->hasPendingRebuild());
  }
  EXPECT_EQ(store->curveText(CurveWaveB), waveB);
  store->finishPendingRebuilds();
  EXPECT_FALSE(store->hasPendingRebuild());
  EXPECT_TRUE(store->sharedFrames(0)->key() == keyOf(CurveWaveA));
  EXPECT_TRUE(store->sharedFrames(1)->key() == keyOf(CurveWaveB));
  // The edit made now, with the lock free, changes the curve.
  EXPECT_TRUE(store->transposeOctaves(CurveWaveB, 1));
  EXPECT_NE(store->curveText(CurveWaveB), waveB);
}


// Every writer of a curve text replaces the string the parameter holds and frees the old one,
// while a build on another thread may be reading it. So each writer holds the build lock: with
// a build in progress on another thread (its lock held, here past the bounded wait) each edit
// is refused whole and no text changes under the build. With the lock free, the same edit
// does change a curve (the case is a real write).
TEST(HungLock, NoCurveTextIsWrittenWhileABuildHoldsTheLock) {
  struct NoHost : WaveEditHost {
    bool recordLevelUndo(int, int, bool) override { return true; }
    void resetBlendAmounts() override {}
  } host;
  static int editorState;  // bind() only keeps the pointer
  LevelArray_c saw(WaveROMVeltrane_c::kWavePoints, true), square(WaveROMVeltrane_c::kWavePoints, true);
  LevelArray_c bright(WaveROMVeltrane_c::kFilterPoints, false);
  StockWave::buildCurve(2, saw);
  StockWave::buildCurve(3, square);
  filterShapePreset(4, bright);
  for (int k = 1; k < WaveROMVeltrane_c::kWavePoints; ++k) saw.setPhaseCode(k, 50);
  const HarmonicMask all = HarmonicMask::all();
  // UTF-8, as the product takes paths (the test framework's folder is in the ANSI code page on
  // Windows).
  const std::u8string temp = (std::filesystem::temp_directory_path() / "hung_lock_filter.vyf").u8string();
  const std::string filterFile(temp.begin(), temp.end());

  // An edit returns whether it was made (false: refused); says: the edit tells it at all.
  using Edit = std::function<bool(WaveROMVeltrane_c&)>;
  const Edit nothing = [](WaveROMVeltrane_c&) { return true; };
  const Edit blendA = [&](WaveROMVeltrane_c& s) { return s.blendWaveToward(&square, 0, true, true, 0.5f); };
  const struct Case {
    const char* name;
    Edit prepare, edit;
    bool says = true;
  } cases[] = {
      {"setCurveText", nothing, [&](WaveROMVeltrane_c& s) { return s.setCurveText(CurveWaveA, square.textString()); }},
      {"validateCurves",
       [](WaveROMVeltrane_c& s) { return s.setCurveText(CurveWaveB, "short"); },
       [](WaveROMVeltrane_c& s) {
         s.validateCurves();
         return true;
       },
       false},
      {"setFilterPreset", nothing, [](WaveROMVeltrane_c& s) { return s.setFilterPreset(0); }},
      {"loadStockWave", nothing, [](WaveROMVeltrane_c& s) { return s.loadStockWave(0, 3); }},
      {"putCurve", nothing, [&](WaveROMVeltrane_c& s) { return s.putCurve(CurveWaveA, 0, 256, &square, all); }},
      {"invert", nothing, [](WaveROMVeltrane_c& s) { return s.invertOrReverseRange(CurveWaveA, true, 1, 256); }},
      {"reverse", nothing, [](WaveROMVeltrane_c& s) { return s.invertOrReverseRange(CurveFilter, false, 60, 180); }},
      {"smooth", nothing, [](WaveROMVeltrane_c& s) { return s.smoothRange(CurveWaveA, 1, 256); }},
      {"swapPairs", nothing, [&](WaveROMVeltrane_c& s) { return s.swapHarmonicPairs(0, 1, 256, all); }},
      {"randomize", nothing, [&](WaveROMVeltrane_c& s) { return s.randomizeHarmonics(0, 1, 256, all); }},
      {"resetPhases", nothing, [&](WaveROMVeltrane_c& s) { return s.resetPhases(0, 1, 256, all); }},
      {"addWaveBToA", nothing, [](WaveROMVeltrane_c& s) { return s.addWaveBToA(); }},
      {"flattenFilter", nothing, [](WaveROMVeltrane_c& s) { return s.flattenFilterRange(60, 180); }},
      {"clearTool", nothing, [&](WaveROMVeltrane_c& s) { return s.waveTool(0, 2, 1, 256, all); }},
      {"randomTool", nothing, [&](WaveROMVeltrane_c& s) { return s.waveTool(1, 5, 1, 256, all); }},
      {"filterFlipTool", nothing, [](WaveROMVeltrane_c& s) { return s.filterTool(5, 60, 180); }},
      {"shiftFilter", nothing, [](WaveROMVeltrane_c& s) { return s.shiftFilter(12); }},
      {"transpose", nothing, [](WaveROMVeltrane_c& s) { return s.transposeOctaves(CurveWaveA, -1); }},
      {"transposeFilter", nothing, [](WaveROMVeltrane_c& s) { return s.transposeOctaves(CurveFilter, 1); }},
      {"blendWave", nothing, blendA},
      {"blendFilter", nothing, [&](WaveROMVeltrane_c& s) { return s.blendFilterToward(&bright, true, 0.8f, 0); }},
      {"revertBlend", blendA, [](WaveROMVeltrane_c& s) { return s.endCurveEdit(CurveWaveA, false); }},
      {"morphToBasic", nothing, [](WaveROMVeltrane_c& s) { return s.morphToBasicProfile(0.5f); }},
      {"loadFilterFile",
       [&](WaveROMVeltrane_c& s) {
         LevelArray_c f(WaveROMVeltrane_c::kFilterPoints, false);
         filterShapePreset(0, f);
         const std::string kept = s.curveText(CurveFilter);
         s.setCurveText(CurveFilter, f.textString());
         EXPECT_TRUE(s.saveWaveFile(filterFile, false));
         return s.setCurveText(CurveFilter, kept);
       },
       [&](WaveROMVeltrane_c& s) { return s.loadWaveFile(filterFile, -1, 0) == WaveROMVeltrane_c::FileLoad::Loaded; }},
  };
  const int n = static_cast<int>(std::size(cases));

  std::vector<ParaSet_c*> sets(n, nullptr);
  std::vector<std::unique_ptr<WaveROMVeltrane_c>> stores;
  auto texts = [](WaveROMVeltrane_c& s) {
    return std::vector<std::string>{s.curveText(CurveFilter), s.curveText(CurveWaveA), s.curveText(CurveWaveB)};
  };
  std::vector<std::vector<std::string>> before;
  std::vector<char> made(n, 1);  // what each edit said under the held lock
  for (int i = 0; i < n; ++i) {
    stores.push_back(std::make_unique<WaveROMVeltrane_c>());
    WaveROMVeltrane_c& s = *stores.back();
    s.declareParameters(&sets[i], 1);
    s.bind(i % 4, nullptr, reinterpret_cast<VeltraneTmp_c*>(&editorState));
    s.setEditHost(&host);
    ASSERT_TRUE(s.isActive()) << cases[i].name;
    s.setCurveText(CurveWaveA, saw.textString());
    s.setFilterPreset(2);
    s.rebuildAll();
    EXPECT_TRUE(cases[i].prepare(s)) << cases[i].name;
    before.push_back(texts(s));
  }
  {
    // One thread holds every store's build lock, as a build in progress would, past the wait.
    std::atomic<bool> taken{false}, letGo{false}, allHeld{true};
    std::thread holder([&] {
      for (auto& s : stores) allHeld = s->buildLockForTesting().lock() && allHeld;
      taken.store(true);
      while (!letGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (auto& s : stores) s->buildLockForTesting().unlock();
    });
    while (!taken.load()) std::this_thread::yield();
    EXPECT_TRUE(allHeld.load());
    std::vector<std::function<void()>> edits;
    for (int i = 0; i < n; ++i)
      edits.emplace_back([&, i] { made[i] = cases[i].edit(*stores[i]); });
    sideBySide(edits);
    letGo.store(true);
    holder.join();
  }
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(texts(*stores[i]), before[i]) << cases[i].name << " wrote under the build";
    if (cases[i].says) {
      EXPECT_FALSE(made[i]) << cases[i].name << " was refused without saying so";
    }
  }
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(cases[i].prepare(*stores[i])) << cases[i].name;
    const auto ready = texts(*stores[i]);
    EXPECT_TRUE(cases[i].edit(*stores[i])) << cases[i].name << " said refused with the lock free";
    EXPECT_NE(texts(*stores[i]), ready) << cases[i].name << " changes nothing with the lock free";
  }
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(temp), ignored);
}

}  // namespace

}  // namespace hung_lock_test
