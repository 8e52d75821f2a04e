// The idle timer: ticks, the four process-wide slots, and slots given back on stop and
// destruction so that timers can come and go without end.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/Timer.h"
#include "shell/Timer_c.h"

namespace timer_test {

namespace {

void count(void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

// Polls until the condition holds; generous, so a loaded machine does not fail the test.
template <typename F>
bool eventually(F condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    // Windows timers tick from the starting thread's message loop, as a host's GUI thread runs it.
    plat::pumpThreadMessages(5);
  }
  return condition();
}

class TimerSlots : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Timer_c::slotsInUse(), 0); }
  void TearDown() override { EXPECT_EQ(Timer_c::slotsInUse(), 0); }
};

TEST_F(TimerSlots, TicksWithItsUserEvery25Ms) {
  std::atomic<int> ticks{0};
  Timer_c timer;
  EXPECT_FALSE(timer.running());
  ASSERT_TRUE(timer.start(&count, &ticks));
  EXPECT_TRUE(timer.running());
  EXPECT_EQ(timer.period(), 25);
  EXPECT_EQ(timer.slot(), 0);
  EXPECT_TRUE(timer.start(&count, &ticks));  // already running: kept, same slot
  EXPECT_EQ(Timer_c::slotsInUse(), 1);
  EXPECT_TRUE(eventually([&] { return ticks.load() >= 3; }));
  timer.stop();
  EXPECT_FALSE(timer.running());
  const int after = ticks.load();
  plat::pumpThreadMessages(60);
  EXPECT_EQ(ticks.load(), after);  // no tick after stop returned
  EXPECT_FALSE(timer.start(nullptr, &ticks));
}

TEST_F(TimerSlots, AFifthTimerRunsOnlyOnceASlotIsFree) {
  std::atomic<int> ticks{0};
  std::vector<std::unique_ptr<Timer_c>> timers;
  for (int i = 0; i < 4; ++i) {
    timers.push_back(std::make_unique<Timer_c>());
    ASSERT_TRUE(timers.back()->start(&count, &ticks));
    EXPECT_EQ(timers.back()->slot(), i);
  }
  Timer_c fifth;
  EXPECT_FALSE(fifth.start(&count, &ticks));
  EXPECT_FALSE(fifth.running());
  EXPECT_EQ(fifth.slot(), -1);
  timers[2]->stop();  // gives slot 2 back
  ASSERT_TRUE(fifth.start(&count, &ticks));
  EXPECT_EQ(fifth.slot(), 2);
  timers.clear();  // destruction gives slots back too
  EXPECT_EQ(Timer_c::slotsInUse(), 1);
  fifth.stop();
}

TEST_F(TimerSlots, ManyTimersOneAfterAnotherAllRun) {
  for (int i = 0; i < 40; ++i) {
    std::atomic<int> ticks{0};
    auto timer = std::make_unique<Timer_c>();
    ASSERT_TRUE(timer->start(&count, &ticks)) << i;
    if (i % 10 == 0) {
      EXPECT_TRUE(eventually([&] { return ticks.load() >= 1; }));
    }
    if (i % 2 == 0) timer->stop();  // the other half only by destruction
  }
}

TEST_F(TimerSlots, ACallbackMayStopItsOwnTimer) {
  struct Self {
    Timer_c timer;
    std::atomic<int> ticks{0};
  } self;
  auto stopper = [](void* user) {
    auto* s = static_cast<Self*>(user);
    s->ticks.fetch_add(1);
    s->timer.stop();
  };
  ASSERT_TRUE(self.timer.start(stopper, &self));
  EXPECT_TRUE(eventually([] { return Timer_c::slotsInUse() == 0; }));
  EXPECT_FALSE(self.timer.running());
  EXPECT_EQ(self.ticks.load(), 1);
}

}  // namespace

}  // namespace timer_test
