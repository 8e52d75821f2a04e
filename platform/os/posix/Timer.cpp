#include "platform/os/Timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "platform/os/Mutex.h"
#include "platform/os/RunSlot.h"
#include "platform/os/Sleep.h"

namespace plat {

namespace {
// One run of the timer. The ticking thread only touches its run, so a run stopped from its
// own callback can finish on its own after the timer object has moved on.
// The stop flag is read and written under the mutex, so that a stop between the ticking
// thread's look at it and its wait is never missed; a side that could not get the mutex
// within the bounded wait (a hung holder) still reads and writes the flag, and then a stop
// is seen at the next tick at the latest.
struct Run {
  Mutex mutex;
  std::condition_variable_any wake;
  std::atomic<bool> stop{false};
  std::function<void()> callback;
  std::chrono::milliseconds interval{1};
  std::thread thread;  // set before the run is handed to the timer; read by stop() only
};

void tickLoop(std::shared_ptr<Run> run) {
  using clock = std::chrono::steady_clock;
  auto next = clock::now() + run->interval;
  MutexHold lock(run->mutex);
  while (!run->stop.load()) {
    if (run->wake.wait_until(lock, next, [&] { return run->stop.load(); })) break;
    lock.unlock();
    run->callback();
    lock.lock();
    next += run->interval;
    const auto now = clock::now();
    if (next < now) next = now + run->interval;  // late ticks are dropped, not caught up
  }
}

// Ends a run taken from its timer: wakes its thread and waits for it, or lets it end on its
// own when the caller is that thread (a stop from its own callback).
void finish(std::shared_ptr<Run> run) {
  {
    MutexHold lock(run->mutex);
    run->stop.store(true);
  }
  run->wake.notify_all();
  if (run->thread.joinable()) {
    if (run->thread.get_id() == std::this_thread::get_id())
      run->thread.detach();  // stopped from its own callback: it ends when the callback returns
    else
      run->thread.join();
  }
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
  if (!run->mutex.valid()) return false;
  run->callback = std::move(callback);
  run->interval = std::chrono::milliseconds(intervalMs);
  try {
    run->thread = std::thread(tickLoop, run);
  } catch (const std::system_error&) {
    return false;
  }
  // Another thread that started the timer meanwhile: its run gives way to this one.
  if (std::shared_ptr<Run> other = impl_->run.put(std::move(run))) finish(std::move(other));
  return true;
}

void RepeatingTimer::stop() {
  if (std::shared_ptr<Run> run = impl_->run.take()) finish(std::move(run));
}

bool RepeatingTimer::running() const { return impl_->run.holds(); }

void pumpThreadMessages(uint32_t ms) { sleepMs(ms); }

}  // namespace plat
