/*
 * Exercises plat::Mutex from several threads: recursive ownership, timed waits, release to a
 * waiter, unlock by a non-owner, and an owner that ends while holding it. Ownership belongs to a
 * thread, so whether the mutex is free has to be asked from a thread other than its holder.
 * Answers come back through captured locals read after a join, or through atomics while both
 * threads run.
 */
#include "platform/os/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/os/Sleep.h"

namespace mutex_test {

using plat::Mutex;

namespace {

// Runs fn on another thread and waits for it.
template <class Fn>
void onOtherThread(Fn fn) {
  std::thread t(fn);
  t.join();
}

TEST(Mutex, IsReentrantForItsOwner) {
  Mutex m;
  ASSERT_TRUE(m.valid());
  ASSERT_EQ(m.lock(Mutex::kInfinite), Mutex::Wait::Acquired);
  ASSERT_EQ(m.lock(5000), Mutex::Wait::Acquired);
  ASSERT_TRUE(m.tryLock());
  // Held three times: two unlocks still leave it held for other threads.
  m.unlock();
  m.unlock();
  // Starts at the failing value, so the check cannot pass unless the probe really ran and was
  // refused.
  bool otherGot = true;
  onOtherThread([&] { otherGot = m.tryLock(); });
  EXPECT_FALSE(otherGot);
  m.unlock();
  onOtherThread([&] {
    otherGot = m.tryLock();
    if (otherGot) m.unlock();
  });
  EXPECT_TRUE(otherGot);
}

TEST(Mutex, WaitsTimeOutAndTryFailsWhileAnotherThreadHoldsIt) {
  Mutex m;
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    ASSERT_EQ(m.lock(Mutex::kInfinite), Mutex::Wait::Acquired);
    // Set only after lock() returns, so the main thread's checks cannot start before the mutex is
    // taken.
    held = true;
    while (!release) plat::sleepMs(1);
    m.unlock();
  });
  while (!held) plat::sleepMs(1);
  EXPECT_FALSE(m.tryLock());
  EXPECT_EQ(m.lock(0), Mutex::Wait::TimedOut);
  EXPECT_EQ(m.lock(30), Mutex::Wait::TimedOut);
  // Must precede the long wait below: the holder unlocks only once it sees this flag.
  release = true;
  // Once released, a generous wait succeeds.
  EXPECT_EQ(m.lock(60000), Mutex::Wait::Acquired);
  holder.join();
  m.unlock();
}

TEST(Mutex, WaiterGetsItWhenTheOwnerReleasesDuringTheWait) {
  Mutex m;
  ASSERT_EQ(m.lock(Mutex::kInfinite), Mutex::Wait::Acquired);
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    const Mutex::Wait w = m.lock(60000);
    result = static_cast<int>(w);
    if (w == Mutex::Wait::Acquired) m.unlock();
  });
  // Gives the waiter time to block in lock(); if it starts later, it finds the mutex free and the
  // result is the same.
  plat::sleepMs(20);
  m.unlock();
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<int>(Mutex::Wait::Acquired));
}

TEST(Mutex, UnlockByANonOwnerDoesNotReleaseIt) {
  Mutex m;
  ASSERT_TRUE(m.tryLock());
  onOtherThread([&] { m.unlock(); });
  bool otherGot = true;
  onOtherThread([&] {
    otherGot = m.tryLock();
    if (otherGot) m.unlock();
  });
  EXPECT_FALSE(otherGot);
  m.unlock();
}

TEST(Mutex, OwnerThreadEndingWhileHoldingItHandsItOnAsAbandoned) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer does not model a robust mutex handed on by a dead owner";
#endif
  Mutex m;
  onOtherThread([&] {
    ASSERT_EQ(m.lock(Mutex::kInfinite), Mutex::Wait::Acquired);
    ASSERT_EQ(m.lock(Mutex::kInfinite), Mutex::Wait::Acquired);  // held twice, never released
  });
  EXPECT_EQ(m.lock(5000), Mutex::Wait::Abandoned);
  // Abandoned means owned once by the new owner: one unlock frees it for everybody.
  m.unlock();
  bool otherGot = false;
  onOtherThread([&] {
    // Abandonment is reported once: after the new owner's unlock, the next locker gets a plain
    // Acquired.
    const Mutex::Wait w = m.lock(5000);
    otherGot = w == Mutex::Wait::Acquired;
    if (w == Mutex::Wait::Acquired || w == Mutex::Wait::Abandoned) m.unlock();
  });
  EXPECT_TRUE(otherGot);
}

TEST(Mutex, GuardsACounterAcrossThreads) {
  Mutex m;
  // Not atomic, so only the mutex keeps increments from being lost: 3 threads x 2000 = 6000.
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(m.lock(Mutex::kInfinite), Mutex::Wait::Acquired);
      ++counter;
      m.unlock();
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 6000);
}

}  // namespace

}  // namespace mutex_test
