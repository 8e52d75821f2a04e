/*
 * Exercises the lock and its scoped holder from one thread and from several. The owner can take
 * the lock again, so it cannot tell by trying whether the lock is free; freeForOtherThreads
 * therefore tries from a short-lived thread of its own. Where another thread must hold the lock
 * first, atomic flags order the two: the holder sets held once it has locked, and keeps the lock
 * until the test sets done.
 */
#include "framework/Lock_c.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/os/Sleep.h"

namespace lock_test {

namespace {

// Whether another thread can take the lock at this moment (it releases it again).
bool freeForOtherThreads(Lock_c& lock) {
  bool taken = false;
  // The join comes before the return, so taken is read only after the thread has stored it.
  std::thread([&] {
    taken = lock.tryLock();
    if (taken) lock.unlock();
  }).join();
  return taken;
}

TEST(Lock, WithoutMutexRefusesEverything) {
  Lock_c lock(false);
  EXPECT_FALSE(lock.hasHandle());
  EXPECT_FALSE(lock.lock());
  EXPECT_FALSE(lock.tryLock());
  lock.unlock();  // ignored
  ScopedLock_c scoped(lock);
  EXPECT_FALSE(scoped.held());
}

TEST(Lock, ReentrantForTheOwner) {
  Lock_c lock;
  ASSERT_TRUE(lock.hasHandle());
  // Each successful call adds one hold, tryLock included. With three holds, two unlocks leave one,
  // and only the third frees the lock.
  ASSERT_TRUE(lock.lock());
  ASSERT_TRUE(lock.tryLock());
  ASSERT_TRUE(lock.lock());
  EXPECT_FALSE(freeForOtherThreads(lock));
  lock.unlock();
  lock.unlock();
  EXPECT_FALSE(freeForOtherThreads(lock)) << "still held once";
  lock.unlock();
  EXPECT_TRUE(freeForOtherThreads(lock));
}

TEST(Lock, WaiterGetsTheLockWhenTheOwnerReleases) {
  Lock_c lock;
  ASSERT_TRUE(lock.lock());
  std::atomic<bool> waiting{false};
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    waiting = true;
    const bool got = lock.lock();
    result = got ? 1 : 0;
    if (got) lock.unlock();
  });
  while (!waiting) plat::sleepMs(1);
  // The flag is set just before the waiter calls lock(), so this pause gives it time to block
  // there. If it comes late the result is the same, only without a wait.
  plat::sleepMs(20);
  lock.unlock();
  waiter.join();
  EXPECT_EQ(result, 1);
}

TEST(Lock, WaitGivesUpWhileAnotherThreadHoldsIt) {
  // The wait is bounded: a holder that never lets go costs 5 seconds, not a hang.
  Lock_c lock;
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    ASSERT_TRUE(lock.lock());
    held = true;
    while (!done) plat::sleepMs(1);
    lock.unlock();
  });
  while (!held) plat::sleepMs(1);
  EXPECT_FALSE(lock.tryLock());
  // done is set only after this call, so the call can return only by giving up.
  EXPECT_FALSE(lock.lock());
  done = true;
  holder.join();
  EXPECT_TRUE(freeForOtherThreads(lock));
}

TEST(Lock, MutexOfAnEndedOwnerIsHandedOnAndReleased) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer does not model a robust mutex handed on by a dead owner";
#endif
  Lock_c lock;
  std::thread([&] { ASSERT_TRUE(lock.lock()); }).join();  // ends holding it
  // The dead thread's hold must not be counted along with the new one: a single unlock has to free
  // the lock.
  ASSERT_TRUE(lock.lock());
  lock.unlock();
  EXPECT_TRUE(freeForOtherThreads(lock));

  std::thread([&] { ASSERT_TRUE(lock.lock()); }).join();
  {
    // The same handing on, through the try that does not wait and the release at the end of the
    // scope.
    ScopedLock_c scoped(lock, ScopedLock_c::Mode::Try);
    EXPECT_TRUE(scoped.held());
  }
  EXPECT_TRUE(freeForOtherThreads(lock));
}

TEST(Lock, ScopedHolderReleasesOnEveryWayOut) {
  Lock_c lock;
  // The returned value is computed before scoped is destroyed, so held() is still true in it:
  // leaving early gives true, the other way gives false.
  auto earlyReturn = [&](bool leave) {
    ScopedLock_c scoped(lock);
    if (leave) return scoped.held();
    return !scoped.held();
  };
  EXPECT_TRUE(earlyReturn(true));
  EXPECT_TRUE(freeForOtherThreads(lock));
  EXPECT_FALSE(earlyReturn(false));
  EXPECT_TRUE(freeForOtherThreads(lock));

  {
    ScopedLock_c scoped(lock);
    ASSERT_TRUE(scoped.held());
    // The destructor must not unlock a second time after this.
    scoped.release();
    EXPECT_FALSE(scoped.held());
    EXPECT_TRUE(freeForOtherThreads(lock));
  }
  EXPECT_TRUE(freeForOtherThreads(lock));
}

TEST(Lock, ScopedTryDoesNotTakeAHeldLockNorReleaseIt) {
  Lock_c lock;
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    ASSERT_TRUE(lock.lock());
    held = true;
    while (!done) plat::sleepMs(1);
    lock.unlock();
  });
  while (!held) plat::sleepMs(1);
  {
    ScopedLock_c scoped(lock, ScopedLock_c::Mode::Try);
    EXPECT_FALSE(scoped.held());
  }
  EXPECT_FALSE(lock.tryLock()) << "the holder keeps it after the failed scoped try";
  done = true;
  holder.join();
}

}  // namespace

}  // namespace lock_test
