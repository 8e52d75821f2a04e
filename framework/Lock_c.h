#pragma once
#include <cstdint>
#include <memory>

#include "platform/os/Mutex.h"

// Holder of one unnamed system mutex: re-entrant for the owning thread, waits bounded to
// 5000 ms, and a try that never waits (the only form the audio thread may use). A lock whose
// mutex could not be created refuses every lock and try and ignores unlock.
class Lock_c {
public:
  static constexpr uint32_t kTimeoutMs = plat::Mutex::kBoundedWaitMs;

  // createMutex false builds a lock without a mutex, as when the system refuses one.
  explicit Lock_c(bool createMutex = true);
  virtual ~Lock_c();
  Lock_c(const Lock_c&) = delete;
  Lock_c& operator=(const Lock_c&) = delete;

  bool hasHandle() const { return mutex_ != nullptr; }

  // Waits at most 5000 ms. True when this thread now holds the lock, including a mutex whose
  // previous owner ended while holding it (so it is handed on and released, never left held).
  // False on a time-out, a failed wait or without a mutex; then the caller must not unlock.
  bool lock();
  // The same without waiting.
  bool tryLock();
  // One unlock per successful lock or tryLock.
  void unlock();

private:
  std::unique_ptr<plat::Mutex> mutex_;
};

// Holds a Lock_c for a scope when it could be taken and releases it on every way out.
class ScopedLock_c {
public:
  enum class Mode { Wait, Try };

  explicit ScopedLock_c(Lock_c& lock, Mode mode = Mode::Wait)
      : lock_(lock), held_(mode == Mode::Wait ? lock.lock() : lock.tryLock()) {}
  ~ScopedLock_c() {
    if (held_) lock_.unlock();
  }
  ScopedLock_c(const ScopedLock_c&) = delete;
  ScopedLock_c& operator=(const ScopedLock_c&) = delete;

  bool held() const { return held_; }
  // Releases early; the destructor then does nothing.
  void release() {
    if (held_) lock_.unlock();
    held_ = false;
  }

private:
  Lock_c& lock_;
  bool held_;
};

// The lock of process-wide state that objects of static lifetime may still reach while the
// process or the library goes away (a store held in a static object gives its memory back from
// its destructor): a lasting object (plat::lasting: made on first use in static memory, only its
// mutex allocated, once; never destroyed). One lock per tag type.
template <typename Tag>
struct LastingLock_c : Lock_c {};
template <typename Tag>
Lock_c& lastingLock() {
  return plat::lasting<LastingLock_c<Tag>>();
}
