#pragma once
// The synth's idle timer: calls its callback with its user every 25 ms on the thread that
// started it (Win32: a window-less thread timer served by that thread's message loop;
// POSIX: a timer thread of its own).
//
// Process-wide there are four timer slots; a running timer holds one. A timer gives its slot
// back when it stops or is destroyed, so instances can come and go without limit while at
// most four tick at the same time; a start that finds every slot taken creates no timer.
#include <atomic>
#include <cstdint>

#include "platform/os/Timer.h"

class Timer_c {
 public:
  using Callback = void (*)(void* user);
  static constexpr int kSlots = 4;
  static constexpr int32_t kPeriodMs = 25;

  Timer_c() = default;
  virtual ~Timer_c();
  Timer_c(const Timer_c&) = delete;
  Timer_c& operator=(const Timer_c&) = delete;

  // Starts (or keeps) ticking with this callback and user; true when the timer runs. Must
  // not be called from the audio thread.
  bool start(Callback callback, void* user);
  // Stops the ticks (waiting for one in progress unless called from it) and frees the slot.
  void stop();
  bool running() const { return running_.load(); }  // any thread
  int slot() const { return slot_; }
  int32_t period() const { return period_; }

  // Slots taken by running timers (all instances of the process).
  static int slotsInUse();

 private:
  static void trampoline(int slot);

  int32_t period_ = 0;
  void* user_ = nullptr;
  Callback callback_ = nullptr;
  std::atomic<bool> running_{false};
  int slot_ = -1;
  plat::RepeatingTimer timer_;
};
