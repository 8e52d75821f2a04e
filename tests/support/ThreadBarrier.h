#pragma once
// A reusable barrier for tests that step threads through phases together. std::barrier is not
// used: the mingw-w64 build's library waits on its atomics through a mutex and condition
// variable that can miss a wake-up (the value is read before the lock is taken), so a thread
// sometimes slept for good under Wine. Here the count is read and changed under the one lock.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace testsupport {

class ThreadBarrier {
public:
  explicit ThreadBarrier(int parties) : parties_(parties) {}
  ThreadBarrier(const ThreadBarrier&) = delete;
  ThreadBarrier& operator=(const ThreadBarrier&) = delete;

  void arrive_and_wait() {
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t phase = phase_;
    if (++arrived_ == parties_) {
      arrived_ = 0;
      ++phase_;
      allArrived_.notify_all();
      return;
    }
    allArrived_.wait(hold, [&] { return phase_ != phase; });
  }

private:
  std::mutex lock_;
  std::condition_variable allArrived_;
  const int parties_;
  int arrived_ = 0;
  uint64_t phase_ = 0;
};

}  // namespace testsupport
