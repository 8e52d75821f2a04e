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
  Wait lock(uint32_t timeoutMs);      // Abandoned: acquired, the previous owner died holding it
  bool tryLock();                     // never waits
  void unlock();                      // only by the owner; one unlock per successful lock

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
