#include "platform/os/Timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os/Sleep.h"

namespace plat {

namespace {
// One run of the timer. The ticking thread only touches its run, so a run stopped from its
// own callback can finish on its own after the timer object has moved on.
struct Run {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::function<void()> callback;
  std::chrono::milliseconds interval{1};
};

void tickLoop(std::shared_ptr<Run> run) {
  using clock = std::chrono::steady_clock;
  auto next = clock::now() + run->interval;
  std::unique_lock<std::mutex> lock(run->mutex);
  while (!run->stop) {
    if (run->wake.wait_until(lock, next, [&] { return run->stop; })) break;
    lock.unlock();
    run->callback();
    lock.lock();
    next += run->interval;
    const auto now = clock::now();
    if (next < now) next = now + run->interval;  // late ticks are dropped, not caught up
  }
}
}  // namespace

struct RepeatingTimer::Impl {
  std::mutex mutex;  // guards run and thread
  std::shared_ptr<Run> run;
  std::thread thread;
};

RepeatingTimer::RepeatingTimer() : impl_(new Impl) {}

RepeatingTimer::~RepeatingTimer() { stop(); }

bool RepeatingTimer::start(uint32_t intervalMs, std::function<void()> callback) {
  stop();
  if (!callback || intervalMs == 0) return false;
  auto run = std::make_shared<Run>();
  run->callback = std::move(callback);
  run->interval = std::chrono::milliseconds(intervalMs);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  try {
    impl_->thread = std::thread(tickLoop, run);
  } catch (const std::system_error&) {
    return false;
  }
  impl_->run = std::move(run);
  return true;
}

void RepeatingTimer::stop() {
  std::shared_ptr<Run> run;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    run = std::move(impl_->run);
    thread = std::move(impl_->thread);
  }
  if (!run) return;
  {
    std::lock_guard<std::mutex> lock(run->mutex);
    run->stop = true;
  }
  run->wake.notify_all();
  if (thread.joinable()) {
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();  // stopped from its own callback: it ends when the callback returns
    else
      thread.join();
  }
}

bool RepeatingTimer::running() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->run != nullptr;
}

void pumpThreadMessages(uint32_t ms) { sleepMs(ms); }

}  // namespace plat
