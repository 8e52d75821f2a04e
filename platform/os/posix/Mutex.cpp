#include "platform/os/Mutex.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace plat {

// A recursive, robust pthread mutex. Robust gives the Win32 abandoned-mutex behaviour: when
// the owning thread ends while holding it, the next waiter gets it with EOWNERDEAD, marks it
// consistent and reports Abandoned (acquired), so a dead owner never leaves it held.
// Owner and depth are kept here as well, so that an unlock by a thread that does not own it
// is refused before it reaches the system.
struct Mutex::Impl {
  pthread_mutex_t mutex;
  bool ok = false;
  std::atomic<std::thread::id> owner{};
  uint32_t depth = 0;  // written by the owner only

  Wait settle(int rc);  // the outcome of a lock call; records the new owner
};

Mutex::Mutex() : impl_(new Impl) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return;
  const bool attrsOk = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                       pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0;
  impl_->ok = attrsOk && pthread_mutex_init(&impl_->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() {
  if (impl_->ok) pthread_mutex_destroy(&impl_->mutex);
}

bool Mutex::valid() const { return impl_->ok; }

Mutex::Wait Mutex::Impl::settle(int rc) {
  Mutex::Wait result;
  switch (rc) {
    case 0: result = Mutex::Wait::Acquired; break;
    case EOWNERDEAD:
      pthread_mutex_consistent(&mutex);
      result = Mutex::Wait::Abandoned;
      break;
    case ETIMEDOUT:
    case EBUSY: return Mutex::Wait::TimedOut;
    default: return Mutex::Wait::Failed;
  }
  const std::thread::id self = std::this_thread::get_id();
  if (result == Mutex::Wait::Acquired && owner.load(std::memory_order_relaxed) == self) {
    ++depth;
  } else {
    owner.store(self, std::memory_order_relaxed);  // a dead owner's depth is dropped
    depth = 1;
  }
  return result;
}

Mutex::Wait Mutex::lock(uint32_t timeoutMs) {
  if (!impl_->ok) return Wait::Failed;
  pthread_mutex_t* m = &impl_->mutex;
  if (timeoutMs == kInfinite) return impl_->settle(pthread_mutex_lock(m));
  if (timeoutMs == 0) return impl_->settle(pthread_mutex_trylock(m));
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer knows timedlock but not clocklock; it takes a wall-clock deadline.
  const clockid_t clock = CLOCK_REALTIME;
#else
  const clockid_t clock = CLOCK_MONOTONIC;  // immune to wall-clock changes
#endif
  timespec deadline{};
  clock_gettime(clock, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
#if defined(__SANITIZE_THREAD__)
  return impl_->settle(pthread_mutex_timedlock(m, &deadline));
#else
  return impl_->settle(pthread_mutex_clocklock(m, clock, &deadline));
#endif
}

bool Mutex::tryLock() {
  const Wait w = lock(0);
  return w == Wait::Acquired || w == Wait::Abandoned;
}

void Mutex::unlock() {
  if (!impl_->ok || impl_->owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (--impl_->depth == 0) impl_->owner.store(std::thread::id(), std::memory_order_relaxed);
  pthread_mutex_unlock(&impl_->mutex);
}

}  // namespace plat
