#include "platform/os/Timer.h"

#include <windows.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/os/Clock.h"

namespace plat {

namespace {
struct ThreadTimer {
  std::shared_ptr<std::function<void()>> callback;  // guarded by gMutex; a tick holds its own copy
  UINT_PTR id = 0;
  DWORD thread = 0;  // the thread whose message loop runs the ticks
  int busy = 0;      // ticks in progress; guarded by gMutex
};

// Thread timers carry no user pointer: their ids lead back to the timers.
std::mutex gMutex;
std::condition_variable gIdle;
std::map<UINT_PTR, ThreadTimer*> gTimers;

void CALLBACK timerProc(HWND, UINT, UINT_PTR id, DWORD) {
  ThreadTimer* timer = nullptr;
  std::shared_ptr<std::function<void()>> callback;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = gTimers.find(id);
    if (it != gTimers.end()) {
      timer = it->second;
      callback = timer->callback;
      ++timer->busy;
    }
  }
  if (!timer) {
    // Stopped from another thread, where KillTimer can't reach this thread's timer.
    KillTimer(nullptr, id);
    return;
  }
  (*callback)();
  {
    std::lock_guard<std::mutex> lock(gMutex);
    --timer->busy;
  }
  gIdle.notify_all();
}
}  // namespace

struct RepeatingTimer::Impl : ThreadTimer {};

RepeatingTimer::RepeatingTimer() : impl_(new Impl) {}

RepeatingTimer::~RepeatingTimer() { stop(); }

bool RepeatingTimer::start(uint32_t intervalMs, std::function<void()> callback) {
  stop();
  if (!callback || intervalMs == 0) return false;
  std::lock_guard<std::mutex> lock(gMutex);
  impl_->callback = std::make_shared<std::function<void()>>(std::move(callback));
  const UINT_PTR id = SetTimer(nullptr, 0, intervalMs, timerProc);
  if (id == 0) return false;
  impl_->id = id;
  impl_->thread = GetCurrentThreadId();
  gTimers[id] = impl_.get();
  return true;
}

void RepeatingTimer::stop() {
  std::unique_lock<std::mutex> lock(gMutex);
  if (impl_->id == 0) return;
  const UINT_PTR id = impl_->id;
  impl_->id = 0;
  gTimers.erase(id);
  const bool ownThread = impl_->thread == GetCurrentThreadId();
  if (ownThread) {
    KillTimer(nullptr, id);
  } else {
    // A tick may be running on the timer's thread right now: wait for it to end.
    gIdle.wait(lock, [&] { return impl_->busy == 0; });
  }
}

bool RepeatingTimer::running() const {
  std::lock_guard<std::mutex> lock(gMutex);
  return impl_->id != 0;
}

void pumpThreadMessages(uint32_t ms) {
  const uint32_t start = timeMs();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const int32_t left = static_cast<int32_t>(ms) - msDiff(timeMs(), start);
    if (left <= 0) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
  }
}

}  // namespace plat
