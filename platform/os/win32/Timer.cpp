#include "platform/os/Timer.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>

#include "platform/os/Clock.h"
#include "platform/os/Mutex.h"
#include "platform/os/RunSlot.h"

namespace plat {

namespace {
// One run of a timer: shared by the timer and the table, so that a tick in progress keeps it
// while its timer moves on (restarts, stops or goes).
struct Run {
  std::function<void()> callback;
  UINT_PTR id = 0;
  DWORD thread = 0;                // the thread whose message loop runs the ticks
  std::atomic<bool> stopped{false};
  std::atomic<int> busy{0};        // ticks in progress
};

// Thread timers carry no user pointer: their ids lead back to the runs. Lasting: a timer held
// by a static object may still stop while the process or the library goes away.
struct Table {
  Mutex mutex;
  std::condition_variable_any idle;  // a tick ended
  std::map<UINT_PTR, std::shared_ptr<Run>> runs;
};
Table& table() { return lasting<Table>(); }

void CALLBACK timerProc(HWND, UINT, UINT_PTR id, DWORD) {
  Table& t = table();
  std::shared_ptr<Run> run;
  {
    MutexHold hold(t.mutex);
    if (!hold.held()) return;  // a hung holder: this tick is dropped, the next one tries again
    const auto it = t.runs.find(id);
    if (it != t.runs.end()) {
      run = it->second;
      // Raised before the stop flag is read, so that a stop either sees the tick or the tick
      // sees the stop.
      run->busy.fetch_add(1);
      if (run->stopped.load()) {
        run->busy.fetch_sub(1);
        t.runs.erase(it);  // stopped while the table's lock was not had
        run = nullptr;
      }
    }
  }
  if (!run) {
    // Stopped from another thread, where KillTimer can't reach this thread's timer.
    KillTimer(nullptr, id);
    return;
  }
  run->callback();
  {
    MutexHold hold(t.mutex);  // so that a stop between its look at the count and its wait hears this
    run->busy.fetch_sub(1);
  }
  t.idle.notify_all();
}

// Ends a run taken from its timer: no tick starts after this, and one in progress on another
// thread is waited for (one on this thread is the caller: a stop from its own callback).
void finish(const std::shared_ptr<Run>& run) {
  Table& t = table();
  run->stopped.store(true);
  MutexHold hold(t.mutex);
  // Without the table's lock the run stays listed, stopped, and its next tick lets it go.
  if (hold.held()) t.runs.erase(run->id);
  if (run->thread == GetCurrentThreadId()) {
    KillTimer(nullptr, run->id);
    return;
  }
  // A tick may be running on the timer's thread right now: wait for it to end. A wake missed
  // while the table's lock was not had is made up by the bounded wait.
  while (run->busy.load() != 0) t.idle.wait_for(hold, std::chrono::milliseconds(Mutex::kBoundedWaitMs));
}
}  // namespace

// The running run (see RunSlot).
struct RepeatingTimer::Impl {
  RunSlot<Run> run;
};

RepeatingTimer::RepeatingTimer() : impl_(new Impl) {}

RepeatingTimer::~RepeatingTimer() { stop(); }

bool RepeatingTimer::start(uint32_t intervalMs, std::function<void()> callback) {
  stop();
  if (!callback || intervalMs == 0) return false;
  auto run = std::make_shared<Run>();
  run->callback = std::move(callback);
  run->thread = GetCurrentThreadId();
  {
    Table& t = table();
    MutexHold hold(t.mutex);
    if (!hold.held()) return false;  // a hung holder of the table: not started, and told so
    const UINT_PTR id = SetTimer(nullptr, 0, intervalMs, timerProc);
    if (id == 0) return false;
    run->id = id;
    t.runs[id] = run;
  }
  // Another thread that started the timer meanwhile: its run gives way to this one.
  if (std::shared_ptr<Run> other = impl_->run.put(std::move(run))) finish(other);
  return true;
}

void RepeatingTimer::stop() {
  if (std::shared_ptr<Run> run = impl_->run.take()) finish(run);
}

bool RepeatingTimer::running() const { return impl_->run.holds(); }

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
