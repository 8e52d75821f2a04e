#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// A repeating timer. Win32: SetTimer with no window (the callback runs on the thread that
// started it, from its message loop); POSIX: a thread that ticks. The callback's own
// re-entry guard keeps overlapping ticks harmless. stop() waits until no tick is running
// (unless called from inside the callback) and is safe to call twice.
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

}  // namespace plat
