#include "platform/os/Mutex.h"

#include <cerrno>
#include <pthread.h>
#include <time.h>

namespace plat {

// A recursive, robust pthread mutex. Robust gives the Win32 abandoned-mutex behaviour: when
// the owning thread ends while holding it, the next waiter gets it with EOWNERDEAD, marks it
// consistent and reports Abandoned (acquired), so a dead owner never leaves it held.
struct Mutex::Impl {
  pthread_mutex_t mutex;
  bool ok = false;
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

static Mutex::Wait resultOf(pthread_mutex_t* m, int rc) {
  switch (rc) {
    case 0: return Mutex::Wait::Acquired;
    case EOWNERDEAD:
      pthread_mutex_consistent(m);
      return Mutex::Wait::Abandoned;
    case ETIMEDOUT:
    case EBUSY: return Mutex::Wait::TimedOut;
    default: return Mutex::Wait::Failed;
  }
}

Mutex::Wait Mutex::lock(uint32_t timeoutMs) {
  if (!impl_->ok) return Wait::Failed;
  pthread_mutex_t* m = &impl_->mutex;
  if (timeoutMs == kInfinite) return resultOf(m, pthread_mutex_lock(m));
  if (timeoutMs == 0) return resultOf(m, pthread_mutex_trylock(m));
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return resultOf(m, pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline));
}

bool Mutex::tryLock() {
  const Wait w = lock(0);
  return w == Wait::Acquired || w == Wait::Abandoned;
}

void Mutex::unlock() {
  if (impl_->ok) pthread_mutex_unlock(&impl_->mutex);  // EPERM for a non-owner: ignored
}

}  // namespace plat
