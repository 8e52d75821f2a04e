/*
 * Wraps an unnamed Win32 mutex, which its owner can lock again without blocking, so each
 * successful lock needs its own unlock. If creation failed, the handle stays null and every lock
 * returns Failed.
 */
#include "platform/os/Mutex.h"

#include <windows.h>

namespace plat {

struct Mutex::Impl {
  HANDLE handle = nullptr;
};

Mutex::Mutex() : impl_(new Impl) { impl_->handle = CreateMutexW(nullptr, FALSE, nullptr); }

Mutex::~Mutex() {
  if (impl_->handle) CloseHandle(impl_->handle);
}

bool Mutex::valid() const { return impl_->handle != nullptr; }

Mutex::Wait Mutex::lock(uint32_t timeoutMs) {
  if (!impl_->handle) return Wait::Failed;
  switch (WaitForSingleObject(impl_->handle, timeoutMs == kInfinite ? INFINITE : static_cast<DWORD>(timeoutMs))) {
    case WAIT_OBJECT_0: return Wait::Acquired;
    case WAIT_ABANDONED: return Wait::Abandoned;  // owned now; the previous owner ended holding it
    case WAIT_TIMEOUT: return Wait::TimedOut;
    default: return Wait::Failed;
  }
}

bool Mutex::tryLock() {
  const Wait w = lock(0);
  // An abandoned mutex now belongs to the caller too, who must unlock it.
  return w == Wait::Acquired || w == Wait::Abandoned;
}

void Mutex::unlock() {
  if (impl_->handle) ReleaseMutex(impl_->handle);  // fails harmlessly for a non-owner
}

}  // namespace plat
