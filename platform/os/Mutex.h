#pragma once
#include <cstdint>
#include <memory>
#include <new>

// Leak checking: a lasting object is never freed on purpose, and once its library is unloaded
// nothing points to it any more.
#if defined(__SANITIZE_ADDRESS__)
#define VELTRANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VELTRANE_LEAK_CHECKED 1
#endif
#endif
#ifdef VELTRANE_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace plat {

// A mutex with the semantics of an unnamed Win32 mutex: re-entrant for the owning
// thread, timed waits, a zero-wait try. Win32: CreateMutexW/WaitForSingleObject;
// POSIX: a recursive timed mutex.
class Mutex {
public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
  // The longest any lock of the product waits: a holder that keeps it longer is taken as hung.
  static constexpr uint32_t kBoundedWaitMs = 5000;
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

// Holds a Mutex for a scope when it could be had within the bounded wait, and releases it on
// every way out; the caller asks held() and does without the guarded state otherwise. It is
// also the lockable a std::condition_variable_any waits with: lock() takes the mutex again
// within the bounded wait and remembers whether it did, unlock() lets go only of what is held.
class MutexHold {
public:
  explicit MutexHold(Mutex& mutex) : mutex_(mutex) { lock(); }
  ~MutexHold() { unlock(); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

  bool held() const { return held_; }
  void lock() {
    if (held_) return;
    const Mutex::Wait w = mutex_.lock(Mutex::kBoundedWaitMs);
    held_ = w == Mutex::Wait::Acquired || w == Mutex::Wait::Abandoned;
  }
  void unlock() {
    if (held_) mutex_.unlock();
    held_ = false;
  }

private:
  Mutex& mutex_;
  bool held_ = false;
};

// While one lives, what this thread allocates is not counted as a leak by the leak checker:
// for what a lasting object (below) holds, which nothing points to once its library is
// unloaded. Allocate inside the scope (copy into the object, do not move in from outside).
class LastingAllocations {
public:
#ifdef VELTRANE_LEAK_CHECKED
  LastingAllocations() { __lsan_disable(); }
  ~LastingAllocations() { __lsan_enable(); }
#else
  // Written out (not defaulted): a scope marker the compiler must not take for an unused value.
  LastingAllocations() {}
#endif
  LastingAllocations(const LastingAllocations&) = delete;
  LastingAllocations& operator=(const LastingAllocations&) = delete;
};

// Process-wide state that objects of static lifetime may still reach while the process or the
// library goes away: made on first use (so whatever is built during static initialisation finds
// it working) in static memory, and never destroyed. One object per type.
template <typename T>
T& lasting() {
  alignas(T) static unsigned char place[sizeof(T)];
  static T* const object = [] {
    LastingAllocations lasting;
    return ::new (static_cast<void*>(place)) T();
  }();
  return *object;
}

}  // namespace plat
