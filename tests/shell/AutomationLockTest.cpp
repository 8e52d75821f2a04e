// Host automation on the host's audio thread never waits for a slot's render lock: a change
// that finds it taken (a program load holds it) waits, in order, for the next block or idle
// that finds it free, and the host reads the new value meanwhile.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ShellHost.h"

namespace automation_lock_test {

using namespace fixture;

namespace {

// The tiny part's "Cutoff" (20..20000) that a normalized host value gives.
int cutoffOf(float normalized) { return static_cast<int>(std::lround(20.0 + normalized * 19980.0)); }

class AutomationUnderLock : public ShellHost {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load());
    host.start(48000.0f, 64);
    host.render({}, 64);
  }
  // Runs `work` on the host's audio thread: a thread that processes a block first.
  template <class Work>
  void onAudioThread(Work work) {
    std::thread audio([&] {
      host.processBlock({}, 64);
      work();
    });
    audio.join();
  }
  int cutoff() { return static_cast<int>(probe(kTinyValue)); }
};

}  // namespace

TEST_F(AutomationUnderLock, ChangesMadeWhileTheLockIsHeldAreAppliedInOrderByTheNextBlock) {
  const int before = cutoff();
  command(kHoldRenderLock, 1.0f);
  float readBack[2] = {};
  int whileHeld = -1;
  onAudioThread([&] {
    host.setParameter(kEntryInteger, 0.25f);
    readBack[0] = host.getParameter(kEntryInteger);
    host.setParameter(kEntryPan, 0.1f);
    host.setParameter(kEntryInteger, 0.75f);  // the newer value of the same parameter wins
    readBack[1] = host.getParameter(kEntryInteger);
    host.processBlock({}, 64);  // the lock is still taken: nothing is made yet
    whileHeld = cutoff();
  });
  // The host reads what it set, though the part has not changed under the load.
  EXPECT_FLOAT_EQ(readBack[0], 0.25f);
  EXPECT_FLOAT_EQ(readBack[1], 0.75f);
  EXPECT_EQ(whileHeld, before);

  command(kHoldRenderLock, 0.0f);
  onAudioThread([] {});  // the next block finds the lock free
  EXPECT_EQ(cutoff(), cutoffOf(0.75f));
  EXPECT_FLOAT_EQ(host.getParameter(kEntryInteger), 0.75f);
  EXPECT_NEAR(host.getParameter(kEntryPan), 0.1f, 0.01f);

  // With nothing waiting, a change on the audio thread is made at once.
  onAudioThread([&] { host.setParameter(kEntryInteger, 0.5f); });
  EXPECT_EQ(cutoff(), cutoffOf(0.5f));
}

TEST_F(AutomationUnderLock, AChangeWaitingForTheLockIsAppliedByTheIdleRoutine) {
  command(kHoldRenderLock, 1.0f);
  onAudioThread([&] { host.setParameter(kEntryInteger, 1.0f); });
  EXPECT_EQ(cutoff(), 1000);
  command(kHoldRenderLock, 0.0f);
  host.dispatch(effIdle);  // no block comes: the host's idle call makes it
  EXPECT_EQ(cutoff(), 20000);
}

// The host's audio thread automates a parameter while another thread loads programs, whose
// parse holds the render lock. Run under ThreadSanitizer too.
class AutomationRace : public AutomationUnderLock {};

TEST_F(AutomationRace, TheAudioThreadAutomatesWhileAnotherThreadLoadsPrograms) {
  host.setParameter(kEntryInteger, 0.0f);
  const std::vector<uint8_t> low = host.getChunk(true);
  host.setParameter(kEntryInteger, 1.0f);
  const std::vector<uint8_t> high = host.getChunk(true);
  ASSERT_FALSE(low.empty());
  ASSERT_FALSE(high.empty());

  std::atomic<bool> loadsDone{false};
  std::atomic<int> failedLoads{0};
  std::thread loader([&] {
    for (int i = 0; i < 2000; ++i)
      if (host.setChunk((i & 1) != 0 ? high : low, true) <= 0) failedLoads.fetch_add(1);
    loadsDone = true;
  });
  std::thread audio([&] {
    for (int i = 0; !loadsDone || i < 50; ++i) {
      host.processBlock({}, 64);
      host.setParameter(kEntryInteger, static_cast<float>(i % 100) / 100.0f);
      host.setParameter(kEntryPan, static_cast<float>(i % 10) / 10.0f);
    }
    // The last word is the host's: after the loads, one more change and a block.
    host.setParameter(kEntryInteger, 0.25f);
    host.processBlock({}, 64);
  });
  loader.join();
  audio.join();
  EXPECT_EQ(failedLoads.load(), 0);
  EXPECT_FLOAT_EQ(host.getParameter(kEntryInteger), 0.25f);
  EXPECT_EQ(cutoff(), cutoffOf(0.25f));
}

}  // namespace automation_lock_test
