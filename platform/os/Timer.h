#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// A repeating timer. Win32: SetTimer with no window: the callback runs on the thread that
// started the timer, from that thread's message loop (hosts pump messages on their GUI
// thread; a thread without a message loop gets no ticks). POSIX: a thread of its own that
// ticks. The callback's own re-entry guard keeps overlapping ticks harmless.
// start() on a running timer restarts it. stop() waits until no tick is running (unless
// called from inside the callback) and is safe to call twice and from the callback.
// The timer object must not be destroyed from inside its own callback.
class RepeatingTimer {
public:
  RepeatingTimer();
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  bool start(uint32_t intervalMs, std::function<void()> callback);
  void stop();
  bool running() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the calling thread's message loop for about ms milliseconds, so that Win32 thread
// timers started on it tick (tests and tools that have no loop of their own). POSIX: sleeps.
void pumpThreadMessages(uint32_t ms);

}  // namespace plat
