// The process-wide locks of the frame memory, the shared frame cache and the sine bank, and a
// wave store's build lock, held by a hung thread past their bounded wait: whoever waited goes on
// without them, and nothing is lost, leaked or freed early. Operations that meet the held lock run side by side, so that
// each phase waits one bounded wait.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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
    sideBySide({[&] { store->rebuildWave(CurveWaveA); }, [&] { store->transposeOctaves(CurveWaveB, 1); }});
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
  store->transposeOctaves(CurveWaveB, 1);
  EXPECT_NE(store->curveText(CurveWaveB), waveB);
}

}  // namespace

}  // namespace hung_lock_test
