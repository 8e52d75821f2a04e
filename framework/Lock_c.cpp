#include "framework/Lock_c.h"

#include "framework/AllocationShortage.h"
#include "platform/os/Mutex.h"

#include <new>

Lock_c::Lock_c(bool createMutex) {
  if (!createMutex) return;
  mutex_.reset(new (std::nothrow) plat::Mutex());
  if (mutex_ && !mutex_->valid()) mutex_.reset();
  if (!mutex_) AllocationShortage::note();
}

Lock_c::~Lock_c() = default;

namespace {

bool acquired(plat::Mutex::Wait wait) {
  // An abandoned mutex is owned by the waiter now; reporting it as taken makes the caller
  // release it, where a refusal would leave it held by this thread for good.
  return wait == plat::Mutex::Wait::Acquired || wait == plat::Mutex::Wait::Abandoned;
}

}  // namespace

bool Lock_c::lock() { return mutex_ && acquired(mutex_->lock(kTimeoutMs)); }

bool Lock_c::tryLock() { return mutex_ && acquired(mutex_->lock(0)); }

void Lock_c::unlock() {
  if (mutex_) mutex_->unlock();
}
