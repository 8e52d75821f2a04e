#include "platform/os/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/os/Clock.h"

namespace timer_test {

namespace {

// Pumps this thread's messages (Win32 timers tick from there) until the condition holds or a
// generous deadline passes. Never asserts a time: only that things happen eventually.
template <class Condition>
bool eventually(Condition done, uint32_t deadlineMs = 20000) {
  const uint32_t start = plat::timeMs();
  while (!done()) {
    if (plat::msDiff(plat::timeMs(), start) > static_cast<int32_t>(deadlineMs)) return false;
    plat::pumpThreadMessages(5);
  }
  return true;
}

TEST(RepeatingTimer, TicksRepeatedlyUntilStopped) {
  plat::RepeatingTimer timer;
  EXPECT_FALSE(timer.running());
  std::atomic<int> ticks{0};
  ASSERT_TRUE(timer.start(5, [&] { ++ticks; }));
  EXPECT_TRUE(timer.running());
  EXPECT_TRUE(eventually([&] { return ticks >= 5; }));
  timer.stop();
  EXPECT_FALSE(timer.running());
  const int after = ticks;
  plat::pumpThreadMessages(60);
  EXPECT_EQ(ticks.load(), after);  // no tick after stop() returned
  timer.stop();                    // twice is fine
}

TEST(RepeatingTimer, RefusesAnEmptyCallbackOrZeroInterval) {
  plat::RepeatingTimer timer;
  EXPECT_FALSE(timer.start(25, nullptr));
  EXPECT_FALSE(timer.start(0, [] {}));
  EXPECT_FALSE(timer.running());
}

TEST(RepeatingTimer, CanStopFromItsOwnCallback) {
  plat::RepeatingTimer timer;
  std::atomic<int> ticks{0};
  ASSERT_TRUE(timer.start(5, [&] {
    if (++ticks == 3) {
      timer.stop();
      timer.stop();
    }
  }));
  EXPECT_TRUE(eventually([&] { return !timer.running(); }));
  plat::pumpThreadMessages(60);
  EXPECT_EQ(ticks.load(), 3);
}

TEST(RepeatingTimer, RestartReplacesTheCallback) {
  plat::RepeatingTimer timer;
  std::atomic<int> first{0}, second{0};
  ASSERT_TRUE(timer.start(5, [&] { ++first; }));
  EXPECT_TRUE(eventually([&] { return first >= 1; }));
  ASSERT_TRUE(timer.start(5, [&] { ++second; }));
  const int firstAtRestart = first;
  EXPECT_TRUE(eventually([&] { return second >= 3; }));
  EXPECT_EQ(first.load(), firstAtRestart);
  timer.stop();
}

TEST(RepeatingTimer, DestructionStopsTicking) {
  std::atomic<int> ticks{0};
  {
    plat::RepeatingTimer timer;
    ASSERT_TRUE(timer.start(5, [&] { ++ticks; }));
    EXPECT_TRUE(eventually([&] { return ticks >= 1; }));
  }
  const int after = ticks;
  plat::pumpThreadMessages(60);
  EXPECT_EQ(ticks.load(), after);
}

TEST(RepeatingTimer, StopFromAnotherThreadWaitsForARunningTick) {
#ifdef _WIN32
  GTEST_SKIP() << "thread timers tick on the starting thread's message loop";
#else
  plat::RepeatingTimer timer;
  std::atomic<bool> inTick{false}, tickDone{false};
  ASSERT_TRUE(timer.start(5, [&] {
    if (tickDone) return;
    inTick = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tickDone = true;
  }));
  ASSERT_TRUE(eventually([&] { return inTick.load(); }));
  timer.stop();
  EXPECT_TRUE(tickDone);
#endif
}

#ifndef _WIN32
// Threads start one timer at the same moment, again and again: one run is left, and a stop
// ends it (a second start must never meet the first one's thread). POSIX only: a Win32 timer
// ticks from the loop of the thread that started it, so it has one starting thread.
TEST(RepeatingTimerRace, StartsFromSeveralThreadsLeaveOneRun) {
  plat::RepeatingTimer timer;
  std::atomic<int> ticks{0};
  std::atomic<int> ready{0};
  std::vector<std::thread> starters;
  for (int t = 0; t < 4; ++t)
    starters.emplace_back([&] {
      ++ready;
      while (ready.load() < 4) std::this_thread::yield();
      for (int i = 0; i < 25; ++i) EXPECT_TRUE(timer.start(1, [&] { ++ticks; }));
    });
  for (auto& s : starters) s.join();
  EXPECT_TRUE(timer.running());
  timer.stop();
  EXPECT_FALSE(timer.running());
  const int after = ticks;
  plat::pumpThreadMessages(60);
  EXPECT_EQ(ticks.load(), after);
}
#endif

}  // namespace

}  // namespace timer_test
