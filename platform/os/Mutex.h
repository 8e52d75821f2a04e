#pragma once
#include <cstdint>
#include <memory>

namespace plat {

// A mutex with the semantics of an unnamed Win32 mutex: re-entrant for the owning
// thread, timed waits, a zero-wait try. Win32: CreateMutexW/WaitForSingleObject;
// POSIX: a recursive timed mutex.
class Mutex {
public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
  enum class Wait { Acquired, Abandoned, TimedOut, Failed };

  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  bool valid() const;                 // false when the system refused to create it
  // Waits at most timeoutMs (kInfinite: no limit; 0: no wait). Abandoned means acquired:
  // the previous owner thread ended while holding it; the caller owns it now and must unlock.
  // POSIX: a robust mutex, so a thread that ends holding it hands it on the same way.
  Wait lock(uint32_t timeoutMs);
  bool tryLock();                     // never waits; true when acquired (abandoned included)
  void unlock();                      // only by the owner; one unlock per successful lock

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
